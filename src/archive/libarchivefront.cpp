// Zip, 7z, tar (plain or compressed), ISO 9660 and MSZIP/LZX cabinets,
// through libarchive.

#include "archive/containers.h"
#include "platform/fsname.h"

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace archive_detail {

namespace {

constexpr std::size_t kReadBlock = std::size_t(64) << 10;

// The source as libarchive reads it: blocks at a position it may move.
struct TStream {
  const TSource* Source = nullptr;
  std::uint64_t Pos = 0;
  // Owns the bytes handed out by the last read of an open file; libarchive goes on using them
  // until the next callback, so this cannot be a local buffer.
  std::vector<unsigned char> Block;
};

// Hands libarchive the next block, at most 64 KiB, and moves Pos past it. Bytes in memory are
// handed out in place, without a copy; a file is read into Block. A count of 0 tells libarchive
// the data has ended.
la_ssize_t ReadCallback(struct archive* A, void* Context, const void** Buffer)
{
  auto* s = static_cast<TStream*>(Context);
  if (s->Source->Data) {
    const std::uint64_t left = s->Pos < s->Source->Size ? s->Source->Size - s->Pos : 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(left, kReadBlock));
    *Buffer = s->Source->Data + s->Pos;
    s->Pos += n;
    return la_ssize_t(n);
  }
  s->Block.resize(kReadBlock);
  const long long n = s->Source->ReadAt(s->Block.data(), kReadBlock, s->Pos);
  if (n < 0) {
    // errno may be 0 here; EIO then gives libarchive a real error code to report.
    archive_set_error(A, errno ? errno : EIO, "the file could not be read");
    return -1;
  }
  s->Pos += std::uint64_t(n);
  *Buffer = s->Block.data();
  return la_ssize_t(n);
}

// Moves Pos and returns the new position. A target past the end is pulled back to Size, one before
// the start is refused. With Size 1000, SEEK_END and -22 give 978, SEEK_END and 50 give 1000.
la_int64_t SeekCallback(struct archive*, void* Context, la_int64_t Offset, int Whence)
{
  auto* s = static_cast<TStream*>(Context);
  la_int64_t base = 0;
  if (Whence == SEEK_CUR) base = la_int64_t(s->Pos);
  else if (Whence == SEEK_END) base = la_int64_t(s->Source->Size);
  la_int64_t to = base + Offset;
  if (to < 0) return ARCHIVE_FATAL;
  if (std::uint64_t(to) > s->Source->Size) to = la_int64_t(s->Source->Size);
  s->Pos = std::uint64_t(to);
  return to;
}

// Returns the distance really moved, which is short of Request near the end: at 990 of 1000, a
// request for 64 moves 10.
la_int64_t SkipCallback(struct archive*, void* Context, la_int64_t Request)
{
  auto* s = static_cast<TStream*>(Context);
  if (Request <= 0) return 0;
  const std::uint64_t left = s->Pos < s->Source->Size ? s->Source->Size - s->Pos : 0;
  const std::uint64_t step = std::min<std::uint64_t>(left, std::uint64_t(Request));
  s->Pos += step;
  return la_int64_t(step);
}

struct TArchiveFree {
  void operator()(struct archive* A) const { archive_read_free(A); }
};

QString ErrorOf(struct archive* A)
{
  const char* e = archive_error_string(A);
  return e ? QString::fromUtf8(e) : QStringLiteral("the archive is damaged");
}

// Whether opening failed because no reader recognised the data.
bool NoFormatFound(struct archive* A)
{
  const char* e = archive_error_string(A);
  return e && std::strncmp(e, "Unrecognized archive format", 27) == 0;
}

// Enables only the formats that fit the sniffed kind, so libarchive cannot take the data for
// something else. An executable gets two, since what is appended is not known yet; the tar case
// adds the compression filters.
void Support(struct archive* A, TContainer Kind)
{
  switch (Kind) {
    case TContainer::Zip: archive_read_support_format_zip_seekable(A); break;
    case TContainer::SevenZip: archive_read_support_format_7zip(A); break;
    case TContainer::Iso: archive_read_support_format_iso9660(A); break;
    case TContainer::Cab: archive_read_support_format_cab(A); break;
    case TContainer::Executable:
      archive_read_support_format_7zip(A);
      archive_read_support_format_zip_seekable(A);
      break;
    case TContainer::Tar:
    default:
      archive_read_support_filter_gzip(A);
      archive_read_support_filter_bzip2(A);
      archive_read_support_filter_xz(A);
      archive_read_support_filter_lzma(A);
      archive_read_support_filter_zstd(A);
      archive_read_support_format_tar(A);
      break;
  }
}

// Whether moving past a member decompresses what is left of it (a solid
// block, a compressed stream): then it is read here, counted, once.
bool SkipDecompresses(struct archive* A, TContainer Kind)
{
  if (Kind == TContainer::SevenZip || Kind == TContainer::Cab) return true;
  // A program with an archive appended: a 7z is solid, a zip's members are separate.
  if (Kind == TContainer::Executable) return (archive_format(A) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_7ZIP;
  // The count includes libarchive's own pass-through filter: 1 for a plain tar, 2 for a tar inside
  // gzip.
  return archive_filter_count(A) > 1;
}

}  // namespace

TOutcome ReadWithLibarchive(TLevel& Level, const TSource& Source, TContainer Kind)
{
  TRun& run = Level.Run();
  std::unique_ptr<struct archive, TArchiveFree> a(archive_read_new());
  if (!a) return TOutcome::NotReadFor(QStringLiteral("out of memory"));
  Support(a.get(), Kind);
  TStream stream;
  stream.Source = &Source;
  archive_read_set_read_callback(a.get(), ReadCallback);
  archive_read_set_seek_callback(a.get(), SeekCallback);
  archive_read_set_skip_callback(a.get(), SkipCallback);
  archive_read_set_callback_data(a.get(), &stream);
  if (archive_read_open1(a.get()) != ARCHIVE_OK) {
    // A program with nothing appended, a compressed file that holds no tar:
    // not archives at all.
    if (Kind == TContainer::Executable || (Kind == TContainer::Tar && NoFormatFound(a.get())))
      return TOutcome::NotReadFor(QString());
    return TOutcome::NotReadFor(ErrorOf(a.get()));
  }

  int retries = 0;
  for (;;) {
    if (run.MustStop()) return Level.Stopped();
    struct archive_entry* e = nullptr;
    const int r = archive_read_next_header(a.get(), &e);
    if (r == ARCHIVE_EOF) break;
    if (r == ARCHIVE_RETRY && ++retries < 16) continue;
    if (r < ARCHIVE_WARN) {
      // An executable whose appended archive libarchive cannot even list is a program.
      return TOutcome::NotReadFor(ErrorOf(a.get()));
    }
    retries = 0;
    TOutcome end;
    if (!Level.CountEntry(end)) return end;
    // Directories, links and the like have been counted against the entry cap by now, but are not
    // handed over.
    if (archive_entry_filetype(e) != AE_IFREG) continue;
    const char* raw = archive_entry_pathname(e);
    const QString name = raw ? platform::DecodeName(raw) : platform::DecodeName(archive_entry_pathname_utf8(e) ? archive_entry_pathname_utf8(e) : "");
    // The first encrypted member ends this container as not read; members handed over before it
    // stay with the visitor.
    if (archive_entry_is_encrypted(e))
      return TOutcome::NotReadFor(QStringLiteral("an encrypted member (%1)").arg(name));
    const long long size = archive_entry_size_is_set(e) ? static_cast<long long>(archive_entry_size(e)) : -1;
    const bool haveTime = archive_entry_mtime_is_set(e);
    const std::int64_t mtime = haveTime ? std::int64_t(archive_entry_mtime(e)) : 0;
    struct archive* arc = a.get();
    // Reads the entry the archive stands at, so it is good only until the next header is read.
    // Warnings and retries are tried again, 16 calls in all, then count as an error, so a stuck
    // stream cannot loop forever.
    TMemberBytes bytes(
        [arc](unsigned char* Buf, std::size_t Count) -> long long {
          for (int i = 0; i < 16; ++i) {
            const la_ssize_t n = archive_read_data(arc, Buf, Count);
            if (n == ARCHIVE_RETRY || n == ARCHIVE_WARN) continue;
            return n < 0 ? -1 : static_cast<long long>(n);
          }
          return -1;
        },
        [arc] { return ErrorOf(arc); }, size, run.Budget);
    if (!Level.Member(name, size, haveTime, mtime, bytes, end)) return end;
    // Left alone, libarchive would decompress the unread rest on the way to the next header
    // without charging the budget. Draining pulls it through TMemberBytes, which charges it.
    if (SkipDecompresses(arc, Kind)) {
      if (!bytes.Drain()) {
        // Drain fails for a spent budget as well as for a broken stream; asking MustStop first
        // keeps the two outcomes apart.
        if (run.MustStop()) return Level.Stopped();
        return TOutcome::NotReadFor(bytes.ErrorText());
      }
    }
  }
  return TOutcome();
}

}  // namespace archive_detail
