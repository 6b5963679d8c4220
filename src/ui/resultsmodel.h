#pragma once
// The results list's model. It owns every change to the result store while a
// window shows it: each operation below changes the store and tells the views
// through the model's protocol around the change. Rows are built from the
// store when a view asks; icons are fetched lazily. The PE details a scan
// read are kept here, one table entry per distinct value, and each record
// names its entry.

#include "classify/pedetails.h"
#include "common/formatsettings.h"
#include "ui/iconfetch.h"
#include "scan/filerecords.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <tuple>
#include <vector>

struct TRecordFacts;

class TResultsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // The five columns of every list ("Filename" to "Size (bytes)"), then the
  // details columns "Machine", "Subsystem" and ".NET".
  static constexpr int ColumnCount = 8;
  static constexpr int FirstDetailsColumn = 5;
  static bool IsDetailsColumn(int Column) { return Column >= FirstDetailsColumn && Column < ColumnCount; }

  // Store: the records the list shows; Format: the locale its sizes are
  // written and its date texts read with. Both outlive the model.
  TResultsModel(TFileRecords& Store, const TFormatSettings& Format, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  // Dragging rows out hands over their files (text/uri-list, see
  // platform/filedrag.h), to be copied, or moved when the target asks for it.
  // The model never removes rows for a drag.
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDragActions() const override;

  // The records, read-only. Every change goes through the operations below.
  const TFileRecords& Store() const { return FStore; }

  // Appends a batch of records (moved out of Batch) as new rows at the end.
  // Facts, when the scan collected them, are the batch's facts in its order;
  // the details among them are kept with their records.
  void AppendBatch(std::vector<TMyRecord>& Batch, const std::vector<TRecordFacts>* Facts = nullptr);
  // The details the scan read for Record; null when none were read or the
  // file has none.
  const TPeDetails* Details(const TMyRecord& Record) const;
  // Whether Record's details were read (by the scan or by SetDetails), even
  // when the file had none.
  static bool DetailsRead(const TMyRecord& Record) { return Record.FDetails != 0; }
  // Details read after the scan: each is given to the record at its row
  // when that record still has the path and no details read; the others are
  // left alone. The details columns of the rows given are redrawn.
  struct TReadDetails {
    qsizetype Row;
    QString Path;
    TPeDetails Details;
  };
  void SetDetails(const std::vector<TReadDetails>& Read);
  // The text of a details column for Record; empty when it has none.
  QString DetailsText(const TMyRecord& Record, int Column) const;
  // Empties the store and the list.
  void Clear();
  // Removes the records of flagged rows in one pass (rows past the end of
  // Flags stay); the others keep their order. False when nothing was flagged.
  bool RemoveFlaggedRows(const std::vector<bool>& Flags);
  // Removes every record whose full path is FullName. False when there was none.
  bool RemoveRecordsByFullName(const QString& FullName);
  // Reorders the store by a column's key (see SortRecords). A details column
  // sorts by its text in code-unit order, empty texts last when ascending,
  // and keeps the order of equal texts. Selections and the current row stay
  // on their row positions. Throws like SortRecords, with the store unchanged.
  void SortBy(int Column, bool Descending);
  // Gives the record of Row a new full path and name (nothing else changes).
  void RenameRecord(qsizetype Row, const QString& NewFullName, const QString& NewName);

  // The number of rows: the store's length.
  qsizetype Count() const { return qsizetype(FStore.size()); }

  // The column-0 text of a record and whether rows show their own icons.
  void SetColumn0(std::function<QString(qsizetype Row)> Fn) { FColumn0 = std::move(Fn); }
  void SetShowIcons(std::function<bool()> Fn) { FShowIcons = std::move(Fn); }
  // Where a record's icon comes from (the desktop's icon by default).
  void SetIconSource(std::function<QIcon(const QString& Path)> Fn) { FIconSource = std::move(Fn); }
  // Icons that come later, in place of the source above: a drawn row without
  // an icon shows stock entry 0 and Request is asked for its record's icon,
  // once while a read of its path is in flight; Request gives back the tickets
  // it dropped, to be asked again when their rows are drawn. Cancel drops the
  // reads in flight when the row-icon list is reset.
  void SetIconFetch(std::function<std::vector<TIconTicket>(TIconTicket)> Request, std::function<void()> Cancel);
  // The answers to Request, on the window thread. Answers of an earlier
  // generation (before the list was reset) are ignored; a null icon leaves the
  // record to be asked for again the next time its row is drawn.
  void IconsFetched(const std::vector<std::pair<TIconTicket, QIcon>>& Icons);
  // Reads asked for and not answered yet.
  qsizetype IconsInFlight() const { return FInFlight.size(); }

  // The two stock pictures (ImageList16) and the row-icon list (ImageList16Temp).
  const QList<QIcon>& ImageList16() const { return FStock; }
  const QList<QIcon>& ImageList16Temp() const { return FRowIcons; }
  // Resets the row-icon list to copies of stock entries 0 and 1.
  void ImageListSifirla();

  // The size cell: "-" for -1, else the number grouped by the locale.
  QString SizeText(qint64 Size) const;

private:
  QIcon RowIcon(qsizetype Row, TMyRecord& Record) const;
  QIcon FetchedIcon(qsizetype Row, TMyRecord& Record) const;
  // The entry of Details in the details table (added when new); NoDetails for empty details.
  std::uint32_t DetailsEntry(const TPeDetails& Details);
  void SortByDetails(int Column, bool Descending);
  // Runs Change inside a model reset when it removes records.
  template <typename Fn>
  bool RemoveWithReset(Fn Change);

  TFileRecords& FStore;
  const TFormatSettings& FFormat;
  QList<QIcon> FStock;
  mutable QList<QIcon> FRowIcons;
  std::function<QString(qsizetype)> FColumn0;
  std::function<bool()> FShowIcons;
  std::function<QIcon(const QString&)> FIconSource;
  std::function<std::vector<TIconTicket>(TIconTicket)> FIconRequest;
  std::function<void()> FIconCancel;
  quint64 FIconGeneration = 0;
  // The paths of reads in flight, and whether more rows than the one that
  // asked wait for each.
  mutable QHash<QString, bool> FInFlight;
  // Icons for records other than the one at the row that asked (it left its
  // row in a sort, or more rows wait for the same path), by path.
  mutable QHash<QString, int> FArrived;
  // The distinct details of the records: entry k of a record is
  // FDetailsTable[k - 1]; entry 0 means not read, NoDetails read and empty.
  static constexpr std::uint32_t NoDetails = std::numeric_limits<std::uint32_t>::max();
  std::vector<TPeDetails> FDetailsTable;
  std::map<decltype(TPeDetails().Key()), std::uint32_t> FDetailsEntries;
};
