#include "ui/main.h"

#include "about/versioninfo.h"
#include "platform/desktop.h"
#include "platform/error.h"
#include "scan/filtermask.h"
#include "scan/recordsort.h"
#include "ui/application.h"
#include "ui/balloonhint.h"
#include "ui/finddialog.h"
#include "ui/images.h"
#include "ui/messagedialog.h"
#include "ui/resultsmodel.h"
#include "ui/rowselection.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

QString SettingsDir;
std::unique_ptr<TIniFile> SettingsFile;
QString SelectedDir;
QChar CsvSeparator = u',';
const QString VendorHomePage = QStringLiteral(DRAVINEL_VENDOR_HOMEPAGE);

namespace {

const QString SectionName = QStringLiteral("Settings");
const QString NoFolder = QStringLiteral("[None]");
const QString DefaultFileMask = QStringLiteral("*.exe;*.dll;*.sys;*.ocx;*.cpl;*.scr;*.drv;*.efi;*.acm;*.ax");
const QString StartCaption = QStringLiteral("Start");
const QString StopCaption = QStringLiteral("STOP");

constexpr int RowHeight = 41;
constexpr int ClientWidth = 812;
constexpr int ClientHeight = 441;

QString OnOff(bool Checked)
{
  return Checked ? QStringLiteral("ON") : QStringLiteral("OFF");
}

// Removes spaces and control characters (U+0000..U+0020) from both ends.
QString TrimControls(const QString& S)
{
  qsizetype b = 0, e = S.size();
  while (b < e && S.at(b).unicode() <= 0x20) ++b;
  while (e > b && S.at(e - 1).unicode() <= 0x20) --e;
  return S.mid(b, e - b);
}

QString ParentFolder(const QString& Path)
{
  const qsizetype slash = Path.lastIndexOf(u'/');
  if (slash < 0) return QString();
  if (slash == 0) return QStringLiteral("/");
  return Path.left(slash);
}

QWidget* NewRow(QWidget* parent, QHBoxLayout*& layout)
{
  auto* row = new QWidget(parent);
  row->setFixedHeight(RowHeight);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(8);
  return row;
}

}  // namespace

// ---------------------------------------------------------------------------
// The scan's hand-overs.

TWindowScanSink::TWindowScanSink(TAppForm* Form) : TScanSink(FileRecords, Form), FForm(Form) {}

void TWindowScanSink::ScanInterrupted(const QString& ElapsedStr)
{
  FForm->FInterruptShown = true;
  FForm->SetStatusText(0, QStringLiteral("Interrupted by user (Elapsed Time: ") + ElapsedStr + QStringLiteral(" s)"));
  FForm->KacItemVarGuncelle();
}

void TWindowScanSink::IslemBitti()
{
  FForm->IslemBitti();
}

void TWindowScanSink::ScanBeep()
{
  platform::Beep();
}

void TWindowScanSink::MyThreadTerminate(TFileSearcher* Thread)
{
  FForm->MyThreadTerminate(Thread);
}

// ---------------------------------------------------------------------------
// Construction.

TAppForm::TAppForm(QWidget* parent)
    : QMainWindow(parent), RestartApplication([] { platform::RestartSelf(); }), ShellOpen(&platform::OpenUrl)
{
  InitImages();
  CreateControls();
  CreateMenus();
  ApplyFonts();
  FSink = new TWindowScanSink(this);
  ConnectHandlers();

  // The client area below the menu bar.
  resize(ClientWidth, ClientHeight + MainMenu1->sizeHint().height());
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));

  // Errors of the creation handler are reported like any handler's, and the
  // window is still created.
  try {
    FormCreate();
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

TAppForm::~TAppForm()
{
  AbandonScan();
}

void TAppForm::CreateControls()
{
  setWindowIcon(Image("dravinel"));
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QHBoxLayout* row = nullptr;

  // Folder row.
  QWidget* folderRow = NewRow(central, row);
  Label1 = new QLabel(QStringLiteral("Directory:"), folderRow);
  BitBtn1 = new QPushButton(Image("folder48"), QStringLiteral("Change..."), folderRow);
  LabelDirectory = new QLabel(NoFolder, folderRow);
  LabelDirectory->setTextFormat(Qt::PlainText);
  LabelDirectory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(Label1);
  row->addWidget(BitBtn1);
  row->addWidget(LabelDirectory, 1);
  column->addWidget(folderRow);

  // Filter row.
  QWidget* filterRow = NewRow(central, row);
  Label2 = new QLabel(QStringLiteral("Filter:"), filterRow);
  EditFile = new QLineEdit(filterRow);
  // Files and folders dropped on the filter field choose the folder like a drop
  // anywhere else on the window; they never become filter text.
  EditFile->setAcceptDrops(false);
  CheckBoxFile = new QCheckBox(QStringLiteral("Case-Sensitive"), filterRow);
  row->addWidget(Label2);
  row->addWidget(EditFile, 1);
  row->addWidget(CheckBoxFile);
  column->addWidget(filterRow);

  // Options row.
  QWidget* optionsRow = NewRow(central, row);
  CheckBox3 = new QCheckBox(QStringLiteral("Include Subfolders"), optionsRow);
  CheckBox1 = new QCheckBox(QStringLiteral("Calculate Filesize"), optionsRow);
  CheckBox4 = new QCheckBox(QStringLiteral("Show Icons"), optionsRow);
  for (QCheckBox* box : {CheckBox3, CheckBox1, CheckBox4}) {
    box->setChecked(true);
    row->addWidget(box);
    row->addSpacing(16);
  }
  row->addStretch(1);
  column->addWidget(optionsRow);

  // Command row.
  QWidget* commandRow = NewRow(central, row);
  Button1 = new QPushButton(Image("zoom"), StartCaption, commandRow);
  QIcon saveIcon = Image("save48");
  saveIcon.addFile(QStringLiteral(":/images/saveblack48"), QSize(), QIcon::Disabled);
  Button2 = new QPushButton(saveIcon, QStringLiteral("Export to File..."), commandRow);
  Button2->setEnabled(false);
  for (QPushButton* b : {BitBtn1, Button1, Button2}) {
    b->setIconSize(QSize(24, 24));
    b->setFixedHeight(RowHeight - 8);
    b->setAutoDefault(false);
  }
  Button1->setMinimumWidth(120);
  Button2->setMinimumWidth(180);
  row->addWidget(Button1);
  row->addStretch(1);
  row->addWidget(Button2);
  column->addWidget(commandRow);

  // The results list.
  ListModel = new TResultsModel(FileRecords, this);
  ListModel->SetColumn0([this](qsizetype Row) { return Sutun1NeOlacak(Row); });
  ListModel->SetShowIcons([this] { return CheckBox4->isChecked(); });
  ListView1 = new QTableView(central);
  ListView1->setModel(ListModel);
  ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView1->setShowGrid(true);
  ListView1->setWordWrap(false);
  ListView1->setIconSize(QSize(16, 16));
  ListView1->setSortingEnabled(false);
  ListView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  ListView1->verticalHeader()->hide();
  ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = ListView1->horizontalHeader();
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  static const int Widths[TResultsModel::ColumnCount] = {300, 80, 80, 175, 140};
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) header->resizeSection(c, Widths[c]);
  column->addWidget(ListView1, 1);
  setCentralWidget(central);

  // Status bar: the state panel and the item count.
  StatusBar1 = new QStatusBar(this);
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel0 = new QLabel(StatusBar1);
  StatusPanel1 = new QLabel(StatusBar1);
  StatusPanel0->setFixedWidth(300);
  StatusPanel1->setMinimumWidth(50);
  for (QLabel* panel : {StatusPanel0, StatusPanel1}) {
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  StatusBar1->addWidget(StatusPanel0);
  StatusBar1->addWidget(StatusPanel1, 1);
  setStatusBar(StatusBar1);

  BalloonHint1 = new TBalloonHint(this);
  BalloonHint1->SetContent(
      QStringLiteral("Wildcards can be used if Case-Sensitive is disabled"),
      Image("hint64").pixmap(64, 64),
      QStringLiteral("Wildcards are asterisks (*) or question marks (?).") + u'\n' +
          QStringLiteral("An asterisk matches any number of characters. A question mark matches a single arbitrary character."));
  BalloonHint1->hide();

  FindDialog1 = new TFindDialog(this);
}

void TAppForm::CreateMenus()
{
  auto action = [this](QMenu* menu, const char* text, const char* icon = nullptr, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (icon) a->setIcon(Image(icon));
    if (!key.isEmpty()) a->setShortcut(key);
    Q_UNUSED(this);
    return a;
  };

  MainMenu1 = new QMenuBar(this);
  setMenuBar(MainMenu1);

  File1 = MainMenu1->addMenu(QStringLiteral("&File"));
  ExporttoFile1 = action(File1, "Export to File...");
  File1->addSeparator();
  Exit1 = action(File1, "E&xit", "exit", QKeySequence(Qt::ALT | Qt::Key_F4));
  File1->setDefaultAction(Exit1);

  Select1 = MainMenu1->addMenu(QStringLiteral("&Select"));
  SelectAll1 = action(Select1, "Select All");
  SelectNone1 = action(Select1, "Select None");
  InvertSelection1 = action(Select1, "Invert Selection", "reverse");
  Select1->addSeparator();
  Find1 = action(Select1, "Find...", nullptr, QKeySequence(Qt::CTRL | Qt::Key_F));

  Settings1 = MainMenu1->addMenu(QStringLiteral("&Settings"));
  ResettoDefaults1 = action(Settings1, "Reset to Defaults...");

  Help1 = MainMenu1->addMenu(QStringLiteral("&Help"));
  Help2 = action(Help1, "Online Help", "help", QKeySequence(Qt::Key_F1));
  Help1->addSeparator();
  UpdateNotifications1 = action(Help1, "Update Notifications");
  UpdateNotifications1->setCheckable(true);
  UpdateNotifications1->setChecked(true);
  UpdateNotifications1->setEnabled(false);
  Help1->addSeparator();
  SendFeedback1 = action(Help1, "Send &Feedback...", "feedback");
  About1 = action(Help1, "&About...", "about");

  // Shortcuts of the main menu work anywhere in the window.
  for (QAction* a : {Exit1, Find1, Help2}) a->setShortcutContext(Qt::WindowShortcut);

  PopupMenu1 = new QMenu(this);
  Open1 = action(PopupMenu1, "Open");
  PopupMenu1->setDefaultAction(Open1);
  Rename1 = action(PopupMenu1, "Rename", nullptr, QKeySequence(Qt::Key_F2));
  ShowinExplorer1 = action(PopupMenu1, "Show in Explorer");
  PopupMenu1->addSeparator();
  CopyFilestoClipboard1 = action(PopupMenu1, "Copy Files to Clipboard");
  FileNames1 = PopupMenu1->addMenu(QStringLiteral("File Names"));
  CopytoClipboard1 = action(FileNames1, "Copy to Clipboard");
  CopytoClipboardIncludePaths1 = action(FileNames1, "Copy to Clipboard (Include Paths)");
  PopupMenu1->addSeparator();
  SelectAll2 = action(PopupMenu1, "Select All");
  SelectNone2 = action(PopupMenu1, "Select None");
  InvertSelection2 = action(PopupMenu1, "Invert Selection");
  PopupMenu1->addSeparator();
  RemovefromList1 = action(PopupMenu1, "Remove from List");
  SendtoRecycleBin1 = action(PopupMenu1, "Send to Recycle Bin");
  PermanentlyDelete1 = action(PopupMenu1, "Permanently Delete");

  // F2 renames only while the list has the keyboard focus.
  Rename1->setShortcutContext(Qt::WidgetShortcut);
  ListView1->addAction(Rename1);
}

void TAppForm::ApplyFonts()
{
  // Tahoma where installed, else the desktop's sans-serif font at the same pixel sizes.
  const QString family = QFontDatabase::families().contains(QStringLiteral("Tahoma"))
                             ? QStringLiteral("Tahoma")
                             : QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  auto sized = [&family](int pixels) {
    QFont f(family);
    f.setPixelSize(pixels);
    return f;
  };
  QFont base(family);
  setFont(base);
  for (QWidget* w : std::initializer_list<QWidget*>{Label1, Label2, EditFile}) w->setFont(sized(19));
  LabelDirectory->setFont(sized(13));
  for (QWidget* w : std::initializer_list<QWidget*>{BitBtn1, Button1, Button2, CheckBoxFile, CheckBox1, CheckBox3, CheckBox4, ListView1})
    w->setFont(sized(16));
  // Uniform rows sized to the list's font.
  ListView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(ListView1->font()).height() + 6);
}

void TAppForm::ConnectHandlers()
{
  connect(EditFile, &QLineEdit::textChanged, this, Guarded([this] { EditFileChange(); }));
  connect(CheckBox1, &QCheckBox::toggled, this, Guarded([this] { CheckBox1Click(); }));
  connect(CheckBox3, &QCheckBox::toggled, this, Guarded([this] { CheckBox3Click(); }));
  connect(CheckBox4, &QCheckBox::toggled, this, Guarded([this] { CheckBox4Click(); }));
  connect(CheckBoxFile, &QCheckBox::toggled, this, Guarded([this] { CheckBoxFileClick(); }));
  connect(Button1, &QPushButton::clicked, this, Guarded([this] { Button1Click(); }));
  connect(BitBtn1, &QPushButton::clicked, this, Guarded([this] { BitBtn1Click(); }));
  connect(ResettoDefaults1, &QAction::triggered, this, Guarded([this] { ResettoDefaults1Click(); }));
  connect(Exit1, &QAction::triggered, this, Guarded([this] { Exit1Click(); }));
  connect(Help2, &QAction::triggered, this, Guarded([this] { Help2Click(); }));
  connect(Button2, &QPushButton::clicked, this, Guarded([this] { Button2Click(); }));
  connect(ExporttoFile1, &QAction::triggered, this, Guarded([this] { ExporttoFile1Click(); }));
  connect(SelectAll1, &QAction::triggered, this, Guarded([this] { SelectAll1Click(); }));
  connect(SelectNone1, &QAction::triggered, this, Guarded([this] { Selectnone1Click(); }));
  connect(InvertSelection1, &QAction::triggered, this, Guarded([this] { InvertSelection1Click(); }));
  connect(SelectAll2, &QAction::triggered, this, Guarded([this] { SelectAll2Click(); }));
  connect(SelectNone2, &QAction::triggered, this, Guarded([this] { SelectNone2Click(); }));
  connect(InvertSelection2, &QAction::triggered, this, Guarded([this] { InvertSelection2Click(); }));
  connect(Find1, &QAction::triggered, this, Guarded([this] { Find1Click(); }));
  connect(FindDialog1, &TFindDialog::Find, this, Guarded([this] { FindDialog1Find(); }));
  connect(RemovefromList1, &QAction::triggered, this, Guarded([this] { DeletefromList1Click(); }));
  connect(ListView1->horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int Column) { Guarded([this, Column] { ListView1ColumnClick(Column); })(); });
  connect(FSink, &TScanSink::RecordsAppended, ListModel, &TResultsModel::SetCount);
  connect(ListView1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { PopupMenu1->popup(ListView1->viewport()->mapToGlobal(pos)); });
  connect(ListView1, &QAbstractItemView::doubleClicked, this, Guarded([this] { ListView1DblClick(); }));
  ListView1->installEventFilter(this);
  EditFile->installEventFilter(this);
  CheckBoxFile->installEventFilter(this);
}

// ---------------------------------------------------------------------------
// Start-up and settings.

void TAppForm::FormCreate()
{
  setAcceptDrops(true);

  LoadAppIdentity(QCoreApplication::applicationFilePath());
  setWindowTitle(AppTitle);

  AppFormatSettings = TFormatSettings::FromLocale(QLocale::system());
  CsvSeparator = AppFormatSettings.ListSeparator.isEmpty() ? QChar(u',') : AppFormatSettings.ListSeparator.at(0);

  const QString programFolder = platform::ProgramFolder();
  if (platform::IsFolderWritable(programFolder)) {
    SettingsDir = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  } else {
    const QString company = platform::UserConfigFolder() + u'/' + AppCompany;
    platform::CreateFolder(platform::UserConfigFolder());
    platform::CreateFolder(company);
    platform::CreateFolder(company + u'/' + AppName);
    SettingsDir = company + u'/' + AppName + u'/';
  }

  const QString fileName = SettingsDir + QStringLiteral("settings.ini");
  try {
    SettingsFile = std::make_unique<TIniFile>(fileName);
  } catch (const EError&) {
    platform::RemoveFile(fileName);
    SettingsFile = std::make_unique<TIniFile>(fileName);
  }

  // Applied through the same handlers as a user's change, so every value is written back.
  const TIniFile& ini = *SettingsFile;
  const QString lastFolderKey = QStringLiteral("LastFolder");
  const QString lastFolder = ini.ReadString(SectionName, lastFolderKey, QString());
  const bool hasLastFolder = !lastFolder.isEmpty() || ini.ReadString(SectionName, lastFolderKey, NoFolder) != NoFolder;
  if (hasLastFolder) {
    SelectedDir = lastFolder;
    LabelDirectory->setText(lastFolder);
  }
  EditFile->setText(ini.ReadString(SectionName, QStringLiteral("FileMask"), DefaultFileMask));
  if (ini.ReadString(SectionName, QStringLiteral("IncludeSubfolders"), QString()) == QStringLiteral("OFF"))
    CheckBox3->setChecked(false);
  if (ini.ReadString(SectionName, QStringLiteral("CalculateFilesize"), QString()) == QStringLiteral("OFF"))
    CheckBox1->setChecked(false);
  if (ini.ReadString(SectionName, QStringLiteral("ShowIcons"), QString()) == QStringLiteral("OFF"))
    CheckBox4->setChecked(false);
  if (ini.ReadString(SectionName, QStringLiteral("FilterCaseSensitive"), QString()) == QStringLiteral("ON"))
    CheckBoxFile->setChecked(true);
}

void TAppForm::WriteSetting(const QString& Key, const QString& Value)
{
  if (!SettingsFile) return;
  SettingsFile->WriteString(SectionName, Key, Value);
  SettingsFile->UpdateFile();
}

void TAppForm::EditFileChange()
{
  WriteSetting(QStringLiteral("FileMask"), EditFile->text());
}

void TAppForm::CheckBox1Click()
{
  WriteSetting(QStringLiteral("CalculateFilesize"), OnOff(CheckBox1->isChecked()));
}

void TAppForm::CheckBox3Click()
{
  WriteSetting(QStringLiteral("IncludeSubfolders"), OnOff(CheckBox3->isChecked()));
}

void TAppForm::CheckBox4Click()
{
  WriteSetting(QStringLiteral("ShowIcons"), OnOff(CheckBox4->isChecked()));
}

void TAppForm::CheckBoxFileClick()
{
  QString text = EditFile->text();
  if (CheckBoxFile->isChecked()) {
    WriteSetting(QStringLiteral("FilterCaseSensitive"), QStringLiteral("ON"));
    text.remove(u'*');
    text.remove(u'?');
  } else {
    WriteSetting(QStringLiteral("FilterCaseSensitive"), QStringLiteral("OFF"));
    text = text.isEmpty() ? QStringLiteral("*") : u'*' + text + u'*';
  }
  EditFile->setText(text);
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
  if (TrimControls(Str).isEmpty()) return;
  // The root folder keeps its "/": without it the name would be empty.
  if (Str.size() > 1 && Str.endsWith(u'/')) Str.chop(1);
  WriteSetting(QStringLiteral("LastFolder"), Str);
  LabelDirectory->setText(Str);
  LabelDirectory->setToolTip(Str);
}

void TAppForm::ResettoDefaults1Click()
{
  if (MessageDialog(QStringLiteral("Restart Application?"), mtConfirmation, {mbYes, mbNo},
                    {QStringLiteral("Yes"), QStringLiteral("No")}, QStringLiteral("Confirmation")) != mbYes)
    return;
  platform::RemoveFile(SettingsDir + QStringLiteral("settings.ini"));
  QCoreApplication::processEvents();
  if (RestartApplication) RestartApplication();
  close();
}

// ---------------------------------------------------------------------------
// Scan control.

void TAppForm::Button1Click()
{
  if (LabelDirectory->text() == NoFolder) {
    BitBtn1Click();
    if (LabelDirectory->text() != NoFolder) Button1Click();
    return;
  }
  if (!platform::FolderExists(LabelDirectory->text())) {
    MessageDialog(QStringLiteral("Directory not found!\n\n") + LabelDirectory->text(), mtWarning, {mbOK},
                  {QStringLiteral("OK")}, QStringLiteral("Warning"));
    return;
  }
  if (Button1->text() == StopCaption) {
    CancelRequested = true;
    return;
  }
  StartScan();
}

void TAppForm::StartScan()
{
  SetBusyCursor(true);
  CancelRequested = false;
  FInterruptShown = false;
  SetOptionsEnabled(false);
  Button1->setText(StopCaption);
  Button2->setEnabled(false);
  SortedColumn = 0;
  if (EditFile->text().isEmpty() && !CheckBoxFile->isChecked()) EditFile->setText(QStringLiteral("*"));
  SetStatusText(0, QStringLiteral("Searching..."));
  SetStatusText(1, QString());
  ScanStopwatch.Start();
  FileRecords.clear();
  ListModel->SetCount(0);
  ImageListSifirla();
  QCoreApplication::processEvents();

  TScanInputs inputs;
  inputs.Folder = SelectedDir;
  inputs.CaseSensitive = CheckBoxFile->isChecked();
  inputs.FilterText = ScanFilterText(EditFile->text(), inputs.CaseSensitive);
  inputs.CalculateSize = CheckBox1->isChecked();
  inputs.IncludeSubfolders = CheckBox3->isChecked();
  FSearcher = TFileSearcher::Launch(inputs, FSink);
}

void TAppForm::BitBtn1Click()
{
  QFileDialog dialog(this, QStringLiteral("Select folder:"), SelectedDir);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || chosen.first().isEmpty()) return;
  SelectedDir = chosen.first();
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
      if (platform::FolderExists(path)) {
        LabelDirectory->setText(path);
        SelectedDir = LabelDirectory->text();
      } else if (platform::FileExists(path)) {
        LabelDirectory->setText(ParentFolder(path));
        SelectedDir = LabelDirectory->text();
      } else {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), QStringLiteral("Not a valid file: ") + path,
                        QMessageBox::Ok, this);
        box.setTextFormat(Qt::PlainText);
        box.exec();
      }
    } catch (const std::exception&) {
      // One item's failure does not stop the others.
    }
  }
}

void TAppForm::SetOptionsEnabled(bool Enabled)
{
  for (QWidget* w : std::initializer_list<QWidget*>{EditFile, CheckBox1, CheckBox3, CheckBox4, CheckBoxFile, BitBtn1})
    w->setEnabled(Enabled);
}

void TAppForm::SetBusyCursor(bool Busy)
{
  if (Busy == FBusyCursor) return;
  FBusyCursor = Busy;
  if (Busy)
    QApplication::setOverrideCursor(Qt::BusyCursor);
  else
    QApplication::restoreOverrideCursor();
}

void TAppForm::IslemBitti()
{
  ReturnToIdle();
  // STOP pressed after the walk had ended was never seen by it: the scan finished.
  if (!FInterruptShown) {
    SetStatusText(0, QStringLiteral("Finished (Elapsed Time: ") + FormatElapsed(ScanStopwatch.ElapsedSeconds()) +
                         QStringLiteral(" s)"));
    KacItemVarGuncelle();
  }
}

void TAppForm::ReturnToIdle()
{
  SetOptionsEnabled(true);
  Button1->setText(StartCaption);
  Button2->setEnabled(true);
  SetBusyCursor(false);
}

void TAppForm::MyThreadTerminate(TFileSearcher* Thread)
{
  if (Thread == FSearcher) FSearcher = nullptr;
  if (Thread->Failed()) {
    // The end-of-scan step did not run: back to the idle state with the records found so far.
    if (Button1->text() == StopCaption) {
      if (!FInterruptShown) SetStatusText(0, QString());
      KacItemVarGuncelle();
      ReturnToIdle();
    }
    QMessageBox box(QMessageBox::Critical, QStringLiteral("ERROR"), Thread->ErrorText(), QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
  }
  emit ScanEnded();
}

void TAppForm::AbandonScan()
{
  if (!FSearcher) return;
  TFileSearcher* searcher = FSearcher;
  FSearcher = nullptr;
  searcher->Abandon();
  ReturnToIdle();
}

// ---------------------------------------------------------------------------
// Results list.

QString TAppForm::Sutun1NeOlacak(qsizetype Row) const
{
  return FileRecords[size_t(Row)].FFullName;
}

void TAppForm::KacItemVarGuncelle()
{
  const qsizetype n = qsizetype(FileRecords.size());
  SetStatusText(1, n < 2 ? QString::number(n) + QStringLiteral(" item") : FormatGrouped(n) + QStringLiteral(" items"));
}

void TAppForm::ImageListSifirla()
{
  ListModel->ImageListSifirla();
}

void TAppForm::SetStatusText(int Panel, const QString& Text)
{
  (Panel == 0 ? StatusPanel0 : StatusPanel1)->setText(Text);
}

QString TAppForm::StatusText(int Panel) const
{
  return (Panel == 0 ? StatusPanel0 : StatusPanel1)->text();
}

// ---------------------------------------------------------------------------
// Sorting: the store itself is reordered; the list only repaints.

void TAppForm::ListView1ColumnClick(int Column)
{
  // Column is the clicked header's own column, wherever the user has dragged it.
  if (Column == SortedColumn) {
    Descending = !Descending;
  } else {
    SortedColumn = Column;
    Descending = false;
  }
  switch (SortedColumn) {
    case 0: Column1Sort(); break;
    case 1: Column2Sort(); break;
    case 2: Column3Sort(); break;
    case 3: Column4Sort(); break;
    case 4: Column5Sort(); break;
  }
  // Selection and focus stay on their row positions.
  ListModel->RefreshAll();
}

void TAppForm::SortByColumn(int Column)
{
  SortRecords(FileRecords, Column, Descending);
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
  // OFF and then ON again, so it ends as it was.
  const bool showIcons = CheckBox4->isChecked();
  if (showIcons) CheckBox4->setChecked(false);
  Change();
  ListView1->setFocus();
  if (showIcons) CheckBox4->setChecked(true);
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
      RowsContaining(ListModel, FileRecords, int(ListModel->Count()), FindDialog1->FindText());
  ListView1->selectionModel()->select(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  ListView1->setFocus();
}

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
    if (ShellOpen) ShellOpen(HelpAddress(AppName));
  } catch (...) {
  }
}

void TAppForm::Button2Click()
{
  ExporttoFile1Click();
}

void TAppForm::ExporttoFile1Click()
{
  // The export dialog is connected here when it exists.
}

void TAppForm::ListView1DblClick()
{
  Open1->trigger();
}

void TAppForm::ListView1KeyDown(int Key)
{
  // Delete takes the selected rows off the list; no file is touched.
  if (Key == Qt::Key_Delete) DeletefromList1Click();
}

void TAppForm::DeletefromList1Click()
{
  // Records of selected rows leave the store in one pass, the others keep their order.
  // The rows are read from the selection's ranges: asking row by row costs rows
  // times ranges, minutes for a scattered selection of a long list.
  const int rows = int(qMin<qsizetype>(ListModel->Count(), qsizetype(FileRecords.size())));
  RemoveFlaggedRecords(SelectedRowFlags(ListView1->selectionModel(), rows));
  RefreshList();
}

void TAppForm::RefreshList()
{
  ListModel->SetCount(qsizetype(FileRecords.size()));
  ListModel->RefreshAll();
  ListView1->selectionModel()->clearSelection();
  KacItemVarGuncelle();
}

// ---------------------------------------------------------------------------
// Events.

bool TAppForm::eventFilter(QObject* Watched, QEvent* Event)
{
  try {
    if (Watched == EditFile && Event->type() == QEvent::KeyPress) {
      EditFileKeyDown(static_cast<QKeyEvent*>(Event)->key());
    } else if (Watched == ListView1 && Event->type() == QEvent::KeyPress) {
      ListView1KeyDown(static_cast<QKeyEvent*>(Event)->key());
    } else if (Watched == CheckBoxFile) {
      if (Event->type() == QEvent::Enter) CheckBoxFileMouseEnter();
      else if (Event->type() == QEvent::Leave) CheckBoxFileMouseLeave();
    }
  } catch (const std::exception& e) {
    ShowException(e);
  }
  return QMainWindow::eventFilter(Watched, Event);
}

void TAppForm::closeEvent(QCloseEvent* Event)
{
  // The walk stops here and never reaches the window or the store afterwards.
  AbandonScan();
  BalloonHint1->hide();
  QMainWindow::closeEvent(Event);
}

void TAppForm::dragEnterEvent(QDragEnterEvent* Event)
{
  if (Event->mimeData()->hasUrls()) Event->acceptProposedAction();
}

void TAppForm::dropEvent(QDropEvent* Event)
{
  QStringList paths;
  for (const QUrl& url : Event->mimeData()->urls()) paths << platform::DropUrlToLocalPath(url);
  Event->acceptProposedAction();
  WMDropFiles(paths);
}
