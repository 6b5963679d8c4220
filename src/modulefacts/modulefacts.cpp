#include "modulefacts/modulefacts.h"

#include "modulefacts/filehash.h"
#include "modulefacts/imphash.h"
#include "peimage/peimage.h"
#include "platform/error.h"
#include "platform/safeopen.h"
#include "resource/imagefile.h"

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
  const platform::TRegularFile file = platform::OpenRegularFile(Path);
  if (!file.IsOpen()) return QByteArray();
  peimage::TPeImage image;
  if (image.Parse(peimage::TByteSource::FromFd(file.Fd(), std::uint64_t(file.Stat().st_size))) != peimage::TStatus::Ok)
    return QByteArray();
  return ImportHash(image);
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
