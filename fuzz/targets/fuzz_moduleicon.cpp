// The icon reader's resource walk: the input as a whole module (PE or NE),
// its first icon group and the image that fits 16 and 32 pixels. Built with
// DECODE, the chosen image is decoded by Qt's image readers too, and the
// input is also decoded as an icon image on its own.

#include "memfile.h"
#include "resource/moduleicon.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  static TMemFile File;
  const QString& Path = File.Fill(Data, Size);
  for (const int Side : {16, 32}) {
    const auto Icon = ReadModuleIcon(Path, Side);
    if (!Icon) continue;
    // The data of an image is bounded, whatever its entry declares.
    if (Icon->Data.size() > (1 << 20) || qsizetype(Icon->Data.size()) > qsizetype(Size)) std::abort();
#ifdef DECODE
    const QImage Image = DecodeModuleIcon(*Icon);
    if (Image.width() > 256 || Image.height() > 256) std::abort();
#endif
  }
#ifdef DECODE
  if (Size >= 2) {
    // The first two bytes as the directory entry's width and bits per pixel.
    TModuleIcon Raw;
    Raw.Entry.Width = Raw.Entry.Height = Data[0] ? Data[0] : 256;
    Raw.Entry.BitCount = Data[1];
    Raw.Data = QByteArray(reinterpret_cast<const char*>(Data) + 2, qsizetype(Size - 2));
    const QImage Image = DecodeModuleIcon(Raw);
    if (Image.width() > 256 || Image.height() > 256) std::abort();
  }
#endif
  return 0;
}
