/*
 * Collects the requested facts of one module, given by path, open descriptor or buffer. Each entry
 * point wraps its input in a TImageFile, reduces the kind to a PE flag and an NE flag, and passes
 * them to ReadFacts, which does the reading. A fact that was not asked for or does not fit the
 * kind stays empty.
 */
#include "modulefacts/modulefacts.h"

#include "modulefacts/filehash.h"
#include "modulefacts/imphash.h"
#include "peimage/peimage.h"
#include "platform/error.h"
#include "resource/imagefile.h"

#include <fcntl.h>

namespace {

bool IsNeKind(const QString& Kind)
{
  return Kind == u"EXE16" || Kind == u"DLL16";
}

bool IsPeKind(const QString& Kind)
{
  return Kind == u"EXE32" || Kind == u"DLL32" || Kind == u"EXE64" || Kind == u"DLL64" || Kind == u"ROM";
}

// The import hash of a PE image; empty when it has no imports or cannot be read.
QByteArray SourceImportHash(const peimage::TByteSource& Source)
{
  peimage::TPeImage image;
  // An image that does not parse gives the same empty result as one without imports.
  if (image.Parse(Source) != peimage::TStatus::Ok) return QByteArray();
  return ImportHash(image);
}

// The Wanted facts of a module whose bytes File reads: versions when it is a
// PE image or an NE module, the import hash when a PE image.
TModuleFacts ReadFacts(const TImageFile& File, bool Pe, bool Ne, unsigned Wanted) noexcept
{
  TModuleFacts facts;
  try {
    if ((Wanted & mfVersion) && (Pe || Ne)) facts.Version = ReadModuleVersion(File);
  } catch (const EError&) {
  } catch (const std::bad_alloc&) {
  }
  // A second try, so that a version resource that throws does not cost the hashes. Running out of
  // memory in the SHA-256 skips the import hash too.
  try {
    if (Wanted & mfSha256) facts.Sha256 = SourceSha256(File.Source()).value_or(QByteArray());
    if ((Wanted & mfImpHash) && Pe) facts.ImpHash = SourceImportHash(File.Source());
  } catch (const std::bad_alloc&) {
  }
  return facts;
}

}  // namespace

TModuleFacts ReadModuleFacts(const QString& Path, const QString& Kind, unsigned Wanted) noexcept
{
  try {
    const TImageFile file(Path);
    return ReadFacts(file, IsPeKind(Kind), IsNeKind(Kind), Wanted);
  } catch (const EError&) {
  } catch (const std::bad_alloc&) {
  }
  return TModuleFacts();
}

TModuleFacts ReadModuleFactsFd(int Fd, long long Size, TExeKind Kind, unsigned Wanted) noexcept
{
  if (Wanted & mfSha256) ::posix_fadvise(Fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // A negative size becomes 0; the cast alone would turn -1 into the largest 64-bit size.
  const TImageFile file(Fd, quint64(Size < 0 ? 0 : Size));
  return ReadFacts(file, IsPeImageKind(Kind), IsNeModuleKind(Kind), Wanted);
}

TModuleFacts ReadModuleFactsBuffer(const QByteArray& Bytes, TExeKind Kind, unsigned Wanted) noexcept
{
  try {
    const TImageFile file(Bytes);
    return ReadFacts(file, IsPeImageKind(Kind), IsNeModuleKind(Kind), Wanted);
  } catch (const std::bad_alloc&) {
  }
  return TModuleFacts();
}

QString FileVersionText(const TModuleFacts& Facts)
{
  // A version resource can lack its fixed numbers, so both conditions are tested before
  // formatting.
  return Facts.Version && Facts.Version->HaveFixed ? VersionText(Facts.Version->FileVersion) : QString();
}

QString ProductVersionText(const TModuleFacts& Facts)
{
  return Facts.Version && Facts.Version->HaveFixed ? VersionText(Facts.Version->ProductVersion) : QString();
}
