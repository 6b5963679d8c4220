#pragma once
// Errors raised by the handlers that react to a control's change (a settings
// write that fails). A change the user makes reports its error at once. A
// change a command makes itself (Select All switching "Show Icons" off, the
// start-up options being applied) ends that command with the handler's first
// error, so that it reaches the error report once.

#include "ui/application.h"

#include <exception>

class TControlChanges {
public:
  // Runs the handler of a control's change.
  template <typename Fn>
  void Handle(Fn&& Handler)
  {
    try {
      Handler();
    } catch (const std::exception& e) {
      if (!FPending)
        ShowException(e);
      else if (!*FPending)
        *FPending = std::current_exception();
    }
  }

  // Runs Change, which changes controls itself; throws the first error their
  // handlers raised.
  template <typename Fn>
  void Make(Fn&& Change)
  {
    std::exception_ptr error;
    std::exception_ptr* const outer = FPending;
    FPending = &error;
    try {
      Change();
    } catch (...) {
      FPending = outer;
      throw;
    }
    FPending = outer;
    if (error) std::rethrow_exception(error);
  }

private:
  std::exception_ptr* FPending = nullptr;
};
