// The icon reader's resource walk: the input as a whole module (PE or NE),
// its first icon group and the image that fits 16 or 32 pixels. Built with
// DECODE, the chosen image is decoded by Qt's image readers too, and the
// input is also decoded as an icon image on its own.

#include "resource/moduleicon.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size)
{
  // The contents read from memory: the walk is what is fuzzed, not the file calls.
  const TImageFile File(QByteArray::fromRawData(reinterpret_cast<const char*>(Data), qsizetype(Size)));
  // The size asked for (16 or 32 pixels) follows the input's length.
  const auto Icon = ReadModuleIcon(File, Size % 2 ? 32 : 16);
  if (Icon) {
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
