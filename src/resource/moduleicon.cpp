#include "resource/moduleicon.h"

#include "platform/error.h"
#include "resource/resourcewalk.h"

#include <QBuffer>
#include <QImageReader>


namespace {

constexpr quint32 RT_ICON = 3, RT_GROUP_ICON = 14;

// A group holds a few dozen images at most; the count is 16 bits.
constexpr quint64 MaxGroupBytes = 6 + 14 * 0xFFFF;
// A 256-pixel image of 32 bits with its mask is 270,376 bytes.
constexpr quint64 MaxImageBytes = 1 << 20;
constexpr int MaxSide = 256;
// Bytes a PNG icon may hold beyond its pixels: palette, colour profile, texts.
constexpr quint64 PngChunkAllowance = 64 * 1024;

const QByteArray PngSignature("\x89PNG\r\n\x1A\n", 8);

// Bits per pixel of an entry, from its colour count when it declares none.
int Depth(const TIconEntry& E)
{
  if (E.BitCount > 0) return E.BitCount;
  if (E.Colors == 0) return 8;
  int bits = 1;
  while ((1 << bits) < E.Colors && bits < 8) ++bits;
  return bits;
}

QImage ReadImage(const QByteArray& Data, const char* Format)
{
  QBuffer buffer;
  buffer.setData(Data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, Format);
  reader.setDecideFormatFromContent(false);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > MaxSide || size.height() > MaxSide) return QImage();
  QImage image = reader.read();
  if (image.width() > MaxSide || image.height() > MaxSide) return QImage();
  return image;
}

}  // namespace

QList<TIconEntry> IconGroupEntries(const QByteArray& Group)
{
  QList<TIconEntry> entries;
  if (Group.size() < 6 || Le16(Group, 0) != 0 || Le16(Group, 2) != 1) return entries;
  const qsizetype count = qMin<qsizetype>(Le16(Group, 4), (Group.size() - 6) / 14);
  for (qsizetype i = 0; i < count; ++i) {
    const qsizetype at = 6 + i * 14;
    TIconEntry e;
    e.Width = quint8(Group[at]) ? quint8(Group[at]) : 256;
    e.Height = quint8(Group[at + 1]) ? quint8(Group[at + 1]) : 256;
    e.Colors = quint8(Group[at + 2]);
    e.BitCount = int(Le16(Group, at + 6));
    e.Bytes = Le32(Group, at + 8);
    e.Id = Le16(Group, at + 12);
    entries.append(e);
  }
  return entries;
}

int BestIconEntry(const QList<TIconEntry>& Entries, int Size)
{
  // Smaller is better: exact, then larger (by how much), then smaller.
  const auto sizeRank = [Size](int Side) -> qint64 {
    if (Side == Size) return 0;
    if (Side > Size) return Side - Size;
    return 1000 + (Size - Side);
  };
  int best = -1;
  for (int i = 0; i < Entries.size(); ++i) {
    if (best < 0) {
      best = i;
      continue;
    }
    const TIconEntry &e = Entries[i], &b = Entries[best];
    const qint64 re = sizeRank(qMax(e.Width, e.Height)), rb = sizeRank(qMax(b.Width, b.Height));
    if (re < rb || (re == rb && Depth(e) > Depth(b))) best = i;
  }
  return best;
}

std::optional<TModuleIcon> ReadModuleIcon(const QString& Path, int Size)
{
  try {
    return ReadModuleIcon(TImageFile(Path), Size);
  } catch (const EError&) {
    return std::nullopt;
  }
}

std::optional<TModuleIcon> ReadModuleIcon(const TImageFile& File, int Size)
{
  try {
    const TModuleResources resources(File, true);
    const QByteArray group =
        resources.Read(resources.Locate(RT_GROUP_ICON, TModuleResources::TPick::First), MaxGroupBytes);
    const QList<TIconEntry> entries = IconGroupEntries(group);
    const int best = BestIconEntry(entries, Size);
    if (best < 0) return std::nullopt;
    const TResourceData where =
        resources.Locate(RT_ICON, TModuleResources::TPick::Exactly, entries[best].Id);
    if (where.Size > MaxImageBytes) return std::nullopt;
    return TModuleIcon{entries[best], resources.Read(where, MaxImageBytes)};
  } catch (const EError&) {
    return std::nullopt;
  }
}

bool PngFitsItsSize(const QByteArray& Data)
{
  // The signature, then the IHDR chunk: length 13, type, width, height (big-endian).
  if (Data.size() < 33 || Data.mid(12, 4) != "IHDR") return false;
  const auto be32 = [&](qsizetype At) {
    return quint32(quint8(Data[At])) << 24 | quint32(quint8(Data[At + 1])) << 16 | quint32(quint8(Data[At + 2])) << 8 |
           quint32(quint8(Data[At + 3]));
  };
  const quint64 width = be32(16), height = be32(20);
  if (width < 1 || width > MaxSide || height < 1 || height > MaxSide) return false;
  // Eight bytes a pixel (16-bit RGBA) and a filter byte a row, uncompressed,
  // twice over, and room for the chunks beside the image.
  const quint64 callsFor = 2 * (height * (width * 8 + 1)) + PngChunkAllowance;
  return quint64(Data.size()) <= callsFor;
}

QImage DecodeModuleIcon(const TModuleIcon& Icon)
{
  const QByteArray& data = Icon.Data;
  if (data.startsWith(PngSignature)) return PngFitsItsSize(data) ? ReadImage(data, "png") : QImage();

  // A DIB: its header's width, and its height covering the image and the mask.
  if (data.size() < 40 || Le32(data, 0) < 40) return QImage();
  const qint32 width = qint32(Le32(data, 4)), height = qint32(Le32(data, 8));
  if (width < 1 || width > MaxSide || height < 2 || height > 2 * MaxSide) return QImage();

  // One ICO directory entry pointing just behind itself.
  QByteArray ico(22, '\0');
  ico[2] = 1;
  ico[4] = 1;
  ico[6] = char(Icon.Entry.Width & 0xFF);
  ico[7] = char(Icon.Entry.Height & 0xFF);
  ico[8] = char(Icon.Entry.Colors);
  ico[10] = 1;
  ico[12] = char(Icon.Entry.BitCount & 0xFF);
  ico[13] = char((Icon.Entry.BitCount >> 8) & 0xFF);
  const quint32 bytes = quint32(data.size());
  for (int i = 0; i < 4; ++i) ico[14 + i] = char((bytes >> (8 * i)) & 0xFF);
  ico[18] = 22;
  ico.append(data);
  return ReadImage(ico, "ico");
}

QImage ModuleIconImage(const QString& Path, int Size)
{
  const auto icon = ReadModuleIcon(Path, Size);
  return icon ? DecodeModuleIcon(*icon) : QImage();
}
