/*
 * Draws a focus frame in an item view while the view has the focus and shows no rows. The filter
 * object belongs to the view: focus changes and row changes ask the viewport to repaint, and the
 * mark is then drawn when the paint event arrives.
 */
#include "ui/emptylistfocus.h"

#include "widgets/focusstyle.h"
#include "widgets/viewwatch.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

namespace {

class TEmptyListFocus : public QObject {
public:
  explicit TEmptyListFocus(QAbstractItemView* View) : QObject(View), FView(View), FWatch(View, this)
  {
    // The signals of the model set at this moment are connected; a model set later would cause no
    // repaint here.
    QAbstractItemModel* model = View->model();
    if (model == nullptr) return;
    QWidget* viewport = View->viewport();
    const auto repaint = [viewport] { viewport->update(); };
    connect(model, &QAbstractItemModel::rowsInserted, viewport, repaint);
    connect(model, &QAbstractItemModel::rowsRemoved, viewport, repaint);
    connect(model, &QAbstractItemModel::modelReset, viewport, repaint);
    connect(model, &QAbstractItemModel::layoutChanged, viewport, repaint);
  }

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (FWatch.OnView(Watched, Event, {QEvent::FocusIn, QEvent::FocusOut})) {
      if (QWidget* viewport = FWatch.Viewport()) viewport->update();
    } else if (FWatch.OnViewport(Watched, Event, {QEvent::Paint}) && FView->hasFocus() && IsEmpty()) {
      // The viewport's background is already filled, and a view without rows
      // paints nothing over it.
      QWidget* viewport = FWatch.Viewport();
      QPainter p(viewport);
      DrawFocusMark(&p, viewport->rect(), FView->palette());
    }
    // False lets the view handle the event as usual.
    return false;
  }

private:
  // Rows are counted under the root index, so a view rooted at a childless item counts as empty.
  bool IsEmpty() const { return FView->model() == nullptr || FView->model()->rowCount(FView->rootIndex()) == 0; }

  QAbstractItemView* FView;
  TViewWatch FWatch;  // the view's focus changes and its viewport's paints, where the mark is drawn
};

}  // namespace

void MarkFocusWhenEmpty(QAbstractItemView* View)
{
  new TEmptyListFocus(View);
}
