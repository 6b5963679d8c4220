#pragma once
// Inside the archive reader: the bytes of one container, what kind it is,
// and the reading of one container level (shared by the readers of each
// library).

#include "archive/archivescan.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

namespace archive_detail {

// A container's bytes: an open file read at offsets, or bytes in memory.
struct TSource {
  int Fd = -1;
  const unsigned char* Data = nullptr;
  std::uint64_t Size = 0;
  QString Name;  // the container's own name (the last of the names, or the file's)

  // Count bytes at Offset: the count (short only at the end), -1 on a read error.
  long long ReadAt(unsigned char* Buf, std::size_t Count, std::uint64_t Offset) const;
};

enum class TContainer {
  None,
  Zip,         // zip and the packages that are zips
  SevenZip,
  Tar,         // tar, plain or compressed
  Iso,
  Cab,
  Msi,
  Szdd,
  Kwaj,
  Executable,  // an MZ file, perhaps with an archive appended (self-extracting)
};

// What the head bytes of a container tell (Head: its first bytes; Size: its
// size; IsoHead: the 6 bytes at 0x8001, or empty when not read).
TContainer SniffContainer(const unsigned char* Head, std::size_t HeadSize, const unsigned char* IsoHead);
constexpr std::size_t SniffHeadBytes = 512;
constexpr std::uint64_t IsoMarkOffset = 0x8001;

// How the reading of one container ended.
struct TOutcome {
  enum TWhat { Done, NotRead, CutShort, Stopped } What = Done;  // Stopped: budget or cancel, for the whole run
  QString Reason;
  static TOutcome NotReadFor(const QString& R) { return {NotRead, R}; }
  static TOutcome CutShortFor(const QString& R) { return {CutShort, R}; }
};

// One archive on disk being read, with all that is nested in it.
struct TRun {
  TRun(const TArchiveOptions& O, TArchiveVisitor& V) : Options(O), Visitor(V), Budget(O.Limits.Budget) {}
  const TArchiveOptions& Options;
  TArchiveVisitor& Visitor;
  TArchiveBudget Budget;
  bool Cancelled = false;
  std::uint64_t TooDeep = 0;  // archives nested too deep to read, at any level
  bool MustStop() { return Budget.Exhausted() || (Cancelled = Cancelled || Visitor.Cancelled()); }
};

// One container level being read.
class TLevel {
public:
  TLevel(TRun& Run, QStringList Prefix, int Depth) : FRun(Run), FPrefix(std::move(Prefix)), FDepth(Depth) {}

  TRun& Run() { return FRun; }
  const QStringList& Prefix() const { return FPrefix; }

  // Counts one entry: false when the cap is reached (Cut tells why).
  bool CountEntry(TOutcome& Cut);
  // Hands a member that is a file over, and reads what it holds when it is an
  // archive. False when this level's reading ends: End tells why (the run
  // must stop, or the member's bytes could not be read).
  bool Member(const QString& Name, long long Size, bool HaveTime, std::int64_t MTime, TMemberBytes& Bytes,
              TOutcome& End);
  // The outcome of a level that stopped because the run must stop.
  TOutcome Stopped() const { return {TOutcome::Stopped, QString()}; }

private:
  TRun& FRun;
  QStringList FPrefix;
  int FDepth;  // 0 for the archive on disk
  std::uint64_t FEntries = 0;
};

// Reads a container of the given kind at a level.
TOutcome ReadContainer(TLevel& Level, const TSource& Source, TContainer Kind);

// The readers of each library.
TOutcome ReadWithLibarchive(TLevel& Level, const TSource& Source, TContainer Kind);
TOutcome ReadMsi(TLevel& Level, const TSource& Source);
TOutcome ReadCabWithMspack(TLevel& Level, const TSource& Source);
TOutcome ReadSzddOrKwaj(TLevel& Level, const TSource& Source, TContainer Kind);
// Which reader a cabinet goes to: the mspack reader when a folder is one
// only it decompresses (Quantum), libarchive otherwise, and neither when the
// file ends inside the headers: libarchive would first allocate for every
// folder and file the header claims, some six megabytes for 36 bytes.
struct TCabRoute {
  enum TReader { Libarchive, Mspack, NotRead } Reader = Libarchive;
  QString Reason;  // why, when not read
};
TCabRoute RouteCab(const TSource& Source);

// Nested archives are read in memory, at most this long each.
constexpr std::size_t MaxNestedBytes = std::size_t(64) << 20;

}  // namespace archive_detail
