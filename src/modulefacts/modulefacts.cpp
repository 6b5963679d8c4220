#include "modulefacts/modulefacts.h"

#include "modulefacts/filehash.h"
#include "modulefacts/imphash.h"
#include "peimage/peimage.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "resource/imagefile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool IsNeKind(const QString& Kind)
{
  return Kind == u"EXE16" || Kind == u"DLL16";
}

bool IsPeKind(const QString& Kind)
{
  return Kind == u"EXE32" || Kind == u"DLL32" || Kind == u"EXE64" || Kind == u"DLL64" || Kind == u"ROM";
}

// The import hash of the PE image at Path; empty when it has no imports or
// cannot be read.
QByteArray FileImportHash(const QString& Path)
{
  const QByteArray name = platform::EncodeName(Path);
  int fd;
  do {
    fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return QByteArray();
  QByteArray hash;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    peimage::TPeImage image;
    if (image.Parse(peimage::TByteSource::FromFd(fd, std::uint64_t(st.st_size))) == peimage::TStatus::Ok)
      hash = ImportHash(image);
  }
  ::close(fd);
  return hash;
}

}  // namespace

TModuleFacts ReadModuleFacts(const QString& Path, const QString& Kind, unsigned Wanted) noexcept
{
  TModuleFacts facts;
  try {
    if ((Wanted & mfVersion) && (IsPeKind(Kind) || IsNeKind(Kind))) {
      const TImageFile file(Path);
      facts.Version = ReadModuleVersion(file);
    }
  } catch (const EError&) {
  } catch (const std::bad_alloc&) {
  }
  try {
    if (Wanted & mfSha256) facts.Sha256 = FileSha256(Path).value_or(QByteArray());
    if ((Wanted & mfImpHash) && IsPeKind(Kind)) facts.ImpHash = FileImportHash(Path);
  } catch (const std::bad_alloc&) {
  }
  return facts;
}

QString FileVersionText(const TModuleFacts& Facts)
{
  return Facts.Version && Facts.Version->HaveFixed ? VersionText(Facts.Version->FileVersion) : QString();
}

QString ProductVersionText(const TModuleFacts& Facts)
{
  return Facts.Version && Facts.Version->HaveFixed ? VersionText(Facts.Version->ProductVersion) : QString();
}
