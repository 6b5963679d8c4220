// The version-block reader: the input as a whole file (ELF section or PE
// resources), then as a raw VS_VERSIONINFO block.

#include "about/versioninfo.h"
#include "memfile.h"
#include "platform/error.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static TMemFile File;
  const QString& Path = File.Fill(Data, Size);
  try {
    const QByteArray Block = ReadVersionBlock(Path);
    // The root length bounds the block.
    if (Block.size() > 65535) std::abort();
    (void)VersionDataFromBlock(Block);
  } catch (const EOSError&) {
  }
  (void)GetFileVersion(Path);

  const QByteArray Raw = QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size));
  try {
    (void)VersionDataFromBlock(Raw);
  } catch (const EOSError&) {
  }
  (void)FixedFileVersionMS(Raw);
  return 0;
}
