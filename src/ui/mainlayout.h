#pragma once
// The main window's controls and menus, and the code that builds them. The
// window (TAppForm) owns the widgets; this struct names them with their
// designer names.

#include <QString>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;
class TBalloonHint;
class TFindDialog;
class TListColumns;
class TShownColumns;
class TSortMenu;
class TResultsModel;

struct TAppFormControls {
  // Folder row.
  QLabel* Label1 = nullptr;          // "Directory:"
  QPushButton* BitBtn1 = nullptr;    // "Change..."
  QLabel* LabelDirectory = nullptr;  // the chosen folder, "[None]" while none is known
  // Filter row.
  QLabel* Label2 = nullptr;  // "Filter:"
  QLineEdit* EditFile = nullptr;
  QCheckBox* CheckBoxFile = nullptr;  // "Case-Sensitive"
  // Options row.
  QCheckBox* CheckBox3 = nullptr;  // "Include Subfolders"
  QCheckBox* CheckBox1 = nullptr;  // "Calculate Filesize"
  QCheckBox* CheckBox4 = nullptr;  // "Show Icons"
  // Command row.
  QPushButton* Button1 = nullptr;  // "Start" / "STOP"
  QPushButton* Button2 = nullptr;  // "Export to File..."
  // The results list and its model. The list shows the model's shown columns
  // (ShownColumns): its header sections and the column numbers of its indexes
  // count those; every change of the rows goes through ListModel.
  QTableView* ListView1 = nullptr;
  TResultsModel* ListModel = nullptr;
  TShownColumns* ShownColumns = nullptr;
  // Which of its columns are shown (the header's pop-up menu and the View menu).
  TListColumns* ListColumns = nullptr;
  // "Sort By" in the View menu: header clicks from the keyboard.
  TSortMenu* SortMenu = nullptr;
  // Status bar with its two panels.
  QStatusBar* StatusBar1 = nullptr;
  QLabel* StatusPanel0 = nullptr;  // scan state
  QLabel* StatusPanel1 = nullptr;  // item count
  QLabel* StatusPanel2 = nullptr;  // archives not read completely; shown only when there are some
  // Hint shown at "Case-Sensitive".
  TBalloonHint* BalloonHint1 = nullptr;
  // The modeless find dialog, kept for the window's lifetime.
  TFindDialog* FindDialog1 = nullptr;

  // Main menu.
  QMenuBar* MainMenu1 = nullptr;
  QMenu* File1 = nullptr;
  QAction* ExporttoFile1 = nullptr;
  QAction* Exit1 = nullptr;
  QMenu* Select1 = nullptr;
  QAction* SelectAll1 = nullptr;
  QAction* SelectNone1 = nullptr;
  QAction* InvertSelection1 = nullptr;
  QAction* Find1 = nullptr;
  QMenu* View1 = nullptr;  // the check list of the list's columns
  QAction* LookInsideArchives1 = nullptr;  // scans list the members of archives too
  QMenu* Settings1 = nullptr;
  QAction* TrustFile1 = nullptr;  // the certificates the signature columns trust
  QAction* ResettoDefaults1 = nullptr;
  QMenu* Help1 = nullptr;
  QAction* Help2 = nullptr;  // "Online Help"
  QAction* UpdateNotifications1 = nullptr;
  QAction* SendFeedback1 = nullptr;
  QAction* About1 = nullptr;
  // Context menu of the results list.
  QMenu* PopupMenu1 = nullptr;
  QAction* Open1 = nullptr;
  QAction* Rename1 = nullptr;
  QAction* ShowinExplorer1 = nullptr;
  QAction* CopyFilestoClipboard1 = nullptr;
  QMenu* FileNames1 = nullptr;
  QAction* CopytoClipboard1 = nullptr;
  QAction* CopytoClipboardIncludePaths1 = nullptr;
  QAction* SelectAll2 = nullptr;
  QAction* SelectNone2 = nullptr;
  QAction* InvertSelection2 = nullptr;
  QAction* RemovefromList1 = nullptr;
  QAction* SendtoRecycleBin1 = nullptr;
  QAction* PermanentlyDelete1 = nullptr;
};

// Texts the window compares against.
extern const char* const NoFolderText;  // "[None]"
extern const char* const StartText;     // "Start"
extern const char* const StopText;      // "STOP"

// The screen-reader name of an empty status-bar field (0: the scan state, 1: the item count,
// 2: the archives not read).
QString StatusPanelName(int Panel);

// The list's column widths, and the window's client area below the menu bar,
// at which those widths hold.
extern const int ColumnWidths[];  // one per column of the results model
extern const int ClientWidth;
extern const int ClientHeight;

// Builds the controls, the menus and the fonts of Window into C. The results
// list shows Model. Nothing is connected.
void BuildAppFormControls(QMainWindow* Window, TResultsModel* Model, TAppFormControls& C);

// Sizes Window to its client area (shrunk to a smaller screen, never below
// what the controls need) and centres it. The Filename column takes the width
// the window has beyond its own, wherever it is shown.
void PlaceAppForm(QMainWindow* Window, TAppFormControls& C);

// Shows Folder as the chosen folder, and gives it to screen readers as the
// description of "Change...", whose label reads "Directory:".
void ShowFolder(TAppFormControls& C, const QString& Folder);
