#pragma once
// The events of a scrolling view and of its viewport, for an event filter
// that the view owns. The view may be half destroyed when its last events
// reach such a filter (its scroll area's part, and the viewport with it, gone
// already), so an event is told by the watched object's address and the
// event's type before anything of the view is used, and the viewport is held
// weakly.

#include <QEvent>
#include <QPointer>
#include <QWidget>

#include <initializer_list>

class QAbstractScrollArea;

class TViewWatch {
public:
  // Installs Filter on View and on its viewport.
  TViewWatch(QAbstractScrollArea* View, QObject* Filter);

  // Event, seen on Watched, is one of Types on the view itself.
  bool OnView(const QObject* Watched, const QEvent* Event, std::initializer_list<QEvent::Type> Types) const
  {
    return Watched == FView && IsOneOf(Event, Types);
  }
  // Event, seen on Watched, is one of Types on the viewport.
  bool OnViewport(const QObject* Watched, const QEvent* Event, std::initializer_list<QEvent::Type> Types) const
  {
    return Watched != nullptr && Watched == FViewport.data() && IsOneOf(Event, Types);
  }
  // The viewport while it lives, else null.
  QWidget* Viewport() const { return FViewport.data(); }

private:
  static bool IsOneOf(const QEvent* Event, std::initializer_list<QEvent::Type> Types)
  {
    for (const QEvent::Type t : Types)
      if (Event->type() == t) return true;
    return false;
  }

  const QObject* FView;
  QPointer<QWidget> FViewport;
};
