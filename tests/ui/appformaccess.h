#pragma once
// The window's controls and sort state, as tests and benchmarks reach them.

#include "ui/appcontext.h"
#include "ui/main.h"
#include "ui/scancontrol.h"

struct TAppFormTestAccess {
  static TAppFormControls& Controls(TAppForm& Form) { return Form; }
  static int SortedColumn(const TAppForm& Form) { return Form.SortedColumn; }
  static bool Descending(const TAppForm& Form) { return Form.Descending; }
  static TScanControl& Scan(TAppForm& Form) { return *Form.FScan; }
  static TAppContext& Context(TAppForm& Form) { return Form.Ctx; }
};

// The controls of Form, by their designer names.
inline TAppFormControls& Ui(TAppForm* Form)
{
  return TAppFormTestAccess::Controls(*Form);
}

// The context Form was made with.
inline TAppContext& Ctx(TAppForm* Form)
{
  return TAppFormTestAccess::Context(*Form);
}
