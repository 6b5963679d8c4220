#include "ui/main.h"

#include "about/about.h"
#include "about/versioninfo.h"
#include "ui/appcontext.h"
#include "common/formatsettings.h"
#include "common/text.h"
#include "dialogs/messagedialog.h"
#include "export/exportform.h"
#include "platform/desktop.h"
#include "platform/fsquery.h"
#include "scan/datetext.h"
#include "scan/filtermask.h"
#include "ui/application.h"
#include "ui/appsettings.h"
#include "ui/balloonhint.h"
#include "ui/columnfills.h"
#include "ui/finddialog.h"
#include "ui/folderdrop.h"
#include "ui/globals.h"
#include "ui/helppage.h"
#include "ui/images.h"
#include "ui/listcolumns.h"
#include "ui/resultsmodel.h"
#include "ui/rowcommands.h"
#include "ui/rowselection.h"
#include "ui/scancontrol.h"
#include "ui/showncolumns.h"
#include "ui/sortmenu.h"
#include "ui/trustfiledialog.h"
#include "web/feedback.h"
#include "web/updatecontroller.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTableView>

// ---------------------------------------------------------------------------
// Construction.

TAppForm::TAppForm(TAppContext& Context, QWidget* parent)
    : QMainWindow(parent), RestartApplication([] { platform::RestartSelf(); }), ShellOpen(&platform::OpenUrl),
      ProgramFolder(QCoreApplication::applicationDirPath()), Ctx(Context)
{
  InitImages();
  auto* model = new TResultsModel(Ctx.FileRecords, Ctx.AppFormatSettings, this);
  model->SetColumn0([this](qsizetype Row) { return Sutun1NeOlacak(Row); });
  model->SetShowIcons([this] { return CheckBox4->isChecked(); });
  FRowIcons.Serve(model, [this] { return devicePixelRatioF(); });
  BuildAppFormControls(this, model, *this);
  FScan = new TScanControl(Ctx, *this, FChanges, this);
  FRows = new TRowCommands(ListModel, ListView1->selectionModel(), Ctx.FormRenameFile, this);
  FRows->SetFileOnlyActions({Rename1, CopyFilestoClipboard1, SendtoRecycleBin1, PermanentlyDelete1});
  FFills = new TColumnFills(ListModel, ListColumns, this);
  connect(this, &TAppForm::ScanEnded, FFills, &TColumnFills::ScanEnded);
  ConnectHandlers();

  PlaceAppForm(this, *this);

  // Errors of the creation handler are reported like any handler's, and the
  // window is still created.
  try {
    FormCreate();
  } catch (const std::exception& e) {
    ShowException(e);
  }

  // The update check: its one-second timer starts ticking now.
  FUpdates = new TUpdateController(this, UpdateNotifications1, VendorHomePage, Ctx.AppName, Ctx.PopupCountdown,
                        TCheckInputs::FromProgram(Ctx.AppTitle, Ctx.AppVersion, Ctx.AppFormatSettings));
}

TAppForm::~TAppForm()
{
  FScan->Abandon();
}

void TAppForm::ConnectHandlers()
{
  // Changes of the option controls: a failing settings write is reported at
  // once, or ends the command that changed the control itself.
  auto changed = [this](void (TAppForm::*Handler)()) { return [this, Handler] { FChanges.Handle([&] { (this->*Handler)(); }); }; };
  connect(EditFile, &QLineEdit::textChanged, this, changed(&TAppForm::EditFileChange));
  connect(CheckBox1, &QCheckBox::toggled, this, changed(&TAppForm::CheckBox1Click));
  connect(CheckBox3, &QCheckBox::toggled, this, changed(&TAppForm::CheckBox3Click));
  connect(CheckBox4, &QCheckBox::toggled, this, changed(&TAppForm::CheckBox4Click));
  connect(CheckBoxFile, &QCheckBox::toggled, this, changed(&TAppForm::CheckBoxFileClick));
  connect(ListColumns, &TListColumns::Changed, this, changed(&TAppForm::ListColumnsChange));

  auto on = [this](auto* Sender, auto Signal, void (TAppForm::*Handler)()) {
    connect(Sender, Signal, this, Guarded([this, Handler] { (this->*Handler)(); }));
  };
  on(Button1, &QPushButton::clicked, &TAppForm::Button1Click);
  on(BitBtn1, &QPushButton::clicked, &TAppForm::BitBtn1Click);
  on(Button2, &QPushButton::clicked, &TAppForm::Button2Click);
  on(FindDialog1, &TFindDialog::Find, &TAppForm::FindDialog1Find);
  on(ListView1, &QAbstractItemView::doubleClicked, &TAppForm::ListView1DblClick);
  const std::pair<QAction*, void (TAppForm::*)()> actions[] = {
      {ExporttoFile1, &TAppForm::ExporttoFile1Click},
      {Exit1, &TAppForm::Exit1Click},
      {SelectAll1, &TAppForm::SelectAll1Click},
      {SelectNone1, &TAppForm::Selectnone1Click},
      {InvertSelection1, &TAppForm::InvertSelection1Click},
      {Find1, &TAppForm::Find1Click},
      {ResettoDefaults1, &TAppForm::ResettoDefaults1Click},
      {TrustFile1, &TAppForm::TrustFile1Click},
      {LookInsideArchives1, &TAppForm::LookInsideArchives1Click},
      {Help2, &TAppForm::Help2Click},
      {UpdateNotifications1, &TAppForm::UpdateNotifications1Click},
      {SendFeedback1, &TAppForm::SendFeedback1Click},
      {About1, &TAppForm::About1Click},
      {Open1, &TAppForm::Open1Click},
      {Rename1, &TAppForm::Rename1Click},
      {ShowinExplorer1, &TAppForm::OpenwithExplorer1Click},
      {CopyFilestoClipboard1, &TAppForm::Copytoclipboard1Click},
      {CopytoClipboard1, &TAppForm::CopytoClipboard2Click},
      {CopytoClipboardIncludePaths1, &TAppForm::CopytoClipboardIncludePaths1Click},
      {SelectAll2, &TAppForm::SelectAll2Click},
      {SelectNone2, &TAppForm::SelectNone2Click},
      {InvertSelection2, &TAppForm::InvertSelection2Click},
      {RemovefromList1, &TAppForm::DeletefromList1Click},
      {SendtoRecycleBin1, &TAppForm::SendtoRecycleBin1Click},
      {PermanentlyDelete1, &TAppForm::DeleteFile1Click},
  };
  for (const auto& [action, handler] : actions) on(action, &QAction::triggered, handler);
  // A header click, or its entry in "Sort By": the section's own column.
  auto columnClick = [this](int Section) {
    const int column = ShownColumns->ToSource(Section);
    if (column >= 0) Guarded([this, column] { ListView1ColumnClick(column); })();
  };
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this, columnClick);
  connect(SortMenu, &TSortMenu::HeaderClicked, this, columnClick);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });

  connect(FScan, &TScanControl::Started, this, [this] {
    SortedColumn = 0;
    // The new rows come in walk order: no column carries the sort mark.
    ListSorted = false;
    MarkSortedColumn();
  });
  // The sections stand for other columns after a change of the columns shown.
  connect(ListColumns, &TListColumns::Rearranged, this, &TAppForm::MarkSortedColumn);
  connect(FScan, &TScanControl::ItemCountChanged, this, &TAppForm::KacItemVarGuncelle);
  connect(FScan, &TScanControl::Ended, this, &TAppForm::ScanEnded);
  connect(FRows, &TRowCommands::RowsRemoved, this, &TAppForm::KacItemVarGuncelle);

  for (QWidget* watched : std::initializer_list<QWidget*>{ListView1, EditFile, CheckBoxFile})
    watched->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Start-up and settings.

void TAppForm::FormCreate()
{
  setAcceptDrops(true);

  Ctx.Identity() = LoadAppIdentity(QCoreApplication::applicationFilePath());
  setWindowTitle(Ctx.AppTitle);

  Ctx.AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());
  Ctx.CsvSeparator = Ctx.AppFormatSettings.CsvSeparator();
  ListColumns->FitToTexts(3, LongDateTexts(Ctx.AppFormatSettings));

  OpenSettingsFile(Ctx);
  // Said once, where the status shows: this run's settings are not saved.
  if (!Ctx.SettingsInMemory.isEmpty()) SetStatusText(1, Ctx.SettingsInMemory);
  // Applied through the same handlers as a user's change, so every value is written back.
  const TStartupSettings s = ReadStartupSettings(Ctx);
  if (s.LastFolder) {
    Ctx.SelectedDir = *s.LastFolder;
    ShowFolder(*this, *s.LastFolder);
  }
  FChanges.Make([&] {
    EditFile->setText(s.FileMask);
    if (!s.IncludeSubfolders) CheckBox3->setChecked(false);
    if (!s.CalculateFilesize) CheckBox1->setChecked(false);
    if (!s.ShowIcons) CheckBox4->setChecked(false);
    if (s.FilterCaseSensitive) CheckBoxFile->setChecked(true);
  });
  // Written back only when the user changes it.
  ListColumns->Apply(s.VisibleColumns);
  LookInsideArchives1->setChecked(s.LookInsideArchives);
  FScan->SetLookInsideArchives(s.LookInsideArchives);
  if (!s.SignatureTrustFile.isEmpty()) {
    try {
      FFills->LoadStoredTrustFile(s.SignatureTrustFile);
    } catch (const EError& e) {
      SetStatusText(1, e.Message());  // the signature columns trust nothing this run
    }
  }
}

void TAppForm::EditFileChange()
{
  WriteSetting(Ctx, SettingKey::FileMask, EditFile->text());
}

void TAppForm::CheckBox1Click()
{
  WriteSetting(Ctx, SettingKey::CalculateFilesize, OnOff(CheckBox1->isChecked()));
}

void TAppForm::CheckBox3Click()
{
  WriteSetting(Ctx, SettingKey::IncludeSubfolders, OnOff(CheckBox3->isChecked()));
}

void TAppForm::CheckBox4Click()
{
  WriteSetting(Ctx, SettingKey::ShowIcons, OnOff(CheckBox4->isChecked()));
}

void TAppForm::ListColumnsChange()
{
  FFills->ColumnsChanged(ScanRunning());
  WriteSetting(Ctx, SettingKey::VisibleColumns, ListColumns->Value());
}

void TAppForm::CheckBoxFileClick()
{
  const QString text = FilterTextForCase(EditFile->text(), CheckBoxFile->isChecked());
  WriteSetting(Ctx, SettingKey::FilterCaseSensitive, OnOff(CheckBoxFile->isChecked()));
  FChanges.Make([&] { EditFile->setText(text); });
}

void TAppForm::CheckBoxFileMouseEnter()
{
  BalloonHint1->ShowAt(CheckBoxFile);
}

void TAppForm::CheckBoxFileMouseLeave()
{
  BalloonHint1->hide();
}

void TAppForm::AddMyFolder(QString Str)
{
  if (TrimBlanksAndControls(Str).isEmpty()) return;
  // The root folder keeps its "/": without it the name would be empty.
  if (Str.size() > 1 && Str.endsWith(u'/')) Str.chop(1);
  WriteSetting(Ctx, SettingKey::LastFolder, Str);
  ShowFolder(*this, Str);
  LabelDirectory->setToolTip(Str);
}

void TAppForm::TrustFile1Click()
{
  const QString chosen = AskTrustFile(this, FFills->TrustFile());
  if (chosen.isEmpty()) return;
  // A file that holds no certificate is refused; the anchors in use stay.
  FFills->SetTrustFile(chosen, ScanRunning());
  WriteSetting(Ctx, SettingKey::SignatureTrustFile, chosen);
}

void TAppForm::LookInsideArchives1Click()
{
  FScan->SetLookInsideArchives(LookInsideArchives1->isChecked());
  WriteSetting(Ctx, SettingKey::LookInsideArchives, OnOff(LookInsideArchives1->isChecked()));
}

void TAppForm::ResettoDefaults1Click()
{
  if (MessageDialog(QStringLiteral("Restart Application?"), mtConfirmation, {mbYes, mbNo},
                    {QStringLiteral("Yes"), QStringLiteral("No")}, QStringLiteral("Confirmation"), mbNo) != mbYes)
    return;
  RemoveSettingsFile(Ctx);
  QCoreApplication::processEvents();
  if (RestartApplication) RestartApplication();
  close();
}

// ---------------------------------------------------------------------------
// Scan control.

void TAppForm::Button1Click()
{
  if (LabelDirectory->text() == QLatin1String(NoFolderText)) {
    BitBtn1Click();
    if (LabelDirectory->text() != QLatin1String(NoFolderText)) Button1Click();
    return;
  }
  FScan->StartOrStop();
}

void TAppForm::BitBtn1Click()
{
  QFileDialog dialog(this, QStringLiteral("Select folder:"), Ctx.SelectedDir);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  Ctx.SelectedDir = chosen.first();
  AddMyFolder(chosen.first());
}

void TAppForm::EditFileKeyDown(int Key)
{
  if ((Key == Qt::Key_Return || Key == Qt::Key_Enter) && Button1->isEnabled()) Button1Click();
}

void TAppForm::WMDropFiles(const QStringList& Paths)
{
  for (const QString& path : Paths) {
    try {
      if (const auto folder = DroppedFolder(path)) {
        ShowFolder(*this, *folder);
        Ctx.SelectedDir = LabelDirectory->text();
      } else {
        ShowMessageBox(mtError, QStringLiteral("Error"), QStringLiteral("Not a valid file: ") + path, this);
      }
    } catch (const std::exception&) {
      // One item's failure does not stop the others.
    }
  }
}

void TAppForm::IslemBitti()
{
  FScan->IslemBitti();
}

bool TAppForm::ScanRunning() const
{
  return FScan->Running();
}

// ---------------------------------------------------------------------------
// Results list.

QString TAppForm::Sutun1NeOlacak(qsizetype Row) const
{
  return ListModel->Store()[size_t(Row)].FFullName;
}

void TAppForm::KacItemVarGuncelle()
{
  const qsizetype n = qsizetype(ListModel->Store().size());
  SetStatusText(1, n < 2 ? QString::number(n) + QStringLiteral(" item") : FormatGrouped(n, Ctx.AppFormatSettings) + QStringLiteral(" items"));
}

void TAppForm::ImageListSifirla()
{
  ListModel->ImageListSifirla();
}

void TAppForm::SetStatusText(int Panel, const QString& Text)
{
  FScan->SetStatusText(Panel, Text);
}

QString TAppForm::StatusText(int Panel) const
{
  return FScan->StatusText(Panel);
}

// ---------------------------------------------------------------------------
// Sorting: the model reorders the store; selection and focus go with their records.

void TAppForm::ListView1ColumnClick(int Column)
{
  // Column is a column of the model: the one of the clicked header, wherever it is shown.
  if (Column == SortedColumn) {
    Descending = !Descending;
  } else {
    SortedColumn = Column;
    Descending = false;
  }
  // A sort that fails leaves the rows in no order the mark could show.
  ListSorted = false;
  MarkSortedColumn();
  switch (SortedColumn) {
    case 0: Column1Sort(); break;
    case 1: Column2Sort(); break;
    case 2: Column3Sort(); break;
    case 3: Column4Sort(); break;
    case 4: Column5Sort(); break;
    default: SortByColumn(SortedColumn); break;  // a details column
  }
  ListSorted = true;
  MarkSortedColumn();
}

void TAppForm::MarkSortedColumn()
{
  // The mark sits on the sorted column's section; a hidden sorted column has
  // none until it is shown again.
  QHeaderView* header = ListView1->horizontalHeader();
  const int section = ShownColumns->FromSource(SortedColumn);
  header->setSortIndicator(section, Descending ? Qt::DescendingOrder : Qt::AscendingOrder);
  header->setSortIndicatorShown(ListSorted && section >= 0);
}

void TAppForm::SortByColumn(int Column)
{
  ListModel->SortBy(Column, Descending);
}

void TAppForm::Column1Sort() { SortByColumn(0); }
void TAppForm::Column2Sort() { SortByColumn(1); }
void TAppForm::Column3Sort() { SortByColumn(2); }
void TAppForm::Column4Sort() { SortByColumn(3); }
void TAppForm::Column5Sort() { SortByColumn(4); }

// ---------------------------------------------------------------------------
// Selection and find.

void TAppForm::ChangeSelectionWithoutIcons(const std::function<void()>& Change)
{
  // Icons are not loaded while every row is visited; the setting is written
  // OFF and then ON again, so it ends as it was. A failing write ends the command.
  const bool showIcons = CheckBox4->isChecked();
  if (showIcons) FChanges.Make([this] { CheckBox4->setChecked(false); });
  Change();
  ListView1->setFocus();
  if (showIcons) FChanges.Make([this] { CheckBox4->setChecked(true); });
}

void TAppForm::SelectAll1Click()
{
  ChangeSelectionWithoutIcons([this] { SelectAllRows(ListView1->selectionModel(), int(ListModel->Count())); });
}

void TAppForm::Selectnone1Click()
{
  ChangeSelectionWithoutIcons([this] { SelectNoRows(ListView1->selectionModel()); });
}

void TAppForm::InvertSelection1Click()
{
  ChangeSelectionWithoutIcons([this] { InvertRows(ListView1->selectionModel(), int(ListModel->Count())); });
}

void TAppForm::Find1Click()
{
  FindDialog1->Execute();
}

void TAppForm::FindDialog1Find()
{
  const QItemSelection found =
      RowsContaining(ListView1->model(), ListModel->Store(), int(ListModel->Count()), FindDialog1->FindText());
  ReplaceRowSelection(ListView1->selectionModel(), found);
  // The focus moves only within the active window: the find dialog is active now.
  activateWindow();
  ListView1->setFocus();
}

// ---------------------------------------------------------------------------
// Row commands.

void TAppForm::Open1Click() { FRows->Open(); }
void TAppForm::OpenwithExplorer1Click() { FRows->ShowInFileManager(); }
void TAppForm::Rename1Click() { FRows->Rename(); }
void TAppForm::Copytoclipboard1Click() { FRows->CopyFiles(); }
void TAppForm::CopytoClipboard2Click() { FRows->CopyNames(false); }
void TAppForm::CopytoClipboardIncludePaths1Click() { FRows->CopyNames(true); }
void TAppForm::SendtoRecycleBin1Click() { FRows->SendToTrash(); }
void TAppForm::DeleteFile1Click() { FRows->DeletePermanently(); }
void TAppForm::DeletefromList1Click() { FRows->RemoveFromList(); }

// ---------------------------------------------------------------------------
// Menu commands, buttons and keys of the list.

void TAppForm::Exit1Click()
{
  close();
}

QUrl TAppForm::HelpAddress(const QString& ProductName)
{
  QString page = LowerAsciiLetters(ProductName);
  page.replace(u' ', u'-');
  return QUrl(VendorHomePage + QStringLiteral("/help/") + page + u'/');
}

void TAppForm::Help2Click()
{
  // Online help reports nothing, whatever happens.
  try {
    if (ShellOpen) ShellOpen(HelpPageAddress(VendorHomePage, HelpAddress(Ctx.AppName), ProgramFolder));
  } catch (...) {
  }
}

void TAppForm::Button2Click()
{
  ExporttoFile1Click();
}

void TAppForm::ExporttoFile1Click()
{
  // A new export dialog at its initial choices; it does not block the window
  // and frees itself when it closes.
  auto* form = new TFormExport(Ctx.FileRecords, Ctx.AppTitle, Ctx.CsvSeparator, Ctx.AppFormatSettings, this);
  form->show();
}

void TAppForm::UpdateNotifications1Click()
{
  FUpdates->UpdateNotifications1Click();
}

void TAppForm::SendFeedback1Click()
{
  TServiceTarget target;
  target.Post.FormatSettings = Ctx.AppFormatSettings;
  TFeedbackForm form(Ctx, this, target);
  form.exec();
}

void TAppForm::About1Click()
{
  TAboutBox::Execute(Ctx, this);
}

void TAppForm::ListView1DblClick()
{
  Open1->trigger();
}

void TAppForm::ShowListMenu()
{
  PopupMenu1->popup(ListView1->viewport()->mapToGlobal(RowMenuPosition(ListView1)));
}

void TAppForm::ListView1KeyDown(int Key)
{
  // Delete takes the selected rows off the list; no file is touched.
  if (Key == Qt::Key_Delete) DeletefromList1Click();
}

// ---------------------------------------------------------------------------
// Events.

bool TAppForm::eventFilter(QObject* Watched, QEvent* Event)
{
  try {
    if (Watched == EditFile && Event->type() == QEvent::KeyPress) {
      EditFileKeyDown(static_cast<QKeyEvent*>(Event)->key());
    } else if (Watched == ListView1 && Event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(Event);
      // The Menu key and Shift+F10 open the context menu at the current row.
      if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier)) {
        ShowListMenu();
        return true;
      }
      ListView1KeyDown(key->key());
    } else if (Watched == CheckBoxFile) {
      if (Event->type() == QEvent::Enter) CheckBoxFileMouseEnter();
      else if (Event->type() == QEvent::Leave) CheckBoxFileMouseLeave();
      // The hint a pointer shows is shown to a keyboard user too, while the box has the focus.
      else if (Event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(Event)->reason() != Qt::MouseFocusReason)
        CheckBoxFileMouseEnter();
      else if (Event->type() == QEvent::FocusOut && !CheckBoxFile->underMouse()) CheckBoxFileMouseLeave();
    }
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TAppForm::closeEvent(QCloseEvent* Event)
{
  // The walk stops here and never reaches the window or the store afterwards.
  FScan->Abandon();
  BalloonHint1->hide();
  QMainWindow::closeEvent(Event);
}

void TAppForm::dragEnterEvent(QDragEnterEvent* Event)
{
  if (AcceptsFolderDrag(Event))
    Event->acceptProposedAction();
  else
    Event->ignore();
}

void TAppForm::dropEvent(QDropEvent* Event)
{
  Event->acceptProposedAction();
  WMDropFiles(DroppedPaths(Event->mimeData()));
}
