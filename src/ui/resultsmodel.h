#pragma once
// The results list's model. It owns every change to the result store while a
// window shows it: each operation below changes the store and tells the views
// through the model's protocol around the change. Rows are built from the
// store when a view asks; icons are fetched lazily. The PE details a scan
// read are kept here, one table entry per distinct value, and each record
// names its entry.

#include "classify/pedetails.h"
#include "common/formatsettings.h"
#include "modulefacts/modulefacts.h"
#include "ui/iconfetch.h"
#include "common/filerecords.h"
#include "signature/signaturestatus.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

struct TRecordFacts;
class TTrustAnchors;

class TResultsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  // The five columns of every list ("Filename" to "Size (bytes)"), then the
  // details columns "Machine", "Subsystem" and ".NET", then the version and
  // hash columns "File Version", "Product Version", "Company", "Description"
  // and "SHA-256", then the signature columns "Signature" and "Signer".
  static constexpr int ColumnCount = 15;
  static constexpr int FirstDetailsColumn = 5;
  static constexpr int DetailsColumnEnd = 8;
  static bool IsDetailsColumn(int Column) { return Column >= FirstDetailsColumn && Column < DetailsColumnEnd; }
  static constexpr int FirstFactsColumn = 8;
  static constexpr int FactsColumnEnd = 13;
  static bool IsFactsColumn(int Column) { return Column >= FirstFactsColumn && Column < FactsColumnEnd; }
  // What a facts column needs read (TModuleFactsWanted: mfVersion or mfSha256).
  static unsigned FactsOf(int Column) { return Column == FactsColumnEnd - 1 ? unsigned(mfSha256) : unsigned(mfVersion); }
  static constexpr int FirstSignatureColumn = 13;
  static bool IsSignatureColumn(int Column) { return Column >= FirstSignatureColumn && Column < ColumnCount; }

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
  // when that record still has the identity and no details read; the others
  // are left alone. The details columns of the rows given are redrawn.
  struct TReadDetails {
    qsizetype Row;
    TRecordKey Key;
    TPeDetails Details;
  };
  void SetDetails(const std::vector<TReadDetails>& Read);
  // The text of a details column for Record; empty when it has none.
  QString DetailsText(const TMyRecord& Record, int Column) const;
  // Versions and hashes, read on a worker while their columns are shown
  // (ui/factsfill.h), kept by the record's identity. The facts of Wanted a
  // record still lacks (none when all were read).
  unsigned FactsMissing(const TMyRecord& Record, unsigned Wanted) const;
  // Facts read for the record at Row, when it still has the identity; the
  // facts columns of the rows given are redrawn.
  struct TReadFacts {
    qsizetype Row;
    TRecordKey Key;
    unsigned Read;  // which facts were read
    TModuleFacts Facts;
  };
  void SetFacts(std::vector<TReadFacts>& Read);
  // The text of a facts column for Record; empty when not read or not known.
  QString FactsText(const TMyRecord& Record, int Column) const;

  // Signatures: kept by identity beside the store, for PE images only, each
  // judged against the trust anchors below (none: never "trusted").
  // Signature of Record; null when it was not read.
  const TSignatureInfo* Signature(const TMyRecord& Record) const;
  // The text of a signature column for Record; empty when it has none.
  QString SignatureText(const TMyRecord& Record, int Column) const;
  // Whether Record is a PE image whose signature is still to be read.
  bool SignatureWanted(const TMyRecord& Record) const;
  // Signatures read after the scan, as SetDetails takes details.
  struct TReadSignature {
    qsizetype Row;
    TRecordKey Key;
    TSignatureInfo Info;
  };
  void SetSignatures(std::vector<TReadSignature>& Read);
  // The anchors signatures are judged against; changing them forgets every
  // signature read (SignaturesForgotten).
  const std::shared_ptr<const TTrustAnchors>& SignatureTrust() const { return FSignatureTrust; }
  void SetSignatureTrust(std::shared_ptr<const TTrustAnchors> Trust);

  // Empties the store and the list.
  void Clear();
  // Removes the records of flagged rows in one pass (rows past the end of
  // Flags stay); the others keep their order. False when nothing was flagged.
  bool RemoveFlaggedRows(const std::vector<bool>& Flags);
  // Removes every record whose full path is FullName. False when there was none.
  bool RemoveRecordsByFullName(const QString& FullName);
  // Reorders the store by a column's key (see SortRecords). A details column
  // sorts by its text in code-unit order, empty texts last when ascending,
  // and keeps the order of equal texts. Selections and the current row go
  // with their records. Throws like SortRecords, with the store unchanged.
  void SortBy(int Column, bool Descending);
  // Gives the record of Row a new full path and name (nothing else changes).
  void RenameRecord(qsizetype Row, const QString& NewFullName, const QString& NewName);

  // The number of rows: the store's length.
  qsizetype Count() const { return qsizetype(FStore.size()); }
  // Whether rows inside archives were appended since the list was last emptied.
  bool HasMembers() const { return FHasMembers; }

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

signals:
  // The signatures read were forgotten (the trust anchors changed).
  void SignaturesForgotten();

private:
  QIcon RowIcon(qsizetype Row, TMyRecord& Record) const;
  QIcon FetchedIcon(qsizetype Row, TMyRecord& Record) const;
  // The entry of Details in the details table (added when new); NoDetails for empty details.
  std::uint32_t DetailsEntry(const TPeDetails& Details);
  void SortByDetails(int Column, bool Descending, std::vector<std::uint32_t>& Moved);
  void SortByFacts(int Column, bool Descending, std::vector<std::uint32_t>& Moved);
  void SortBySignature(int Column, bool Descending, std::vector<std::uint32_t>& Moved);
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
  // What was read about a record after its scan or beside it, by the
  // record's identity: versions and hashes (and which of them were read),
  // and the signature (Status None: not read).
  struct TReadEntry {
    unsigned FactsRead = 0;
    TModuleFacts Facts;
    TSignatureInfo Signature;
  };
  QHash<TRecordKey, TReadEntry> FRead;
  const TReadEntry* ReadEntry(const TMyRecord& Record) const;
  // Whether a row still shows the record of Key.
  bool RowHolds(qsizetype Row, const TRecordKey& Key) const;
  // The anchors the signatures were judged against.
  std::shared_ptr<const TTrustAnchors> FSignatureTrust;
  bool FHasMembers = false;
  // Row icons of the members of archives, by kind text (an entry of FRowIcons).
  mutable QHash<QString, int> FMemberIcons;
};
