#include "ui/renamefileform.h"

#include "scan/fileops.h"
#include "ui/application.h"
#include "ui/resultsmodel.h"
#include "widgets/screenfit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocument>


TFormRenameFile::TFormRenameFile(TResultsModel* Model, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      FModel(Model)
{
  setAttribute(Qt::WA_DeleteOnClose);
  setModal(false);
  setWindowTitle(QStringLiteral("Rename File"));

  Label1 = new QLabel(QStringLiteral("Directory:"), this);
  Label2 = new QLabel(this);
  Label2->setTextFormat(Qt::PlainText);
  // A long folder is cut at the dialog's edge; its tooltip shows it in full.
  Label2->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label3 = new QLabel(QStringLiteral("Filename:"), this);
  Edit1 = new QLineEdit(this);
  Label3->setBuddy(Edit1);
  Edit1->setAccessibleName(Label3->text());
  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(QStringLiteral("Cancel"), this);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setVerticalSpacing(4);
  grid->addWidget(Label1, 0, 0);
  grid->addWidget(Label2, 0, 1);
  grid->addWidget(Label3, 1, 0);
  grid->addWidget(Edit1, 1, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // Not resizable; narrower on a small screen, never below what the controls need.
  setFixedSize(FittedSize(this, QSize(677, 90)));

  Edit1->installEventFilter(this);
  connect(Button1, &QPushButton::clicked, this, &TFormRenameFile::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TFormRenameFile::Button2Click);
}

void TFormRenameFile::SplitPath(const QString& FullName, QString& Folder, QString& Name)
{
  const qsizetype slash = FullName.lastIndexOf(u'/');
  Folder = FullName.left(slash + 1);
  Name = FullName.mid(slash + 1);
}

QString TFormRenameFile::BaseName(const QString& Name)
{
  const qsizetype dot = Name.lastIndexOf(u'.');
  return dot < 0 ? Name : Name.left(dot);
}

TFormRenameFile* TFormRenameFile::Execute(TResultsModel* Model, const QString& FullName, QWidget* parent,
                                          QPointer<TFormRenameFile>& FormRenameFile)
{
  QString folder, name;
  SplitPath(FullName, folder, name);
  auto* form = new TFormRenameFile(Model, parent);
  FormRenameFile = form;
  form->Label2->setText(folder);
  // A folder name that looks like markup is shown as it is written.
  form->Label2->setToolTip(Qt::mightBeRichText(folder) ? Qt::convertFromPlainText(folder, Qt::WhiteSpaceNoWrap)
                                                        : folder);
  form->Edit1->setText(name);
  CentreOnScreen(form);
  form->Edit1->setFocus();
  form->show();
  const qsizetype base = BaseName(name).size();
  if (base > 0)
    form->Edit1->setSelection(0, int(base));
  else
    form->Edit1->setCursorPosition(0);
  return form;
}

void TFormRenameFile::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TFormRenameFile::FormShow()
{
  OldDirectory = Label2->text();
  OldName = Edit1->text();
}

void TFormRenameFile::Button1Click()
{
  const QString oldPath = OldDirectory + OldName;
  const QString newPath = Label2->text() + Edit1->text();
  if (FModel) {
    QString folder, newName;
    SplitPath(newPath, folder, newName);
    const TFileRecords& store = FModel->Store();
    const qsizetype rows = qMin<qsizetype>(FModel->Count(), qsizetype(store.size()));
    // The first record of the old path is renamed with its file; once the
    // file has moved, a second record of that path has nothing left to move.
    for (qsizetype row = 0; row < rows; ++row) {
      if (store[size_t(row)].FFullName != oldPath) continue;
      try {
        MoveFile(oldPath, newPath);
      } catch (const std::exception& e) {
        // The reason is shown and the dialog stays open with the typed name,
        // so that it can be corrected; the record and its row stay as they are.
        ShowException(e);
        if (isVisible()) {
          activateWindow();
          Edit1->setFocus();
        }
        return;
      }
      FModel->RenameRecord(row, newPath, newName);
      break;
    }
  }
  close();
}

void TFormRenameFile::Button2Click()
{
  close();
}

bool TFormRenameFile::Edit1KeyPress(char16_t Key)
{
  if (Key == 13) {
    Button1Click();
    return true;
  }
  if (Key == 27) {
    Button2Click();
    return true;
  }
  return false;
}

bool TFormRenameFile::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == Edit1 && Event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(Event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) return Edit1KeyPress(13);
    if (key == Qt::Key_Escape) return Edit1KeyPress(27);
  }
  return QDialog::eventFilter(Watched, Event);
}
