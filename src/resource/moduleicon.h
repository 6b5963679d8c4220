#pragma once
// A module's own icon: of the first icon group in its resources (PE or NE),
// the image that best fits a square of a given size. Images are decoded by
// Qt's image readers: an icon image wrapped in a one-image ICO file, a
// PNG-compressed image as PNG.

#include "resource/imagefile.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// One image of an icon group, as the group's directory describes it.
struct TIconEntry {
  int Width = 0, Height = 0;  // 1 to 256
  int Colors = 0;             // 0 for 256 colours and more
  int BitCount = 0;           // bits per pixel as declared (0 when not)
  quint32 Bytes = 0;          // declared size of the image
  quint32 Id = 0;             // number of its icon resource
};

// The entries of a group icon directory (reserved 0, type 1, a count, then
// 14 bytes per image); entries past the data are dropped, and a directory
// with a wrong header has none.
QList<TIconEntry> IconGroupEntries(const QByteArray& Group);

// The index of the entry that best fits Size pixels square: that size, else
// the smallest larger one, else the largest smaller one; of equal sizes the
// one with the most colours, then the first. -1 when there is none.
int BestIconEntry(const QList<TIconEntry>& Entries, int Size);

struct TModuleIcon {
  TIconEntry Entry;
  QByteArray Data;  // the icon resource: a DIB with its mask, or a PNG file
};

// The image of the module's first icon group that best fits Size pixels;
// nullopt when the module has no icon, cannot be read, or its resources are
// malformed or declare more than an icon can hold. Never throws.
std::optional<TModuleIcon> ReadModuleIcon(const QString& Path, int Size);
std::optional<TModuleIcon> ReadModuleIcon(const TImageFile& File, int Size);

// Whether PNG data (from its signature on) is no larger than the width and
// height its header declares call for: at most twice the bytes of its pixels
// at 16 bits a channel uncompressed, and 64 KiB more. Data far larger would
// only make the decoder inflate what is never shown.
bool PngFitsItsSize(const QByteArray& Data);

// The decoded image; null when the data is malformed, wider or taller than
// 256 pixels, or a PNG that does not fit its size (PngFitsItsSize).
QImage DecodeModuleIcon(const TModuleIcon& Icon);

// Both: the module's own icon for Size pixels, or a null image.
QImage ModuleIconImage(const QString& Path, int Size);
