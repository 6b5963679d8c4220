#include "modulefacts/modulefacts.h"

#include "modulefacts/filehash.h"
#include "platform/error.h"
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
