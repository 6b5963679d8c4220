/*
 * Recognises a container by its leading bytes, hands its members to a visitor and goes down into
 * the archives nested in it. Both public readers wrap their input in a TSource for ReadTop, which
 * sniffs it and starts a run at depth 0. ReadContainer picks the reader for the kind, and
 * TLevel::Member handles one member, calling ReadContainer again one level deeper when that member
 * is an archive. The levels share one TRun, while each level counts its own entries.
 */
#include "archive/archivescan.h"

#include "archive/containers.h"
#include "archive/memberclassify.h"
#include "peimage/bytesource.h"
#include "platform/safeopen.h"

#include <cstring>
#include <vector>

namespace archive_detail {

long long TSource::ReadAt(unsigned char* Buf, std::size_t Count, std::uint64_t Offset) const
{
  // Tested first so that Size - Offset below cannot wrap. The count is then cut to what is left:
  // with Size 100 and Offset 90, a request for 64 bytes reads 10.
  if (Offset >= Size) return 0;
  if (Count > Size - Offset) Count = std::size_t(Size - Offset);
  if (Data) {
    std::memcpy(Buf, Data + Offset, Count);
    return static_cast<long long>(Count);
  }
  return peimage::ReadFd(Fd, Buf, Count, Offset);
}

TContainer SniffContainer(const unsigned char* H, std::size_t N, const unsigned char* IsoHead)
{
  auto starts = [&](const char* Magic, std::size_t Len) { return N >= Len && std::memcmp(H, Magic, Len) == 0; };
  if (starts("PK\x03\x04", 4) || starts("PK\x05\x06", 4) || starts("PK\x07\x08", 4)) return TContainer::Zip;
  if (starts("7z\xBC\xAF\x27\x1C", 6)) return TContainer::SevenZip;
  // Compressed streams count as Tar whatever they hold. The xz literal is split because a hex
  // escape takes in all hex digits that follow it, and would swallow the 7.
  if (starts("\x1F\x8B", 2) || starts("BZh", 3) || starts("\xFD" "7zXZ\0", 6) || starts("\x28\xB5\x2F\xFD", 4))
    return TContainer::Tar;
  // The mark of a tar header starts at byte 257 and is 5 long, hence at least 262 bytes.
  if (N >= 262 && std::memcmp(H + 257, "ustar", 5) == 0) return TContainer::Tar;
  if (starts("MSCF\0\0\0\0", 8)) return TContainer::Cab;
  if (starts("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)) return TContainer::Msi;
  if (starts("SZDD\x88\xF0\x27\x33", 8)) return TContainer::Szdd;
  if (starts("KWAJ\x88\xF0\x27\xD1", 8)) return TContainer::Kwaj;
  // Comes before the MZ test, because the start of an ISO image is free for other uses and may
  // hold an executable's header.
  if (IsoHead && std::memcmp(IsoHead, "CD001", 5) == 0) return TContainer::Iso;
  if (starts("MZ", 2)) return TContainer::Executable;
  return TContainer::None;
}

bool TLevel::CountEntry(TOutcome& Cut)
{
  // The cap itself is still allowed: with 100000, that many entries pass and the next one sets
  // Cut.
  if (++FEntries <= FRun.Options.Limits.EntryCap) return true;
  Cut = TOutcome::CutShortFor(QStringLiteral("more than %1 entries").arg(FRun.Options.Limits.EntryCap));
  return false;
}

namespace {

bool EndsWithIso(const QString& Name)
{
  return Name.endsWith(QLatin1StringView(".iso"), Qt::CaseInsensitive);
}

// What a member is as a container. Self-extracting archives are looked for
// in files on disk only: inside an archive an executable is a module.
TContainer SniffMember(TMemberBytes& Bytes, const QString& Name)
{
  unsigned char head[SniffHeadBytes];
  const long long n = Bytes.ReadAt(head, sizeof head, 0);
  if (n <= 0) return TContainer::None;
  unsigned char iso[6] = {};
  // Reading this far in can mean decompressing the member up to the mark, so only names ending in
  // .iso are tested.
  const bool isoRead = EndsWithIso(Name) && Bytes.ReadAt(iso, sizeof iso, IsoMarkOffset) == static_cast<long long>(sizeof iso);
  const TContainer c = SniffContainer(head, std::size_t(n), isoRead ? iso : nullptr);
  return c == TContainer::Executable ? TContainer::None : c;
}

void Report(TRun& Run, const QStringList& Names, const TOutcome& Outcome)
{
  // Stopped gives no problem here; ReadTop reports a used-up budget once for the whole file.
  if (Outcome.What != TOutcome::NotRead && Outcome.What != TOutcome::CutShort) return;
  if (Outcome.Reason.isEmpty()) return;  // not an archive after all
  TArchiveProblem p;
  p.Names = Names;
  p.CutShort = Outcome.What == TOutcome::CutShort;
  p.Reason = Outcome.Reason;
  Run.Visitor.Problem(p);
}

}  // namespace

bool TLevel::Member(const QString& Name, long long Size, bool HaveTime, std::int64_t MTime, TMemberBytes& Bytes,
                    TOutcome& End)
{
  // Set in advance for the returns after MustStop. End tells something only when the result is
  // false, since a true result leaves Stopped in it as well.
  End = Stopped();
  TArchiveMember m;
  m.Names = FPrefix;
  m.Names << Name;
  m.Size = Size;
  m.HaveTime = HaveTime;
  m.MTime = MTime;
  const TContainer nested = SniffMember(Bytes, Name);
  if (FRun.MustStop()) return false;
  m.Kind = nested == TContainer::None ? ClassifyMember(Bytes, FRun.Options.ReadDetails ? &m.Details : nullptr)
                                      : TExeKind::ekUnknown;
  if (FRun.MustStop()) return false;
  // Tested before the visitor is called, so a member whose bytes failed while being sniffed or
  // classified is not passed on, and reading this archive ends.
  if (Bytes.Failed()) {
    End = TOutcome::NotReadFor(Bytes.ErrorText());
    return false;
  }
  FRun.Visitor.Member(m, Bytes);
  if (FRun.MustStop()) return false;
  if (nested == TContainer::None) return true;

  // With Depth 3, archives found at levels 0 to 2 are opened and those at level 3 only counted;
  // with 0 none is opened.
  if (FDepth >= FRun.Options.Limits.Depth) {
    ++FRun.TooDeep;
    return true;
  }
  std::vector<unsigned char> bytes;
  // A stop ends everything, but a member that fails here or is too large is only reported, and the
  // outer archive goes on with its next member.
  if (!Bytes.ReadAll(MaxNestedBytes, bytes)) {
    if (FRun.MustStop()) return false;
    Report(FRun, m.Names,
           Bytes.Failed() ? TOutcome::NotReadFor(Bytes.ErrorText())
                          : TOutcome::NotReadFor(QStringLiteral("a nested archive larger than %1 is not read")
                                                     .arg(ByteCountText(MaxNestedBytes))));
    return true;
  }
  // Points into bytes without owning them, so bytes must stay alive until ReadContainer returns.
  // Each level being read therefore keeps its nested archive in memory.
  TSource inner;
  inner.Data = bytes.data();
  inner.Size = bytes.size();
  inner.Name = MemberBaseName(Name);
  TLevel level(FRun, m.Names, FDepth + 1);
  const TOutcome o = ReadContainer(level, inner, nested);
  if (o.What == TOutcome::Stopped) return false;
  // Reported under the nested archive's own names; its failure does not end the archive around it.
  Report(FRun, m.Names, o);
  return !FRun.MustStop();
}

TOutcome ReadContainer(TLevel& Level, const TSource& Source, TContainer Kind)
{
  switch (Kind) {
    case TContainer::Msi: return ReadMsi(Level, Source);
    case TContainer::Szdd:
    case TContainer::Kwaj: return ReadSzddOrKwaj(Level, Source, Kind);
    case TContainer::Cab: {
      const TCabRoute route = RouteCab(Source);
      if (route.Reader == TCabRoute::NotRead) return TOutcome::NotReadFor(route.Reason);
      if (route.Reader == TCabRoute::Mspack) return ReadCabWithMspack(Level, Source);
      return ReadWithLibarchive(Level, Source, Kind);
    }
    case TContainer::None: return TOutcome();
    default: return ReadWithLibarchive(Level, Source, Kind);
  }
}

namespace {

// Reads a container at the top: false when it is not one.
bool ReadTop(const TSource& Source, const TArchiveOptions& Options, TArchiveVisitor& Visitor)
{
  unsigned char head[SniffHeadBytes];
  const long long n = Source.ReadAt(head, sizeof head, 0);
  if (n <= 0) return false;
  unsigned char iso[6] = {};
  // Looked for whatever the name is, unlike in SniffMember.
  const bool isoRead = Source.ReadAt(iso, sizeof iso, IsoMarkOffset) == static_cast<long long>(sizeof iso);
  const TContainer kind = SniffContainer(head, std::size_t(n), isoRead ? iso : nullptr);
  if (kind == TContainer::None) return false;
  TRun run(Options, Visitor);
  TLevel level(run, QStringList(), 0);
  TOutcome o = ReadContainer(level, Source, kind);
  // An executable with nothing appended, a compound file that is no
  // installer: not archives.
  if (o.What == TOutcome::NotRead && o.Reason.isEmpty()) return false;
  if (o.What == TOutcome::Stopped) {
    if (run.Budget.Exhausted())
      Report(run, QStringList(),
             TOutcome::CutShortFor(QStringLiteral("the decompression budget of %1 is used up")
                                       .arg(ByteCountText(run.Budget.Limit()))));
    return true;
  }
  // The archives nested too deep, wherever they lie, are counted once here.
  if (o.What == TOutcome::Done && run.TooDeep > 0)
    o = TOutcome::CutShortFor(
        Options.Limits.Depth == 0
            ? QStringLiteral("%1 archives inside it not read").arg(run.TooDeep)
            : QStringLiteral("%1 archives nested deeper than %2 levels not read").arg(run.TooDeep).arg(Options.Limits.Depth));
  Report(run, QStringList(), o);
  return true;
}

}  // namespace

}  // namespace archive_detail

using namespace archive_detail;

bool ReadArchiveFile(const QString& Path, const TArchiveOptions& Options, TArchiveVisitor& Visitor)
{
  const platform::TRegularFile file = platform::OpenRegularFile(Path);
  if (!file.IsOpen()) return false;
  TSource source;
  // The descriptor still belongs to file, which has to live until ReadTop has returned.
  source.Fd = file.Fd();
  source.Size = std::uint64_t(file.Stat().st_size);
  source.Name = MemberBaseName(Path);
  return ReadTop(source, Options, Visitor);
}

bool ReadArchiveBuffer(const unsigned char* Data, std::size_t Size, const QString& Name,
                       const TArchiveOptions& Options, TArchiveVisitor& Visitor)
{
  TSource source;
  source.Data = Data;
  source.Size = Size;
  source.Name = Name;
  return ReadTop(source, Options, Visitor);
}

// For /d/a.zip with the names b.zip and x/c.dll this gives /d/a.zip!/b.zip!/x/c.dll.
QString MemberPathText(const QString& ArchivePath, const QStringList& Names)
{
  QString text = ArchivePath;
  for (const QString& n : Names) text += QLatin1StringView("!/") + n;
  return text;
}

QString MemberBaseName(const QString& Name)
{
  const qsizetype slash = Name.lastIndexOf(u'/');
  return slash < 0 ? Name : Name.mid(slash + 1);
}

QString ByteCountText(std::uint64_t Bytes)
{
  static const char* const Units[] = {"KiB", "MiB", "GiB", "TiB"};
  // Nothing is rounded: a unit is used only when it divides the count exactly. 1536 stays "1536
  // bytes", 2048 gives "2 KiB", and 1572864 stops at "1536 KiB".
  if (Bytes < 1024 || Bytes % 1024 != 0) return QStringLiteral("%1 bytes").arg(Bytes);
  std::uint64_t v = Bytes / 1024;
  int unit = 0;
  while (unit < 3 && v % 1024 == 0) {
    v /= 1024;
    ++unit;
  }
  return QStringLiteral("%1 %2").arg(v).arg(QLatin1StringView(Units[unit]));
}

QString WithArchiveNameMasks(const QString& Filter, bool CaseSensitive)
{
  static const char* const Masks =
      "*.zip;*.nupkg;*.snupkg;*.jar;*.war;*.apk;*.appx;*.appxbundle;*.msix;*.msixbundle;*.vsix;*.7z;*.tar;*.tgz;"
      "*.gz;*.tbz;*.tbz2;*.bz2;*.txz;*.xz;*.tzst;*.zst;*.iso;*.cab;*.msi;*.msm;*.msp;*_";
  QString text = Filter;
  for (const QString& mask : QString::fromLatin1(Masks).split(u';')) text += u';' + (CaseSensitive ? mask.mid(1) : mask);
  return text;
}
