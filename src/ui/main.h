#pragma once
// The main window: start-up and settings, the results list, scan control and menus.

#include "scan/filesearcher.h"
#include "ui/globals.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QTableView;
class TAppForm;
class TBalloonHint;
class TFindDialog;
class TResultsModel;

// The window-thread side of a scan: forwards the scan's hand-overs to the window.
class TWindowScanSink : public TScanSink {
  Q_OBJECT
public:
  explicit TWindowScanSink(TAppForm* Form);

  void ScanInterrupted(const QString& ElapsedStr) override;
  void IslemBitti() override;
  void ScanBeep() override;
  void MyThreadTerminate(TFileSearcher* Thread) override;

private:
  TAppForm* FForm;
};

class TAppForm : public QMainWindow {
  Q_OBJECT
public:
  explicit TAppForm(QWidget* parent = nullptr);
  ~TAppForm() override;

  // Folder row.
  QLabel* Label1;          // "Directory:"
  QPushButton* BitBtn1;    // "Change..."
  QLabel* LabelDirectory;  // the chosen folder, "[None]" while none is known
  // Filter row.
  QLabel* Label2;  // "Filter:"
  QLineEdit* EditFile;
  QCheckBox* CheckBoxFile;  // "Case-Sensitive"
  // Options row.
  QCheckBox* CheckBox3;  // "Include Subfolders"
  QCheckBox* CheckBox1;  // "Calculate Filesize"
  QCheckBox* CheckBox4;  // "Show Icons"
  // Command row.
  QPushButton* Button1;  // "Start" / "STOP"
  QPushButton* Button2;  // "Export to File..."
  // The results list and its model.
  QTableView* ListView1;
  TResultsModel* ListModel;
  // Status bar with its two panels.
  QStatusBar* StatusBar1;
  QLabel* StatusPanel0;  // scan state
  QLabel* StatusPanel1;  // item count
  // Hint shown at "Case-Sensitive".
  TBalloonHint* BalloonHint1;
  // The modeless find dialog, kept for the window's lifetime.
  TFindDialog* FindDialog1;

  // Main menu.
  QMenuBar* MainMenu1;
  QMenu* File1;
  QAction* ExporttoFile1;
  QAction* Exit1;
  QMenu* Select1;
  QAction* SelectAll1;
  QAction* SelectNone1;
  QAction* InvertSelection1;
  QAction* Find1;
  QMenu* Settings1;
  QAction* ResettoDefaults1;
  QMenu* Help1;
  QAction* Help2;  // "Online Help"
  QAction* UpdateNotifications1;
  QAction* SendFeedback1;
  QAction* About1;
  // Context menu of the results list.
  QMenu* PopupMenu1;
  QAction* Open1;
  QAction* Rename1;
  QAction* ShowinExplorer1;
  QAction* CopyFilestoClipboard1;
  QMenu* FileNames1;
  QAction* CopytoClipboard1;
  QAction* CopytoClipboardIncludePaths1;
  QAction* SelectAll2;
  QAction* SelectNone2;
  QAction* InvertSelection2;
  QAction* RemovefromList1;
  QAction* SendtoRecycleBin1;
  QAction* PermanentlyDelete1;

  // Sort state: the column the store was last sorted by and its direction.
  int SortedColumn = 0;
  bool Descending = false;

  // How "Reset to Defaults..." starts the program again (tests replace it).
  std::function<void()> RestartApplication;
  // How a web address is handed to the desktop (tests replace it).
  std::function<bool(const QUrl&)> ShellOpen;

  // Start-up and settings.
  void FormCreate();
  void EditFileChange();
  void CheckBox1Click();
  void CheckBox3Click();
  void CheckBox4Click();
  void CheckBoxFileClick();
  void CheckBoxFileMouseEnter();
  void CheckBoxFileMouseLeave();
  void AddMyFolder(QString Str);
  void ResettoDefaults1Click();

  // Scan control.
  void Button1Click();
  void BitBtn1Click();
  void EditFileKeyDown(int Key);
  void WMDropFiles(const QStringList& Paths);
  void IslemBitti();
  void MyThreadTerminate(TFileSearcher* Thread);
  bool ScanRunning() const { return FSearcher != nullptr; }

  // Results list.
  QString Sutun1NeOlacak(qsizetype Row) const;
  void KacItemVarGuncelle();
  void ImageListSifirla();

  // Sorting by column.
  void ListView1ColumnClick(int Column);
  void Column1Sort();
  void Column2Sort();
  void Column3Sort();
  void Column4Sort();
  void Column5Sort();

  // Selection and find.
  void SelectAll1Click();
  void Selectnone1Click();
  void InvertSelection1Click();
  void SelectAll2Click() { SelectAll1Click(); }
  void SelectNone2Click() { Selectnone1Click(); }
  void InvertSelection2Click() { InvertSelection1Click(); }
  void Find1Click();
  void FindDialog1Find();

  // Menu commands, buttons and keys of the list.
  void Exit1Click();
  void Help2Click();
  void Button2Click();
  void ExporttoFile1Click();
  void ListView1DblClick();
  void ListView1KeyDown(int Key);
  void DeletefromList1Click();
  // The online-help address for a product name.
  static QUrl HelpAddress(const QString& ProductName);

  void SetStatusText(int Panel, const QString& Text);
  QString StatusText(int Panel) const;

signals:
  // The scan thread has ended (after its error report, if it failed).
  void ScanEnded();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;

private:
  void CreateControls();
  void CreateMenus();
  void ApplyFonts();
  void ConnectHandlers();
  void WriteSetting(const QString& Key, const QString& Value);
  void SetOptionsEnabled(bool Enabled);
  void ReturnToIdle();
  void StartScan();
  void AbandonScan();
  void SetBusyCursor(bool Busy);
  void SortByColumn(int Column);
  void ChangeSelectionWithoutIcons(const std::function<void()>& Change);
  void RefreshList();

  TWindowScanSink* FSink;
  TFileSearcher* FSearcher = nullptr;
  bool FBusyCursor = false;
  // The current scan's walk has shown the interrupt text.
  bool FInterruptShown = false;

  friend class TWindowScanSink;
};
