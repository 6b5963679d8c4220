#include "ui/emptylistfocus.h"

#include "widgets/focusstyle.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPainter>

namespace {

class TEmptyListFocus : public QObject {
public:
  explicit TEmptyListFocus(QAbstractItemView* View) : QObject(View), FView(View)
  {
    View->installEventFilter(this);
    View->viewport()->installEventFilter(this);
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
    QWidget* viewport = FView->viewport();
    if (Watched == FView && (Event->type() == QEvent::FocusIn || Event->type() == QEvent::FocusOut)) {
      viewport->update();
    } else if (Watched == viewport && Event->type() == QEvent::Paint && FView->hasFocus() && IsEmpty()) {
      // The viewport's background is already filled, and a view without rows
      // paints nothing over it.
      QPainter p(viewport);
      DrawFocusMark(&p, viewport->rect(), FView->palette());
    }
    return false;
  }

private:
  bool IsEmpty() const { return FView->model() == nullptr || FView->model()->rowCount(FView->rootIndex()) == 0; }

  QAbstractItemView* FView;
};

}  // namespace

void MarkFocusWhenEmpty(QAbstractItemView* View)
{
  new TEmptyListFocus(View);
}
