#pragma once
// Modules with icon resources built in memory: PE32 images with a resource
// section and NE images with a resource table, and icon groups made from ICO
// files that Qt's ICO writer produced.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QList>
#include <QTest>

inline void Put16(QByteArray& B, qsizetype At, quint32 V)
{
  if (B.size() < At + 2) B.resize(At + 2, '\0');
  B[At] = char(V & 0xFF);
  B[At + 1] = char((V >> 8) & 0xFF);
}

inline void Put32(QByteArray& B, qsizetype At, quint32 V)
{
  Put16(B, At, V & 0xFFFF);
  Put16(B, At + 2, V >> 16);
}

inline quint32 Get16(const QByteArray& B, qsizetype At)
{
  return quint32(quint8(B[At])) | quint32(quint8(B[At + 1])) << 8;
}

inline quint32 Get32(const QByteArray& B, qsizetype At)
{
  return Get16(B, At) | Get16(B, At + 2) << 16;
}

struct TFixtureResource {
  quint32 Type, Id;
  QByteArray Data;
};

// An icon group and its images: an ICO file's directory turned into a group
// directory whose images are numbered FirstId, FirstId + 1, ...
inline QList<TFixtureResource> IconResources(const QByteArray& Ico, quint32 FirstId = 1, quint32 GroupId = 1)
{
  QList<TFixtureResource> list;
  const quint32 count = Get16(Ico, 4);
  QByteArray group(6, '\0');
  Put16(group, 2, 1);
  Put16(group, 4, count);
  for (quint32 i = 0; i < count; ++i) {
    const qsizetype at = 6 + qsizetype(i) * 16;
    QByteArray entry = Ico.mid(at, 12);  // width, height, colours, reserved, planes, bits, size
    Put16(entry, 12, FirstId + i);
    group += entry;
    list.append({3, FirstId + i, Ico.mid(Get32(Ico, at + 12), Get32(Ico, at + 8))});
  }
  list.append({14, GroupId, group});
  return list;
}

// An ICO file of Images, written by Qt's ICO writer.
inline QByteArray IcoFile(const QList<QImage>& Images)
{
  // The writer takes one image per write; join their directories.
  QList<QByteArray> parts;
  for (const QImage& image : Images) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ico");
    if (!writer.write(image)) return QByteArray();
    parts.append(buffer.data());
  }
  const qsizetype count = parts.size();
  QByteArray ico(6 + 16 * count, '\0');
  Put16(ico, 2, 1);
  Put16(ico, 4, quint32(count));
  for (qsizetype i = 0; i < count; ++i) {
    const QByteArray& one = parts[i];
    const QByteArray data = one.mid(Get32(one, 18), Get32(one, 14));
    QByteArray entry = one.mid(6, 16);
    Put32(entry, 12, quint32(ico.size()));
    ico.replace(6 + 16 * i, 16, entry);
    ico += data;
  }
  return ico;
}

// A test picture: a diagonal gradient of Side pixels with a transparent corner.
inline QImage Picture(int Side, QRgb Tint)
{
  QImage image(Side, Side, QImage::Format_ARGB32);
  for (int y = 0; y < Side; ++y)
    for (int x = 0; x < Side; ++x)
      image.setPixel(x, y, (x < 2 && y < 2) ? 0 : qRgba((qRed(Tint) + 7 * x) & 0xFF, (qGreen(Tint) + 5 * y) & 0xFF,
                                                       qBlue(Tint), 0xFF));
  return image;
}

// File offsets of the parts of a built module, for tests that break them.
struct TFixtureLayout {
  qsizetype Root = 0;                 // PE: the root directory; NE: the resource table
  QList<qsizetype> TypeDirs;          // PE: one name directory per type, in type order
  QList<qsizetype> LanguageDirs;      // PE: per resource, in the order given
  QList<qsizetype> DataEntries;       // PE: per resource; NE: its name record
  QList<qsizetype> Data;              // per resource
};

// A PE32 image whose one section ".rsrc" (RVA 0x1000, file offset 0x400)
// holds Resources, each named by number with one language (U.S. English).
// Types must come grouped, in ascending order.
inline QByteArray PeWithResources(const QList<TFixtureResource>& Resources, TFixtureLayout* Layout = nullptr)
{
  QList<quint32> types;
  for (const auto& r : Resources)
    if (types.isEmpty() || types.last() != r.Type) types.append(r.Type);
  TFixtureLayout l;
  QByteArray s;
  qsizetype at = 16 + 8 * types.size();
  QList<qsizetype> typeDirs;
  for (quint32 t : types) {
    typeDirs.append(at);
    qsizetype n = 0;
    for (const auto& r : Resources) n += r.Type == t;
    at += 16 + 8 * n;
  }
  QList<qsizetype> langDirs, entries, data;
  for (qsizetype i = 0; i < Resources.size(); ++i, at += 24) langDirs.append(at);
  for (qsizetype i = 0; i < Resources.size(); ++i, at += 16) entries.append(at);
  for (const auto& r : Resources) {
    data.append(at);
    at += (r.Data.size() + 3) & ~qsizetype(3);
  }
  s.resize(at, '\0');
  constexpr quint32 Sub = 0x80000000u;
  Put16(s, 14, quint32(types.size()));
  for (qsizetype t = 0; t < types.size(); ++t) {
    Put32(s, 16 + 8 * t, types[t]);
    Put32(s, 16 + 8 * t + 4, Sub | quint32(typeDirs[t]));
    qsizetype k = 0;
    for (qsizetype i = 0; i < Resources.size(); ++i) {
      if (Resources[i].Type != types[t]) continue;
      Put32(s, typeDirs[t] + 16 + 8 * k, Resources[i].Id);
      Put32(s, typeDirs[t] + 16 + 8 * k + 4, Sub | quint32(langDirs[i]));
      ++k;
    }
    Put16(s, typeDirs[t] + 14, quint32(k));
  }
  for (qsizetype i = 0; i < Resources.size(); ++i) {
    Put16(s, langDirs[i] + 14, 1);
    Put32(s, langDirs[i] + 16, 0x409);
    Put32(s, langDirs[i] + 20, quint32(entries[i]));
    Put32(s, entries[i], 0x1000 + quint32(data[i]));
    Put32(s, entries[i] + 4, quint32(Resources[i].Data.size()));
    s.replace(data[i], Resources[i].Data.size(), Resources[i].Data);
  }

  QByteArray b(0x400, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x80);
  b[0x80] = 'P';
  b[0x81] = 'E';
  Put16(b, 0x84, 0x14C);
  Put16(b, 0x86, 1);     // sections
  Put16(b, 0x94, 0xE0);  // optional header size
  Put16(b, 0x96, 0x0102);
  const qsizetype opt = 0x98;
  Put16(b, opt, 0x10B);
  Put32(b, opt + 60, 0x400);  // SizeOfHeaders
  Put32(b, opt + 92, 16);     // NumberOfRvaAndSizes
  Put32(b, opt + 96 + 16, 0x1000);
  Put32(b, opt + 96 + 20, quint32(s.size()));
  const qsizetype sec = opt + 0xE0;
  b.replace(sec, 5, ".rsrc");
  Put32(b, sec + 8, quint32(s.size()));
  Put32(b, sec + 12, 0x1000);
  Put32(b, sec + 16, quint32(s.size()));
  Put32(b, sec + 20, 0x400);
  const auto shift = [](QList<qsizetype> v) {
    for (auto& x : v) x += 0x400;
    return v;
  };
  l.Root = 0x400;
  l.TypeDirs = shift(typeDirs);
  l.LanguageDirs = shift(langDirs);
  l.DataEntries = shift(entries);
  l.Data = shift(data);
  if (Layout) *Layout = l;
  return b + s;
}

// An NE image whose resource table (alignment shift 4) lists Resources, types
// grouped; the data follows at 16-byte boundaries.
inline QByteArray NeWithResources(const QList<TFixtureResource>& Resources, TFixtureLayout* Layout = nullptr)
{
  TFixtureLayout l;
  QByteArray b(0xC0, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x80);
  b[0x80] = 'N';
  b[0x81] = 'E';
  QByteArray table(2, '\0');
  Put16(table, 0, 4);
  QList<qsizetype> records;
  for (qsizetype i = 0; i < Resources.size();) {
    const quint32 type = Resources[i].Type;
    qsizetype n = 0;
    while (i + n < Resources.size() && Resources[i + n].Type == type) ++n;
    const qsizetype at = table.size();
    table.resize(at + 8 + 12 * n, '\0');
    Put16(table, at, 0x8000 | type);
    Put16(table, at + 2, quint32(n));
    for (qsizetype k = 0; k < n; ++k) {
      records.append(at + 8 + 12 * k);
      Put16(table, at + 8 + 12 * k + 6, 0x8000 | Resources[i + k].Id);
    }
    i += n;
  }
  table.append(2, '\0');  // the end of the types
  Put16(b, 0x80 + 0x24, 0x40);
  Put16(b, 0x80 + 0x26, quint32(0x40 + table.size()));
  l.Root = 0xC0;
  qsizetype at = (0xC0 + table.size() + 15) & ~qsizetype(15);
  for (qsizetype i = 0; i < Resources.size(); ++i) {
    const qsizetype length = (Resources[i].Data.size() + 15) & ~qsizetype(15);
    Put16(table, records[i], quint32(at >> 4));
    Put16(table, records[i] + 2, quint32(length >> 4));
    l.DataEntries.append(0xC0 + records[i]);
    l.Data.append(at);
    at += length;
  }
  b += table;
  b.resize(at, '\0');
  for (qsizetype i = 0; i < Resources.size(); ++i) b.replace(l.Data[i], Resources[i].Data.size(), Resources[i].Data);
  if (Layout) *Layout = l;
  return b;
}
