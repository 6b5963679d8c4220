/*
 * Puts one filter on both the view and its viewport, remembering both.
 */
#include "widgets/viewwatch.h"

#include <QAbstractScrollArea>

TViewWatch::TViewWatch(QAbstractScrollArea* View, QObject* Filter) : FView(View), FViewport(View->viewport())
{
  View->installEventFilter(Filter);
  FViewport->installEventFilter(Filter);
}
