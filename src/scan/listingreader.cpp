#include "scan/listingreader.h"

#include "classify/UExeType.h"
#include "common/text.h"
#include "platform/fsname.h"
#include "scan/datetext.h"
#include "signature/modulesignature.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Listing entries one turn reads at most.
constexpr size_t TurnDirents = 4096;

// Reads what the scan asks of a file the classifier has open: the signature
// of a PE image, the versions and hashes of any file.
struct TOpenFileReader {
  const TScanInputs& Inputs;
  unsigned ModuleFacts;  // TModuleFactsWanted
  TRecordFacts& Out;
  static void Visit(void* Context, int Fd, long long Size, TExeKind Kind) noexcept
  {
    auto* r = static_cast<TOpenFileReader*>(Context);
    if (r->Inputs.ReadSignatures && IsPeImageKind(Kind))
      r->Out.Signature = ReadModuleSignatureFd(Fd, std::uint64_t(Size), r->Inputs.Trust.get());
    if (r->ModuleFacts) r->Out.Module = ReadModuleFactsFd(Fd, Size, Kind, r->ModuleFacts);
  }
};

// An entry kept: the entries passed over before it are no longer pending.
void Keep(TJob& J, TEntry&& E, std::vector<TEntry>& Out)
{
  J.Pending = 0;
  ++J.Next;
  Out.push_back(std::move(E));
}

}  // namespace

TDirHandle::TDirHandle(int Fd) noexcept : FFd(Fd) {}

TDirHandle::~TDirHandle()
{
  ::close(FFd);
}

const dirent64* TDirHandle::Next()
{
  if (FAt >= FEnd) {
    if (!FBuffer) {
      try {
        FBuffer = std::make_unique_for_overwrite<unsigned char[]>(BufferBytes);
      } catch (const std::bad_alloc&) {
        errno = ENOMEM;  // as a listing that cannot be read
        return nullptr;
      }
    }
    long n;
    do n = ::syscall(SYS_getdents64, FFd, FBuffer.get(), BufferBytes);
    while (n < 0 && errno == EINTR);
    if (n <= 0) {
      if (n == 0) errno = 0;
      FAt = FEnd = 0;
      return nullptr;
    }
    FAt = 0;
    FEnd = size_t(n);
  }
  // The kernel's records have the layout of glibc's dirent64.
  const auto* entry = reinterpret_cast<const dirent64*>(FBuffer.get() + FAt);
  if (entry->d_reclen == 0 || entry->d_reclen > FEnd - FAt) {  // never from the kernel: not read further
    FAt = FEnd = 0;
    errno = EIO;
    return nullptr;
  }
  FAt += entry->d_reclen;
  return entry;
}

TListingReader::TListingReader(const TListingSetup& Setup)
    : FSetup(Setup),
      FCollect(Setup.Inputs.CollectsFacts()),
      FFilter(Setup.Inputs.FilterText, Setup.Inputs.CaseSensitive)
{
  if (Setup.Inputs.ModuleFacts && Setup.Inputs.ModuleFactsFilterText)
    FModuleFactsFilter.emplace(*Setup.Inputs.ModuleFactsFilterText, Setup.Inputs.CaseSensitive);
}

QString TListingReader::SharedExtension(const QString& Extension)
{
  if (Extension.isEmpty()) return Extension;
  const auto Known = FExtensions.constFind(Extension);
  if (Known != FExtensions.constEnd()) return *Known;
  if (FExtensions.size() < MaxSharedExtensions) FExtensions.insert(Extension, Extension);
  return Extension;
}

void TListingReader::Open(TJob& J)
{
  J.Opened = true;
  int fd;
  if (J.ParentDir) {
    fd = ::openat(J.ParentDir->Fd(), J.Name.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  } else {
    const QByteArray bytes = platform::EncodeName(J.Path);
    fd = ::open(bytes.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  }
  J.ParentDir.reset();
  if (fd < 0) {
    J.OpenError = errno;
    J.Done = true;
    return;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    J.StatError = errno;
    J.Done = true;
    ::close(fd);
    return;
  }
  // A folder met again (a link or a mount leading back up the route) is
  // skipped when the walk reaches it: it was entered first on the way down.
  J.Id = TFolderId{st.st_dev, st.st_ino};
  try {
    J.Dir = std::make_shared<TDirHandle>(fd);
  } catch (const std::bad_alloc&) {
    J.DirError = ENOMEM;
    J.Done = true;
    ::close(fd);
    return;
  }
  const bool needsSlash = !J.Path.endsWith(QLatin1Char('/'));
  J.Prefix = needsSlash ? J.Path + QLatin1Char('/') : J.Path;
  J.PrefixBytes = J.PathBytes + (needsSlash ? 1 : 0);
}

void TListingReader::Read(TJob& J, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
{
  try {
    ReadListing(J, MaxEntries, Out, Children);
  } catch (...) {
    TEntry e;
    e.Kind = TEntry::Error;
    e.Failure = std::current_exception();
    Keep(J, std::move(e), Out);
    J.Finish();
  }
}

bool TListingReader::Halted() const
{
  return FSetup.Stop.load(std::memory_order_relaxed) || FSetup.Cancel.load(std::memory_order_relaxed);
}

void TListingReader::ReadListing(TJob& J, size_t MaxEntries, std::vector<TEntry>& Out, std::vector<TJobPtr>& Children)
{
  TDirHandle& listing = *J.Dir;
  const int dirFd = listing.Fd();
  const bool subfolders = FSetup.Inputs.IncludeSubfolders;
  size_t kept = 0;
  for (size_t dirents = 0; kept < MaxEntries && dirents < TurnDirents; ++dirents) {
    if (dirents > 0 && Halted()) return;
    const dirent64* entry = listing.Next();
    if (!entry) {
      J.ListError = errno;
      J.Finish();
      return;
    }
    const char* name = entry->d_name;
    if (IsDotEntry(name)) {
      ++J.Pending;
      continue;
    }
    bool isFolder = entry->d_type == DT_DIR;
    // Only regular files are opened: opening a FIFO's read end completes a
    // writer's waiting open, and opening a device can act on the hardware.
    bool isRegular = entry->d_type == DT_REG;
    if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
      // Follow links: a link to a folder is a folder; a dangling link is a file.
      struct stat st;
      const bool found = ::fstatat(dirFd, name, &st, 0) == 0;
      isFolder = found && S_ISDIR(st.st_mode);
      isRegular = found && S_ISREG(st.st_mode);
    }
    const size_t nameBytes = std::strlen(name);

    if (isFolder) {
      if (!subfolders) {
        ++J.Pending;
        continue;
      }
      TEntry e;
      const size_t subBytes = J.PrefixBytes + nameBytes;
      if (subBytes >= PATH_MAX) {  // its path could not be used by anything later
        e.Kind = TEntry::TooLong;
        e.Record.FFullName = J.Prefix + platform::DecodeName(name);
      } else {
        e.Kind = TEntry::Folder;
        auto child = std::make_shared<TJob>();
        child->Path = J.Prefix + platform::DecodeName(name);
        child->PathBytes = subBytes;
        child->Name = QByteArray(name, qsizetype(nameBytes));
        if (FSetup.Threaded) {  // only the helpers' queue orders by it
          const std::uint32_t depth = J.Key ? J.Key->Depth + 1 : 1;
          child->Key = std::make_shared<const TOrderLink>(TOrderLink{J.Key, J.Next, depth});
        }
        child->ParentDir = J.Dir;
        Children.push_back(child);
        e.Child = std::move(child);
      }
      Keep(J, std::move(e), Out);
      ++kept;
      continue;
    }

    // Most names are plain ASCII: they are tested without making a text.
    QString fileName;
    bool ascii = nameBytes <= NAME_MAX;
    for (size_t k = 0; ascii && k < nameBytes; ++k) ascii = static_cast<unsigned char>(name[k]) < 0x80;
    if (ascii) {
      char16_t wide[NAME_MAX];
      for (size_t k = 0; k < nameBytes; ++k) wide[k] = char16_t(name[k]);
      if (!FFilter.Matches(QStringView(wide, qsizetype(nameBytes)))) {
        ++J.Pending;
        continue;
      }
      fileName = QString::fromLatin1(name, qsizetype(nameBytes));
    } else {
      fileName = platform::DecodeName(std::string_view(name, nameBytes));
      if (!FFilter.Matches(fileName)) {
        ++J.Pending;
        continue;
      }
    }
    TEntry e;
    // Read relative to the open folder: a path past the system's limit is read like any other.
    ReadFile(J, fileName, isRegular, dirFd, name, e);
    Keep(J, std::move(e), Out);
    ++kept;
  }
}

// DirFd is the open folder holding the entry Name.
void TListingReader::ReadFile(const TJob& J, const QString& FileName, bool IsRegular, int DirFd, const char* Name,
                              TEntry& E)
{
  TMyRecord& rec = E.Record;
  rec.FImageIndex = -1;
  rec.FFullName = J.Prefix + FileName;
  rec.FName = FileName;
  rec.FExtension = SharedExtension(ExtensionText(FileName));
  // One open, relative to the folder, gives the kind and, for a regular
  // file, the time and size; anything else (or a file that cannot be opened)
  // is only looked at.
  TClassifyResult c;
  TPeDetails* details = FSetup.Inputs.ReadDetails ? &E.Facts.Details : nullptr;
  const unsigned moduleFacts =
      FModuleFactsFilter && !FModuleFactsFilter->Matches(FileName) ? 0u : FSetup.Inputs.ModuleFacts;
  TOpenFileReader reader{FSetup.Inputs, moduleFacts, E.Facts};
  const TFileVisitor readerVisit{&TOpenFileReader::Visit, &reader};
  const TFileVisitor* visitor = FSetup.Inputs.ReadSignatures || moduleFacts ? &readerVisit : nullptr;
  if (IsRegular) {
    c = ClassifyFile(DirFd, Name, details, visitor, &FFds);
    // A regular file that could not be opened or read was not seen (one
    // removed since the listing is no longer there to be seen).
    if (c.Error) E.ReadError = c.Error == ENOENT ? 0 : c.Error;
    else if (c.Kind == TExeKind::ekError) E.ReadError = EIO;
  }
  if (!c.HaveStat) c.HaveStat = ::fstatat(DirFd, Name, &c.Stat, 0) == 0;
  // A time that cannot be read shows the epoch, as FileDateText does.
  rec.FDate = DateTextOf(c.HaveStat ? c.Stat.st_mtime : 0, FSetup.Inputs.Format);
  rec.FSize = c.HaveStat ? qint64(c.Stat.st_size) : -1;
  rec.FBits = KindText(c.Kind);
  if (!FSetup.Inputs.CalculateSize) rec.FSize = -1;
  if (FCollect) {
    E.Facts.HaveTime = c.HaveStat;
    E.Facts.MTime = c.HaveStat ? std::int64_t(c.Stat.st_mtime) : 0;
  }
}
