/*
 * Serves the scan's record store to Qt views as a flat table and turns each change of the store
 * into the matching model signals. AppendBatch moves records in, and data() then builds texts and
 * icons from them as cells are drawn. Answers read later come back through SetDetails, SetFacts,
 * SetSignatures and IconsFetched, which check that a row still holds the record they were read
 * for. Details are reached by a number inside the record, while facts and signatures sit in FRead
 * under the record's identity, so they survive sorting. The details, facts and signature sorts
 * turn texts into ranks before the store is reordered.
 */
#include "ui/resultsmodel.h"

#include "platform/desktop.h"
#include "platform/filedrag.h"
#include "scan/filesearcher.h"
#include "scan/recordsort.h"
#include "ui/images.h"

#include <QMimeData>

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace {

TPeDetail DetailOf(int Column)
{
  // The values of TPeDetail have to run in the order of the details columns: column 5 becomes
  // value 0, column 7 value 2.
  return static_cast<TPeDetail>(Column - TResultsModel::FirstDetailsColumn);
}

// The file type whose icon a member of an archive shows, from its kind text.
QString MemberTypeName(const QString& Kind)
{
  if (Kind.startsWith(u"DLL")) return QStringLiteral("application/x-sharedlib");
  if (Kind.isEmpty()) return QStringLiteral("application/octet-stream");
  return QStringLiteral("application/x-ms-dos-executable");
}

}  // namespace

TResultsModel::TResultsModel(TFileRecords& Store, const TFormatSettings& Format, QObject* parent)
    : QAbstractTableModel(parent), FStore(Store), FFormat(Format), FIconSource(&platform::FileIcon)
{
  // The stock pictures have to be loaded first, because ImageListSifirla copies them into the
  // row-icon list.
  FStock << Image("stock0") << Image("stock1");
  ImageListSifirla();
}

int TResultsModel::rowCount(const QModelIndex& parent) const
{
  // A table's rows have no children, so a valid parent has to give 0.
  return parent.isValid() ? 0 : int(FStore.size());
}

int TResultsModel::columnCount(const QModelIndex& parent) const
{
  return parent.isValid() ? 0 : ColumnCount;
}

QString TResultsModel::SizeText(qint64 Size) const
{
  return Size == -1 ? QStringLiteral("-") : FormatGrouped(Size, FFormat);
}

// Drawing writes to the store: the icon's position in FRowIcons is kept in the record's
// FImageIndex, so later draws return at the range test. A negative index means that no icon has
// been found yet.
QIcon TResultsModel::RowIcon(qsizetype Row, TMyRecord& Record) const
{
  if (FShowIcons && !FShowIcons()) return FRowIcons.value(1);
  if (Record.FImageIndex >= 0 && Record.FImageIndex < FRowIcons.size()) return FRowIcons.at(Record.FImageIndex);
  if (IsMemberRecord(Record)) {
    // A member has no file of its own: the icon of its kind's type, one per kind.
    const auto known = FMemberIcons.constFind(Record.FBits);
    if (known != FMemberIcons.constEnd()) {
      Record.FImageIndex = *known;
      return FRowIcons.value(*known);
    }
    // A null icon is kept neither in the record nor in FMemberIcons, so the next draw asks for it
    // again.
    const QIcon icon = platform::FileTypeIcon(MemberTypeName(Record.FBits));
    if (icon.isNull()) return QIcon();
    FRowIcons.append(icon);
    // The list starts with the two stock entries, so the first icon appended after a reset gets
    // index 2.
    Record.FImageIndex = int(FRowIcons.size() - 1);
    FMemberIcons.insert(Record.FBits, Record.FImageIndex);
    return icon;
  }
  // Once a Request is set, FIconSource is no longer asked for files on disk; members of archives
  // were already served above.
  if (FIconRequest) return FetchedIcon(Row, Record);
  // Fetched once per record; a path without an icon is tried again next time.
  const QIcon icon = FIconSource ? FIconSource(Record.FFullName) : QIcon();
  if (icon.isNull()) return QIcon();
  FRowIcons.append(icon);
  Record.FImageIndex = int(FRowIcons.size() - 1);
  return icon;
}

// Gives the icon if its read has come back, else a placeholder, and makes sure that a read of the
// path is under way. It doesn't wait, so painting isn't held up by the read.
QIcon TResultsModel::FetchedIcon(qsizetype Row, TMyRecord& Record) const
{
  const auto arrived = FArrived.constFind(Record.FFullName);
  if (arrived != FArrived.constEnd()) {
    Record.FImageIndex = *arrived;
    // The entry is used up by the first row that takes it; from here on the record's own index
    // finds the icon.
    FArrived.erase(arrived);
    return FRowIcons.value(Record.FImageIndex);
  }
  const auto inFlight = FInFlight.find(Record.FFullName);
  if (inFlight != FInFlight.end()) {
    *inFlight = true;
  } else {
    // The path is entered before Request runs, because the tickets handed back may include this
    // one, and its removal must then find the entry. A path left in FInFlight without a read would
    // show the placeholder and never be asked for again until a reset.
    FInFlight.insert(Record.FFullName, false);
    for (const TIconTicket& t : FIconRequest({Row, Record.FFullName, FIconGeneration})) FInFlight.remove(t.Path);
  }
  return FStock.value(0);
}

void TResultsModel::SetIconFetch(std::function<std::vector<TIconTicket>(TIconTicket)> Request,
                                 std::function<void()> Cancel)
{
  FIconRequest = std::move(Request);
  FIconCancel = std::move(Cancel);
  FInFlight.clear();
  FArrived.clear();
  // Tickets given to the earlier Request carry the old number, so IconsFetched drops their
  // answers.
  ++FIconGeneration;
}

// Each icon goes straight into the record at the ticket's row when that row still shows the path.
// Otherwise it is parked in FArrived, where FetchedIcon picks it up by path. Example: a read asked
// for by row 7 comes back after a sort moved the record to row 3; row 7 holds another path, so the
// icon is parked and row 3 takes it when redrawn.
void TResultsModel::IconsFetched(const std::vector<std::pair<TIconTicket, QIcon>>& Icons)
{
  std::vector<qsizetype> rows;
  bool moved = false;
  for (const auto& [ticket, icon] : Icons) {
    if (ticket.Generation != FIconGeneration) continue;
    // take() also ends the flight, and this comes before the null test so that a path without an
    // icon can be asked for again.
    const bool othersWait = FInFlight.take(ticket.Path);
    if (icon.isNull()) continue;
    FRowIcons.append(icon);
    const int entry = int(FRowIcons.size() - 1);
    const qsizetype row = ticket.Row;
    // A record that already has an icon keeps it, since FImageIndex must still be negative here.
    const bool atRow = row < Count() && size_t(row) < FStore.size() && FStore[size_t(row)].FFullName == ticket.Path &&
                       FStore[size_t(row)].FImageIndex < 0;
    if (atRow) {
      FStore[size_t(row)].FImageIndex = entry;
      rows.push_back(row);
    }
    if (!atRow || othersWait) {
      FArrived.insert(ticket.Path, entry);
      // Which rows wait for a parked icon isn't known, so the whole first column has to be
      // redrawn.
      moved = true;
    }
  }
  // One cell at a time: a view redraws just those cells, not every row it shows.
  if (moved && Count() > 0)
    emit dataChanged(index(0, 0), index(int(Count() - 1), 0), {Qt::DecorationRole});
  else
    for (qsizetype row : rows) emit dataChanged(index(int(row), 0), index(int(row), 0), {Qt::DecorationRole});
}

QVariant TResultsModel::data(const QModelIndex& index, int role) const
{
  const qsizetype row = index.row();
  if (!index.isValid() || size_t(row) >= FStore.size()) return QVariant();
  // FStore is a reference, so this const method still gets a record it can change; RowIcon needs
  // that to keep the icon's index.
  TMyRecord& r = FStore[size_t(row)];
  switch (role) {
    case Qt::DisplayRole:
      switch (index.column()) {
        case 0: return FColumn0 ? FColumn0(row) : r.FFullName;
        case 1: return r.FBits;
        case 2: return r.FExtension;
        case 3: return r.FDate;
        case 4: return SizeText(r.FSize);
        default:
          if (IsFactsColumn(index.column())) return FactsText(r, index.column());
          if (IsSignatureColumn(index.column())) return SignatureText(r, index.column());
          return DetailsText(r, index.column());
      }
      break;
    case Qt::DecorationRole:
      if (index.column() == 0) {
        const QIcon icon = RowIcon(row, r);
        if (!icon.isNull()) return icon;
      }
      break;
    case Qt::TextAlignmentRole:
      return index.column() == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  }
  return QVariant();
}

QVariant TResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
  if (orientation != Qt::Horizontal) return QVariant();
  // The order has to match the column constants in the header: "Machine" at 5, "File Version" at
  // 8, "Signature" at 13. An entry too few would still compile and leave a null pointer at the
  // end.
  static const char* const Headers[ColumnCount] = {"Filename",     "Bits",            "Extension", "Date Modified",
                                                   "Size (bytes)", "Machine",         "Subsystem", ".NET",
                                                   "File Version", "Product Version", "Company",   "Description",
                                                   "SHA-256",      "Signature",       "Signer"};
  if (section < 0 || section >= ColumnCount) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromLatin1(Headers[section]);
  if (role == Qt::TextAlignmentRole) return section == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignCenter);
  return QVariant();
}

void TResultsModel::ImageListSifirla()
{
  FRowIcons.clear();
  // Positions 0 and 1 are fixed: RowIcon shows entry 1 when rows don't show their own icons.
  FRowIcons << FStock.value(0) << FStock.value(1);
  // Reads asked for the rows of the list before are not wanted any more.
  ++FIconGeneration;
  // These go together with the list. A path left in flight would wait for an answer that the new
  // generation number rejects, and FArrived and FMemberIcons hold positions in the list just
  // cleared.
  FInFlight.clear();
  FArrived.clear();
  FMemberIcons.clear();
  if (FIconCancel) FIconCancel();
}

// Equal details share one entry, found by their key. The number is the table's size plus one, so
// the first distinct value gets 1 and lies at FDetailsTable[0], and a repeat gets the number it
// had before. The map and the table have to grow together, or later numbers would point at the
// wrong details.
std::uint32_t TResultsModel::DetailsEntry(const TPeDetails& D)
{
  if (!D.Valid) return NoDetails;
  const auto [at, added] = FDetailsEntries.try_emplace(
      D.Key(),
      std::uint32_t(FDetailsTable.size() + 1));
  if (added) FDetailsTable.push_back(D);
  return at->second;
}

const TPeDetails* TResultsModel::Details(const TMyRecord& Record) const
{
  // NoDetails is the largest 32-bit value, so the range test turns it away as well. The pointer
  // returned is good only until the table grows or is cleared.
  if (Record.FDetails == 0 || Record.FDetails > FDetailsTable.size()) return nullptr;
  return &FDetailsTable[Record.FDetails - 1];
}

QString TResultsModel::DetailsText(const TMyRecord& Record, int Column) const
{
  const TPeDetails* d = IsDetailsColumn(Column) ? Details(Record) : nullptr;
  return d ? PeDetailText(DetailOf(Column), *d) : QString();
}

void TResultsModel::SetDetails(const std::vector<TReadDetails>& Read)
{
  // The range starts out empty, with last below first, so nothing is emitted when no answer fits.
  // Answers for rows 4 and 9 give one signal for rows 4 to 9, including the rows between.
  qsizetype first = Count(), last = -1;
  for (const TReadDetails& d : Read) {
    if (!RowHolds(d.Row, d.Key)) continue;
    TMyRecord& r = FStore[size_t(d.Row)];
    // The first read wins: details that came with the scan, even empty ones, are not replaced.
    if (DetailsRead(r)) continue;
    r.FDetails = DetailsEntry(d.Details);
    first = qMin(first, d.Row);
    last = qMax(last, d.Row);
  }
  if (last >= first) emit dataChanged(index(int(first), FirstDetailsColumn), index(int(last), DetailsColumnEnd - 1));
}

// Answers arrive after the list may have been sorted, shortened or renamed, so the row number
// alone proves nothing. When the record has moved, the answer is dropped rather than looked for in
// another row.
bool TResultsModel::RowHolds(qsizetype Row, const TRecordKey& Key) const
{
  if (Row < 0 || Row >= Count() || size_t(Row) >= FStore.size()) return false;
  const TMyRecord& r = FStore[size_t(Row)];
  return r.FFullName == Key.Path && MemberNamesOf(r) == Key.Member;
}

const TResultsModel::TReadEntry* TResultsModel::ReadEntry(const TMyRecord& Record) const
{
  // Spares building a key for each cell while nothing has been read. The pointer returned must not
  // be kept across a change of FRead.
  if (FRead.isEmpty()) return nullptr;
  const auto at = FRead.constFind(RecordKeyOf(Record));
  return at == FRead.constEnd() ? nullptr : &*at;
}

unsigned TResultsModel::FactsMissing(const TMyRecord& Record, unsigned Wanted) const
{
  const TReadEntry* e = ReadEntry(Record);
  // An entry made for a signature alone has FactsRead 0, so everything wanted is still missing.
  // With mfVersion read and both facts wanted, only mfSha256 is left.
  return e ? Wanted & ~e->FactsRead : Wanted;
}

void TResultsModel::SetFacts(std::vector<TReadFacts>& Read)
{
  qsizetype first = Count(), last = -1;
  for (TReadFacts& f : Read) {
    if (!RowHolds(f.Row, f.Key)) continue;
    // Finds the entry or makes it, so a signature already kept there stays.
    TReadEntry& entry = FRead[f.Key];
    // Only the parts that were read are replaced; a later hash read must not wipe the version read
    // before it.
    if (f.Read & mfVersion) entry.Facts.Version = std::move(f.Facts.Version);
    if (f.Read & mfSha256) entry.Facts.Sha256 = std::move(f.Facts.Sha256);
    // The bit is set even when the file had no such fact, which keeps FactsMissing from asking for
    // it again.
    entry.FactsRead |= f.Read;
    first = qMin(first, f.Row);
    last = qMax(last, f.Row);
  }
  if (last >= first) emit dataChanged(index(int(first), FirstFactsColumn), index(int(last), FactsColumnEnd - 1));
}

QString TResultsModel::FactsText(const TMyRecord& Record, int Column) const
{
  const TReadEntry* e = ReadEntry(Record);
  if (!e || !e->FactsRead) return QString();
  const TModuleFacts& f = e->Facts;
  // The cases follow the order of the facts columns, from 0 for column 8 to 4 for column 12.
  switch (Column - FirstFactsColumn) {
    case 0: return FileVersionText(f);
    case 1: return ProductVersionText(f);
    case 2: return f.Version ? f.Version->Company : QString();
    case 3: return f.Version ? f.Version->Description : QString();
    case 4: return QString::fromLatin1(f.Sha256);
    default: return QString();
  }
}

void TResultsModel::AppendBatch(std::vector<TMyRecord>& Batch, const std::vector<TRecordFacts>* Facts)
{
  if (Batch.empty()) return;
  // Facts are paired with records by position, so a list of another length is left unused as a
  // whole.
  if (Facts && Facts->size() == Batch.size())
    for (size_t i = 0; i < Batch.size(); ++i) {
      // This has to happen before the records are moved into the store: the keys are built from
      // Batch, and a view may ask for these cells as soon as the rows are announced.
      Batch[i].FDetails = DetailsEntry((*Facts)[i].Details);
      if ((*Facts)[i].Signature.Status != TSignatureStatus::None)
        FRead[RecordKeyOf(Batch[i])].Signature = (*Facts)[i].Signature;
    }
  if (!FHasMembers) FHasMembers = std::any_of(Batch.begin(), Batch.end(), IsMemberRecord);
  const qsizetype first = qsizetype(FStore.size());
  // The last row is inclusive: 20 records added to 100 give rows 100 to 119. An empty batch would
  // give a last row before the first, hence the early return.
  beginInsertRows(QModelIndex(), int(first), int(first + qsizetype(Batch.size()) - 1));
  FStore.insert(FStore.end(), std::make_move_iterator(Batch.begin()), std::make_move_iterator(Batch.end()));
  endInsertRows();
  Batch.clear();
}

void TResultsModel::Clear()
{
  beginResetModel();
  FStore.clear();
  // The details table can be emptied only along with the store, because the records hold numbers
  // into it.
  FDetailsTable.clear();
  FDetailsEntries.clear();
  FRead.clear();
  FHasMembers = false;
  endResetModel();
}

template <typename Fn>
bool TResultsModel::RemoveWithReset(Fn Change)
{
  // A reset, not row removals: a scattered selection would give one signal per run.
  beginResetModel();
  const size_t before = FStore.size();
  // The reset has to be ended on a throw as well, or the views would stay stuck in it.
  try {
    Change();
  } catch (...) {
    endResetModel();
    throw;
  }
  endResetModel();
  return FStore.size() != before;
}

bool TResultsModel::RemoveFlaggedRows(const std::vector<bool>& Flags)
{
  // A reset costs the views their selection and current row, so it is avoided when nothing would
  // go. The details table isn't shrunk by a removal, so the numbers in the remaining records stay
  // right.
  if (std::find(Flags.begin(), Flags.end(), true) == Flags.end()) return false;
  return RemoveWithReset([&] { RemoveFlaggedRecords(Flags, FStore); });
}

bool TResultsModel::RemoveRecordsByFullName(const QString& FullName)
{
  const auto has = [&FullName](const TMyRecord& R) { return R.FFullName == FullName; };
  if (std::none_of(FStore.begin(), FStore.end(), has)) return false;
  // The leading :: picks the free function that works on the store; without it the name would mean
  // this method.
  return RemoveWithReset([&] { ::RemoveRecordsByFullName(FullName, FStore); });
}

// Works out texts once per table entry instead of once per record, then sorts the records by a
// number.
void TResultsModel::SortByDetails(int Column, bool Descending, std::vector<std::uint32_t>& Moved)
{
  // Each table entry gets the place of its text among the distinct texts;
  // records without a text go after all of them.
  constexpr std::uint32_t Last = std::numeric_limits<std::uint32_t>::max();
  // Entry numbers start at 1, hence the extra slot; slot 0, for records not read, keeps Last.
  std::vector<std::uint32_t> rank(FDetailsTable.size() + 1, Last);
  std::vector<std::pair<QString, std::uint32_t>> texts;
  for (size_t k = 0; k < FDetailsTable.size(); ++k) {
    QString text = PeDetailText(DetailOf(Column), FDetailsTable[k]);
    if (!text.isEmpty()) texts.emplace_back(std::move(text), std::uint32_t(k + 1));
  }
  std::sort(texts.begin(), texts.end());
  std::uint32_t place = 0;
  for (size_t k = 0; k < texts.size(); ++k) {
    // The place goes up only when the text changes, so entries with the same text tie. Texts "A",
    // "A", "B" of entries 2, 5 and 1 give rank[2] = 0, rank[5] = 0 and rank[1] = 1.
    if (k > 0 && texts[k].first != texts[k - 1].first) ++place;
    rank[texts[k].second] = place;
  }
  // NoDetails lies past the end of rank, so such records get Last, like those not read.
  SortRecordsByRank(
      FStore, [&rank](const TMyRecord& R) { return R.FDetails < rank.size() ? rank[R.FDetails] : Last; }, Descending,
      &Moved);
}

void TResultsModel::SortByFacts(int Column, bool Descending, std::vector<std::uint32_t>& Moved)
{
  // As the details: by text in code-unit order, records without one last.
  constexpr std::uint32_t Last = std::numeric_limits<std::uint32_t>::max();
  std::vector<QString> texts;
  texts.reserve(FStore.size());
  for (const TMyRecord& r : FStore) texts.push_back(FactsText(r, Column));
  std::vector<QString> distinct;
  for (const QString& t : texts)
    if (!t.isEmpty()) distinct.push_back(t);
  std::sort(distinct.begin(), distinct.end());
  distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
  QHash<QString, std::uint32_t> rank;
  // A text's rank is its position among the sorted distinct texts; an empty text isn't in the hash
  // and falls back to Last.
  for (size_t k = 0; k < distinct.size(); ++k) rank.insert(distinct[k], std::uint32_t(k));
  SortRecordsByRank(
      FStore, [&](const TMyRecord& R) { return rank.value(FactsText(R, Column), Last); }, Descending, &Moved);
}

void TResultsModel::SortBySignature(int Column, bool Descending, std::vector<std::uint32_t>& Moved)
{
  // As the details columns: the place of each record's text among the
  // distinct texts, records without one last.
  constexpr std::uint32_t Last = std::numeric_limits<std::uint32_t>::max();
  std::vector<QString> texts;
  for (const TMyRecord& r : FStore)
    if (QString t = SignatureText(r, Column); !t.isEmpty()) texts.push_back(std::move(t));
  std::sort(texts.begin(), texts.end());
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  SortRecordsByRank(
      FStore,
      [&](const TMyRecord& R) {
        const QString t = SignatureText(R, Column);
        // Each non-empty text was collected above, so lower_bound lands exactly on it: with "A"
        // and "C" in the list, "C" gets 1.
        return t.isEmpty() ? Last : std::uint32_t(std::lower_bound(texts.begin(), texts.end(), t) - texts.begin());
      },
      Descending, &Moved);
}

// ---------------------------------------------------------------------------
// Signatures.

const TSignatureInfo* TResultsModel::Signature(const TMyRecord& Record) const
{
  const TReadEntry* e = ReadEntry(Record);
  // An entry may exist for facts alone; its status is then None, which counts as not read.
  return e && e->Signature.Status != TSignatureStatus::None ? &e->Signature : nullptr;
}

QString TResultsModel::SignatureText(const TMyRecord& Record, int Column) const
{
  const TSignatureInfo* s = IsSignatureColumn(Column) ? Signature(Record) : nullptr;
  if (!s) return QString();
  return Column == FirstSignatureColumn ? SignatureStatusText(s->Status) : s->Signer;
}

bool TResultsModel::SignatureWanted(const TMyRecord& Record) const
{
  // The kind text has to match one of these five exactly; a record of any other kind is never
  // asked for.
  const QString& k = Record.FBits;
  const bool pe = k == u"EXE32" || k == u"DLL32" || k == u"EXE64" || k == u"DLL64" || k == u"ROM";
  return pe && !Signature(Record);
}

void TResultsModel::SetSignatures(std::vector<TReadSignature>& Read)
{
  qsizetype first = Count(), last = -1;
  for (TReadSignature& s : Read) {
    // A result with status None isn't stored, so the record still counts as wanted.
    if (!RowHolds(s.Row, s.Key) || s.Info.Status == TSignatureStatus::None) continue;
    FRead[s.Key].Signature = std::move(s.Info);
    first = qMin(first, s.Row);
    last = qMax(last, s.Row);
  }
  if (last >= first) emit dataChanged(index(int(first), FirstSignatureColumn), index(int(last), ColumnCount - 1));
}

// The new anchors are set before either signal goes out, so a listener that calls SignatureTrust()
// already gets them.
void TResultsModel::SetSignatureTrust(std::shared_ptr<const TTrustAnchors> Trust)
{
  FSignatureTrust = std::move(Trust);
  for (auto at = FRead.begin(); at != FRead.end();) {
    at->Signature = TSignatureInfo();
    // Versions and hashes don't depend on the anchors, so entries that hold them stay. erase()
    // gives the next entry, which is why the loop header doesn't advance.
    if (at->FactsRead == 0)
      at = FRead.erase(at);
    else
      ++at;
  }
  if (Count() > 0) emit dataChanged(index(0, FirstSignatureColumn), index(int(Count() - 1), ColumnCount - 1));
  emit SignaturesForgotten();
}

// Announces the change, reorders the store, moves the persistent indexes and only then reports it
// done; views rely on that order.
void TResultsModel::SortBy(int Column, bool Descending)
{
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<std::uint32_t> moved;
  try {
    if (IsDetailsColumn(Column))
      SortByDetails(Column, Descending, moved);
    else if (IsFactsColumn(Column))
      SortByFacts(Column, Descending, moved);
    else if (IsSignatureColumn(Column))
      SortBySignature(Column, Descending, moved);
    else
      SortRecords(FStore, Column, Descending, FFormat, &moved);
  } catch (...) {
    // The announcement has to be closed on a failure too. The indexes aren't remapped then, since
    // the throw skips that step.
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    throw;
  }
  // The persistent indexes (selections, the current row) go with their records.
  if (!moved.empty()) {
    std::vector<std::uint32_t> place(moved.size());
    // moved[k] is the old row of the record now at row k, while an index needs the new row for its
    // old one, so the list is inverted. With moved = 2, 0, 1 the places are 1, 2, 0, and a
    // selection on old row 2 goes to row 0.
    for (size_t k = 0; k < moved.size(); ++k) place[moved[k]] = std::uint32_t(k);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from)
      to << (size_t(i.row()) < place.size() ? index(int(place[size_t(i.row())]), i.column()) : i);
    changePersistentIndexList(from, to);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TResultsModel::RenameRecord(qsizetype Row, const QString& NewFullName, const QString& NewName)
{
  if (Row < 0 || Row >= qsizetype(FStore.size())) return;
  TMyRecord& r = FStore[size_t(Row)];
  r.FFullName = NewFullName;
  r.FName = NewName;
  // The whole row is redrawn because FRead is keyed by path: facts and signature kept under the
  // old path are no longer found for this record. Its details stay, as their number is in the
  // record itself.
  emit dataChanged(index(int(Row), 0), index(int(Row), ColumnCount - 1));
}

// ---------------------------------------------------------------------------
// Dragging rows out.

Qt::ItemFlags TResultsModel::flags(const QModelIndex& index) const
{
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid()) f |= Qt::ItemIsDragEnabled;
  return f;
}

QStringList TResultsModel::mimeTypes() const
{
  return platform::FileDragTypes();
}

// The caller takes over the object returned. Null, when only members of archives were picked,
// means that there is nothing to drag.
QMimeData* TResultsModel::mimeData(const QModelIndexList& indexes) const
{
  // One entry per row, in row order, whichever cells of it were picked; the
  // members of archives are no files to hand over.
  std::vector<int> rows;
  rows.reserve(size_t(indexes.size()));
  for (const QModelIndex& i : indexes)
    if (i.isValid() && size_t(i.row()) < FStore.size() && !IsMemberRecord(FStore[size_t(i.row())]))
      rows.push_back(i.row());
  // unique() drops only neighbours that are equal, so the rows are sorted first: cells in rows 5,
  // 5 and 2 give 2 and 5.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  if (rows.empty()) return nullptr;
  QStringList paths;
  paths.reserve(qsizetype(rows.size()));
  for (int r : rows) paths << FStore[size_t(r)].FFullName;
  return platform::NewFileDragData(paths);
}

Qt::DropActions TResultsModel::supportedDragActions() const
{
  return Qt::CopyAction | Qt::MoveAction;
}
