#include "ui/emptylistfocus.h"

#include "widgets/focusstyle.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>
#include <QPointer>

namespace {

class TEmptyListFocus : public QObject {
public:
  explicit TEmptyListFocus(QAbstractItemView* View) : QObject(View), FView(View), FViewport(View->viewport())
  {
    View->installEventFilter(this);
    FViewport->installEventFilter(this);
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
    // Told by address and event type first: the view may be half destroyed
    // when its last events arrive.
    const QEvent::Type type = Event->type();
    if (Watched == FView && (type == QEvent::FocusIn || type == QEvent::FocusOut)) {
      if (FViewport) FViewport->update();
    } else if (Watched == FViewport && type == QEvent::Paint && FView->hasFocus() && IsEmpty()) {
      // The viewport's background is already filled, and a view without rows
      // paints nothing over it.
      QPainter p(FViewport);
      DrawFocusMark(&p, FViewport->rect(), FView->palette());
    }
    return false;
  }

private:
  bool IsEmpty() const { return FView->model() == nullptr || FView->model()->rowCount(FView->rootIndex()) == 0; }

  QAbstractItemView* FView;
  QPointer<QWidget> FViewport;  // the view's viewport, where the mark is drawn
};

}  // namespace

void MarkFocusWhenEmpty(QAbstractItemView* View)
{
  new TEmptyListFocus(View);
}
