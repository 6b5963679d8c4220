#pragma once
// The main window: its handlers, each handing the work to the unit that owns
// the concern (settings, scan control, the results model, the row commands).
// The controls are built by mainlayout.cpp.

#include "ui/controlchanges.h"
#include "ui/mainlayout.h"
#include "ui/rowicons.h"

#include <QMainWindow>
#include <QUrl>

#include <functional>

struct TAppContext;
class TColumnFills;
class TUpdateController;
class TFileSearcher;
class TRowCommands;
class TScanControl;

class TAppForm : public QMainWindow, protected TAppFormControls {
  Q_OBJECT
public:
  // Ctx: the program's context, which outlives the window.
  explicit TAppForm(TAppContext& Ctx, QWidget* parent = nullptr);
  ~TAppForm() override;

  // How "Reset to Defaults..." starts the program again (tests replace it).
  std::function<void()> RestartApplication;
  // How a web address is handed to the desktop (tests replace it).
  std::function<bool(const QUrl&)> ShellOpen;
  // The folder the user guide is looked for from (the executable's folder unless set).
  QString ProgramFolder;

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
  // The user showed or hid a column of the list.
  void ListColumnsChange();
  void ResettoDefaults1Click();
  // Settings > Trust File for Signatures...: the anchors of the signature columns.
  void TrustFile1Click();
  // View > Look Inside Archives: the next scans list the members of archives too.
  void LookInsideArchives1Click();

  // Scan control.
  void Button1Click();
  void BitBtn1Click();
  void EditFileKeyDown(int Key);
  void WMDropFiles(const QStringList& Paths);
  void IslemBitti();
  bool ScanRunning() const;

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

  // Row commands of the context menu.
  void Open1Click();
  void OpenwithExplorer1Click();
  void Rename1Click();
  void Copytoclipboard1Click();
  void CopytoClipboard2Click();
  void CopytoClipboardIncludePaths1Click();
  void SendtoRecycleBin1Click();
  void DeleteFile1Click();
  void DeletefromList1Click();

  // Menu commands, buttons and keys of the list.
  void Exit1Click();
  void Help2Click();
  void Button2Click();
  void ExporttoFile1Click();
  void UpdateNotifications1Click();
  void SendFeedback1Click();
  void About1Click();
  void ListView1DblClick();
  void ListView1KeyDown(int Key);
  // The list's context menu at the current row (the Menu key, Shift+F10).
  void ShowListMenu();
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
  void ConnectHandlers();
  void SortByColumn(int Column);
  // Puts the header's sort mark where the sort state says.
  void MarkSortedColumn();
  void ChangeSelectionWithoutIcons(const std::function<void()>& Change);

  // Sort state: the column the store was last sorted by (a column of
  // ListModel) and its direction, and whether the rows are in that order.
  int SortedColumn = 0;
  bool Descending = false;
  bool ListSorted = false;

  TAppContext& Ctx;
  TControlChanges FChanges;
  TScanControl* FScan = nullptr;
  TRowCommands* FRows = nullptr;
  TColumnFills* FFills = nullptr;  // what the list reads while its columns are shown
  TUpdateController* FUpdates = nullptr;
  TRowIcons FRowIcons;  // the rows' own icons, shared between rows

  // Tests reach the controls and the sort state through this seam (tests/ui/appformaccess.h).
  friend struct TAppFormTestAccess;
};
