#include "ui/mainlayout.h"

#include "ui/balloonhint.h"
#include "ui/cuttexttooltip.h"
#include "ui/emptylistfocus.h"
#include "ui/finddialog.h"
#include "ui/growingcolumn.h"
#include "ui/images.h"
#include "ui/listcolumns.h"
#include "ui/resultsmodel.h"
#include "ui/showncolumns.h"
#include "ui/sortmenu.h"
#include "widgets/screenfit.h"
#include "widgets/sharedaccesskeys.h"

#include <QAction>
#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

const char* const NoFolderText = "[None]";
const char* const StartText = "Start";
const char* const StopText = "STOP";
QString StatusPanelName(int Panel)
{
  return Panel == 0 ? QStringLiteral("Scan status") : Panel == 1 ? QStringLiteral("Items") : QStringLiteral("Archives not read");
}

const int ColumnWidths[TResultsModel::ColumnCount] = {300, 80, 80, 175, 140, 80, 110, 180, 120, 120, 160, 200, 260, 100, 220};
const int ClientWidth = 812;
const int ClientHeight = 441;

namespace {

constexpr int RowHeight = 41;

QWidget* NewRow(QWidget* parent, QHBoxLayout*& layout)
{
  auto* row = new QWidget(parent);
  row->setFixedHeight(RowHeight);
  layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 0, 8, 0);
  layout->setSpacing(8);
  return row;
}

void BuildControls(QMainWindow* Window, TResultsModel* Model, TAppFormControls& C)
{
  Window->setWindowIcon(Image("dravinel"));
  auto* central = new QWidget(Window);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QHBoxLayout* row = nullptr;

  // Folder row.
  QWidget* folderRow = NewRow(central, row);
  C.Label1 = new QLabel(QStringLiteral("Directory:"), folderRow);
  C.BitBtn1 = new QPushButton(Image("folder48"), QStringLiteral("Change..."), folderRow);
  C.LabelDirectory = new QLabel(QString::fromLatin1(NoFolderText), folderRow);
  C.LabelDirectory->setTextFormat(Qt::PlainText);
  C.LabelDirectory->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Screen readers read "Change..." labelled "Directory:", the folder as its description.
  C.Label1->setBuddy(C.BitBtn1);
  C.BitBtn1->setAccessibleDescription(C.LabelDirectory->text());
  row->addWidget(C.Label1);
  row->addWidget(C.BitBtn1);
  row->addWidget(C.LabelDirectory, 1);
  column->addWidget(folderRow);

  // Filter row.
  QWidget* filterRow = NewRow(central, row);
  C.Label2 = new QLabel(QStringLiteral("Filter:"), filterRow);
  C.EditFile = new QLineEdit(filterRow);
  // Files and folders dropped on the filter field choose the folder like a drop
  // anywhere else on the window; they never become filter text.
  C.EditFile->setAcceptDrops(false);
  C.CheckBoxFile = new QCheckBox(QStringLiteral("Case-Sensitive"), filterRow);
  // Screen readers name the field after its label.
  C.Label2->setBuddy(C.EditFile);
  C.EditFile->setAccessibleName(C.Label2->text());
  row->addWidget(C.Label2);
  row->addWidget(C.EditFile, 1);
  row->addWidget(C.CheckBoxFile);
  column->addWidget(filterRow);

  // Options row.
  QWidget* optionsRow = NewRow(central, row);
  C.CheckBox3 = new QCheckBox(QStringLiteral("Include Subfolders"), optionsRow);
  C.CheckBox1 = new QCheckBox(QStringLiteral("Calculate Filesize"), optionsRow);
  C.CheckBox4 = new QCheckBox(QStringLiteral("Show Icons"), optionsRow);
  for (QCheckBox* box : {C.CheckBox3, C.CheckBox1, C.CheckBox4}) {
    box->setChecked(true);
    row->addWidget(box);
    row->addSpacing(16);
  }
  row->addStretch(1);
  column->addWidget(optionsRow);

  // Command row.
  QWidget* commandRow = NewRow(central, row);
  C.Button1 = new QPushButton(Image("zoom"), QString::fromLatin1(StartText), commandRow);
  QIcon saveIcon = Image("save48");
  saveIcon.addFile(QStringLiteral(":/images/saveblack48"), QSize(), QIcon::Disabled);
  C.Button2 = new QPushButton(saveIcon, QStringLiteral("Export to File..."), commandRow);
  C.Button2->setEnabled(false);
  for (QPushButton* b : {C.BitBtn1, C.Button1, C.Button2}) {
    b->setIconSize(QSize(24, 24));
    b->setFixedHeight(RowHeight - 8);
    // Enter presses the button that has the keyboard focus, as Space does.
    b->setAutoDefault(true);
  }
  C.Button1->setMinimumWidth(120);
  C.Button2->setMinimumWidth(180);
  row->addWidget(C.Button1);
  row->addStretch(1);
  row->addWidget(C.Button2);
  column->addWidget(commandRow);

  // The results list.
  C.ListModel = Model;
  C.ListView1 = new QTableView(central);
  C.ShownColumns = new TShownColumns(C.ListModel, C.ListView1);
  C.ListView1->setModel(C.ShownColumns);
  C.ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
  C.ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
  C.ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The grid is drawn by the cells (see TCutTextToolTipDelegate).
  C.ListView1->setShowGrid(false);
  C.ListView1->setWordWrap(false);
  // Long paths are cut in the middle, so the file names stay in view; a cut
  // cell shows the whole text as its tooltip.
  C.ListView1->setTextElideMode(Qt::ElideMiddle);
  auto* cells = new TCutTextToolTipDelegate(C.ListView1);
  cells->SetDrawsGrid(true);
  C.ListView1->setItemDelegate(cells);
  C.ListView1->setIconSize(QSize(16, 16));
  C.ListView1->setSortingEnabled(false);
  C.ListView1->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  C.ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Tab and Shift+Tab leave the list for the other controls; the arrow keys
  // and Page Up/Down move in it.
  C.ListView1->setTabKeyNavigation(false);
  C.ListView1->setAccessibleName(QStringLiteral("Results"));
  MarkFocusWhenEmpty(C.ListView1);
  // Rows dragged out hand over their files, copied unless the target asks to
  // move them; the list takes no drops itself.
  C.ListView1->setDragEnabled(true);
  C.ListView1->setDragDropMode(QAbstractItemView::DragOnly);
  C.ListView1->setDefaultDropAction(Qt::CopyAction);
  C.ListView1->verticalHeader()->hide();
  C.ListView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = C.ListView1->horizontalHeader();
  header->setSectionsMovable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  // The column the list was last sorted by carries the style's sort mark.
  header->setSortIndicatorShown(false);
  header->setSectionResizeMode(QHeaderView::Interactive);
  for (int c = 0; c < TResultsModel::ColumnCount; ++c) header->resizeSection(c, ColumnWidths[c]);
  column->addWidget(C.ListView1, 1);
  Window->setCentralWidget(central);

  // The reading order of the window.
  QWidget* const order[] = {C.BitBtn1, C.EditFile, C.CheckBoxFile, C.CheckBox3, C.CheckBox1, C.CheckBox4, C.Button1,
                            C.Button2, C.ListView1};
  for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

  // Status bar: the state panel, the item count and, after a scan inside
  // archives, the archives it could not read.
  C.StatusBar1 = new QStatusBar(Window);
  C.StatusBar1->setSizeGripEnabled(false);
  C.StatusPanel0 = new QLabel(C.StatusBar1);
  C.StatusPanel1 = new QLabel(C.StatusBar1);
  C.StatusPanel2 = new QLabel(C.StatusBar1);
  C.StatusPanel0->setFixedWidth(300);
  C.StatusPanel1->setMinimumWidth(50);
  for (QLabel* panel : {C.StatusPanel0, C.StatusPanel1, C.StatusPanel2}) {
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  // Named for screen readers while they are still empty.
  C.StatusPanel0->setAccessibleName(StatusPanelName(0));
  C.StatusPanel1->setAccessibleName(StatusPanelName(1));
  C.StatusPanel2->setAccessibleName(StatusPanelName(2));
  C.StatusBar1->addWidget(C.StatusPanel0);
  C.StatusBar1->addWidget(C.StatusPanel1, 1);
  C.StatusBar1->addWidget(C.StatusPanel2);
  C.StatusPanel2->hide();
  Window->setStatusBar(C.StatusBar1);

  C.BalloonHint1 = new TBalloonHint(Window);
  C.BalloonHint1->SetContent(
      QStringLiteral("Wildcards can be used if Case-Sensitive is disabled"),
      Image("hint64").pixmap(64, 64),
      QStringLiteral("Wildcards are asterisks (*) or question marks (?).") + u'\n' +
          QStringLiteral("An asterisk matches any number of characters. A question mark matches a single arbitrary character."));
  C.BalloonHint1->hide();
  // The hint that the pointer shows, for screen readers.
  C.CheckBoxFile->setAccessibleDescription(C.BalloonHint1->Title() + u'\n' + C.BalloonHint1->Description());

  C.FindDialog1 = new TFindDialog(Window);
}

void BuildMenus(QMainWindow* Window, TAppFormControls& C)
{
  auto action = [](QMenu* menu, const char* text, const char* icon = nullptr, const QKeySequence& key = {}) {
    QAction* a = menu->addAction(QString::fromLatin1(text));
    if (icon) a->setIcon(Image(icon));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };

  C.MainMenu1 = new QMenuBar(Window);
  Window->setMenuBar(C.MainMenu1);
  // "Select" and "Settings" share their access key: it moves between them.
  new TSharedAccessKeys(C.MainMenu1);

  C.File1 = C.MainMenu1->addMenu(QStringLiteral("&File"));
  C.ExporttoFile1 = action(C.File1, "Export to File...");
  C.File1->addSeparator();
  C.Exit1 = action(C.File1, "E&xit", "exit");
  // The menu shows the first; Ctrl+Q is the desktop's usual key for quitting.
  C.Exit1->setShortcuts({QKeySequence(Qt::ALT | Qt::Key_F4), QKeySequence(Qt::CTRL | Qt::Key_Q)});
  C.File1->setDefaultAction(C.Exit1);

  C.Select1 = C.MainMenu1->addMenu(QStringLiteral("&Select"));
  C.SelectAll1 = action(C.Select1, "Select All");
  C.SelectNone1 = action(C.Select1, "Select None");
  C.InvertSelection1 = action(C.Select1, "Invert Selection", "reverse");
  C.Select1->addSeparator();
  C.Find1 = action(C.Select1, "Find...", nullptr, QKeySequence(Qt::CTRL | Qt::Key_F));

  // The list's columns; the details columns start hidden.
  C.View1 = C.MainMenu1->addMenu(QStringLiteral("&View"));
  C.ListColumns = new TListColumns(C.ListView1, C.ShownColumns, C.View1);
  C.View1->addSeparator();
  C.SortMenu = new TSortMenu(C.ListView1, C.ShownColumns, C.View1);
  C.View1->addSeparator();
  C.LookInsideArchives1 = action(C.View1, "Look Inside Archives");
  C.LookInsideArchives1->setCheckable(true);

  C.Settings1 = C.MainMenu1->addMenu(QStringLiteral("&Settings"));
  C.TrustFile1 = action(C.Settings1, "Trust File for Signatures...");
  C.ResettoDefaults1 = action(C.Settings1, "Reset to Defaults...");

  C.Help1 = C.MainMenu1->addMenu(QStringLiteral("&Help"));
  C.Help2 = action(C.Help1, "Online Help", "help", QKeySequence(Qt::Key_F1));
  C.Help1->addSeparator();
  C.UpdateNotifications1 = action(C.Help1, "Update Notifications");
  C.UpdateNotifications1->setCheckable(true);
  C.UpdateNotifications1->setChecked(true);
  C.UpdateNotifications1->setEnabled(false);
  C.Help1->addSeparator();
  C.SendFeedback1 = action(C.Help1, "Send &Feedback...", "feedback");
  C.About1 = action(C.Help1, "&About...", "about");

  // Shortcuts of the main menu work anywhere in the window.
  for (QAction* a : {C.Exit1, C.Find1, C.Help2}) a->setShortcutContext(Qt::WindowShortcut);

  C.PopupMenu1 = new QMenu(Window);
  C.Open1 = action(C.PopupMenu1, "Open");
  C.PopupMenu1->setDefaultAction(C.Open1);
  C.Rename1 = action(C.PopupMenu1, "Rename", nullptr, QKeySequence(Qt::Key_F2));
  C.ShowinExplorer1 = action(C.PopupMenu1, "Show in Explorer");
  C.PopupMenu1->addSeparator();
  C.CopyFilestoClipboard1 = action(C.PopupMenu1, "Copy Files to Clipboard");
  C.FileNames1 = C.PopupMenu1->addMenu(QStringLiteral("File Names"));
  C.CopytoClipboard1 = action(C.FileNames1, "Copy to Clipboard");
  C.CopytoClipboardIncludePaths1 = action(C.FileNames1, "Copy to Clipboard (Include Paths)");
  C.PopupMenu1->addSeparator();
  C.SelectAll2 = action(C.PopupMenu1, "Select All");
  C.SelectNone2 = action(C.PopupMenu1, "Select None");
  C.InvertSelection2 = action(C.PopupMenu1, "Invert Selection");
  C.PopupMenu1->addSeparator();
  C.RemovefromList1 = action(C.PopupMenu1, "Remove from List");
  C.SendtoRecycleBin1 = action(C.PopupMenu1, "Send to Recycle Bin");
  C.PermanentlyDelete1 = action(C.PopupMenu1, "Permanently Delete");

  // F2 renames only while the list has the keyboard focus.
  C.Rename1->setShortcutContext(Qt::WidgetShortcut);
  C.ListView1->addAction(C.Rename1);
}

void ApplyFonts(QMainWindow* Window, TAppFormControls& C)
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
  Window->setFont(base);
  for (QWidget* w : std::initializer_list<QWidget*>{C.Label1, C.Label2, C.EditFile}) w->setFont(sized(19));
  C.LabelDirectory->setFont(sized(13));
  for (QWidget* w : std::initializer_list<QWidget*>{C.BitBtn1, C.Button1, C.Button2, C.CheckBoxFile, C.CheckBox1, C.CheckBox3, C.CheckBox4, C.ListView1})
    w->setFont(sized(16));
  // Uniform rows sized to the list's font.
  C.ListView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(C.ListView1->font()).height() + 6);
}

}  // namespace

void BuildAppFormControls(QMainWindow* Window, TResultsModel* Model, TAppFormControls& C)
{
  BuildControls(Window, Model, C);
  BuildMenus(Window, C);
  ApplyFonts(Window, C);
}

void PlaceAppForm(QMainWindow* Window, TAppFormControls& C)
{
  TShownColumns* shown = C.ShownColumns;
  auto* filenameColumn =
      new TGrowingColumn(C.ListView1, [shown] { return shown->FromSource(0); }, ColumnWidths[0], ClientWidth);
  QObject::connect(C.ListColumns, &TListColumns::Rearranged, filenameColumn, &TGrowingColumn::Fit);
  Window->setMinimumSize(Window->minimumSizeHint());
  Window->resize(FittedSize(Window, QSize(ClientWidth, ClientHeight + C.MainMenu1->sizeHint().height())));
  CentreOnScreen(Window);
  filenameColumn->Fit();
}

void ShowFolder(TAppFormControls& C, const QString& Folder)
{
  C.LabelDirectory->setText(Folder);
  C.BitBtn1->setAccessibleDescription(Folder);
}
