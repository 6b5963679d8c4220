#pragma once
// Two scans compared: the records of each side (JSON Lines as --format json
// writes them), matched by relpath, and the change records between them.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QIODevice;

// The fields a change compares, in the order they are reported.
enum class TDiffField : int {
  Kind, Machine, Subsystem, Dotnet, Signature, Signer, FileVersion, ProductVersion, Sha256, Size,
};
constexpr int DiffFieldCount = 10;
// The record key of a field ("kind", ..., "file_version", ...).
const char* DiffFieldName(TDiffField Field);

// A side's records. Every text is kept once, as compact JSON (strings with
// the escapes AppendJsonString writes), in one arena; a record is a few
// offsets into it.
class TDiffSide {
public:
  // What a line was.
  enum class TLine { Record, Blank, NotRecord, NoRelpath };

  // Takes one line (without its line end).
  TLine AddLine(QByteArrayView Line);
  // Makes room for the records of about Bytes of JSON Lines.
  void Reserve(qint64 Bytes);

  struct TSpan {
    std::uint32_t At = 0;
    std::uint32_t Length = Absent;  // Absent: the record has no such key
    static constexpr std::uint32_t Absent = 0xFFFFFFFFu;
    bool Present() const { return Length != Absent; }
  };
  struct TRecord {
    TSpan RelPath;  // the JSON string literal
    std::array<TSpan, DiffFieldCount> Fields;
  };

  qsizetype Size() const { return qsizetype(FRecords.size()); }
  const TRecord& Record(qsizetype I) const { return FRecords[size_t(I)]; }
  // The JSON text of a span (empty view for an absent one).
  QByteArrayView Text(TSpan Span) const;
  // The relpath as a string (names that are not UTF-8 keep their byte escapes).
  QString RelPath(qsizetype I) const;

private:
  TSpan Keep(const QByteArray& Json);

  QByteArray FArena;
  std::vector<TRecord> FRecords;
};

// A side that could not be read: the text says which file and line.
struct TDiffInputError {
  QString Text;
};

// Reads the JSON Lines file at Path into Side. Throws TDiffInputError for a
// file that cannot be read, a line that is not a record and a record without
// relpath (written before records had one).
void LoadDiffFile(const QString& Path, TDiffSide& Side);

// A device that takes the JSON Lines written to it into Side: a folder
// scanned now becomes a side through the same writer as a saved file. A
// line that is not a record fails the write.
std::unique_ptr<QIODevice> DiffSideDevice(TDiffSide& Side);

struct TChange {
  enum TKind { Added, Removed, Changed, Moved } Kind = Changed;
  qsizetype Old = -1;  // index on the old side (removed, changed, moved)
  qsizetype New = -1;  // index on the new side (added, changed, moved)
  bool CaseOnly = false;
  std::vector<TDiffField> Fields;  // the fields that differ (changed, moved)
  int Version = 0;                 // +1 up, -1 down, 0 no version change
};
const char* ChangeName(TChange::TKind Kind);

// The changes from Old to New: records matched by relpath byte for byte;
// an unmatched old and new record whose relpaths differ only in case, or
// whose sha256 values are the same, are one move. In the new side's order,
// the removed records after them in the old side's order.
std::vector<TChange> CompareSides(const TDiffSide& Old, const TDiffSide& New);

// The --fail-on names a change answers to ("added", "machine", "version-down", ...).
QStringList FailNames(const TChange& Change);

// Writes the changes: JSON Lines, text grouped by change, or one HTML table.
enum class TDiffForm { Json, Text, Html };
void WriteChanges(const std::vector<TChange>& Changes, const TDiffSide& Old, const TDiffSide& New, TDiffForm Form,
                  const QString& Title, QIODevice& Device);

// The line standard error gets for a change that fails --fail-on Name.
QByteArray FailLine(const TChange& Change, const QString& Name, const TDiffSide& Old, const TDiffSide& New);
