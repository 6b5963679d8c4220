/*
 * Gives Qt accessible interfaces for two widget classes, recognised by class name. Factory wraps
 * such a widget in TAccessiblePressable, which reports its name and checked state and turns the
 * press action into a call of the widget's Press slot.
 */
#include "widgets/accessiblepress.h"

#include <QAccessibleWidget>
#include <QLabel>
#include <QMetaObject>
#include <QWidget>

namespace {

// A widget that a click, Enter or Space "presses" (its Press() slot), seen
// as Role; a widget with a "checked" property is checkable.
class TAccessiblePressable : public QAccessibleWidget {
public:
  TAccessiblePressable(QWidget* W, QAccessible::Role Role) : QAccessibleWidget(W, Role) {}

  QString text(QAccessible::Text T) const override
  {
    // A label without an accessible name of its own is announced by its visible text.
    if (T == QAccessible::Name && widget()->accessibleName().isEmpty())
      if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
    return QAccessibleWidget::text(T);
  }

  QAccessible::State state() const override
  {
    QAccessible::State s = QAccessibleWidget::state();
    // The property is invalid on a widget that does not declare it, which then is not reported as
    // checkable.
    const QVariant checked = widget()->property("checked");
    if (checked.isValid()) {
      s.checkable = true;
      s.checked = checked.toBool();
    }
    return s;
  }

  QStringList actionNames() const override { return QStringList(pressAction()) + QAccessibleWidget::actionNames(); }

  void doAction(const QString& Name) override
  {
    if (Name == pressAction())
      QMetaObject::invokeMethod(widget(), "Press", Qt::QueuedConnection);
    else
      QAccessibleWidget::doAction(Name);
  }

  QStringList keyBindingsForAction(const QString& Name) const override
  {
    if (Name == pressAction()) return {QStringLiteral("Space")};
    return QAccessibleWidget::keyBindingsForAction(Name);
  }
};

QAccessibleInterface* Factory(const QString& ClassName, QObject* Object)
{
  if (!Object || !Object->isWidgetType()) return nullptr;
  auto* w = static_cast<QWidget*>(Object);
  if (ClassName == QLatin1String("TLinkLabel")) return new TAccessiblePressable(w, QAccessible::Link);
  if (ClassName == QLatin1String("TChoicePanel")) return new TAccessiblePressable(w, QAccessible::RadioButton);
  // Null leaves other classes to Qt's own handling.
  return nullptr;
}

}  // namespace

void RegisterAccessiblePressables()
{
  // The static initialiser installs the factory once, however many widgets call this.
  static const bool registered = (QAccessible::installFactory(&Factory), true);
  (void)registered;
}
