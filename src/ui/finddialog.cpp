/*
 * Builds a dialog around one text field and turns a click on its default button into the Find
 * signal, whose receiver can get the text from FindText.
 */
#include "ui/finddialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent)
{
  setWindowTitle(QStringLiteral("Find"));
  setModal(false);

  auto* label = new QLabel(QStringLiteral("Fi&nd what:"), this);
  FEdit = new QLineEdit(this);
  label->setBuddy(FEdit);

  FFindNext = new QPushButton(QStringLiteral("&Find Next"), this);
  FFindNext->setDefault(true);
  // Disabled to match the empty edit; textChanged keeps the two in step, so Enter starts no search
  // without a text.
  FFindNext->setEnabled(false);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(FFindNext);
  buttons->addWidget(cancel);
  buttons->addStretch();

  auto* row = new QHBoxLayout;
  row->addWidget(label);
  row->addWidget(FEdit, 1);

  auto* left = new QVBoxLayout;
  left->addLayout(row);
  left->addStretch();

  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left, 1);
  layout->addLayout(buttons);

  connect(FEdit, &QLineEdit::textChanged, this, [this](const QString& t) { FFindNext->setEnabled(!t.isEmpty()); });
  connect(FFindNext, &QPushButton::clicked, this, &TFindDialog::Find);
  // Hiding keeps the widgets and the text for the next Execute.
  connect(cancel, &QPushButton::clicked, this, &QDialog::hide);
  resize(360, sizeHint().height());
}

QString TFindDialog::FindText() const
{
  return FEdit->text();
}

void TFindDialog::SetFindText(const QString& Text)
{
  FEdit->setText(Text);
}

void TFindDialog::Execute()
{
  show();
  raise();
  activateWindow();
  FEdit->setFocus();
  // With the old text selected, typing replaces it and Enter searches for it again.
  FEdit->selectAll();
}
