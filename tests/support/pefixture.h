#pragma once
// Small on-disk fixtures shared by the walk and the headless-scanner tests.

#include <QByteArray>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

// A 512-byte PE32 image; Dll sets IMAGE_FILE_DLL.
inline QByteArray Pe32Image(bool Dll)
{
  QByteArray b(512, '\0');
  auto put16 = [&b](int at, quint16 v) { b[at] = char(v & 0xFF); b[at + 1] = char(v >> 8); };
  b[0] = 'M';
  b[1] = 'Z';
  put16(2, 0);      // e_cblp
  put16(4, 2);      // e_cp: declared length 512
  put16(24, 0x40);  // e_lfarlc
  put16(60, 0x80);  // e_lfanew
  b[0x80] = 'P';
  b[0x81] = 'E';
  put16(0x84, 0x14C);                      // Machine
  put16(0x84 + 16, 0xE0);                  // SizeOfOptionalHeader
  put16(0x84 + 18, Dll ? 0x2102 : 0x0102); // Characteristics
  put16(0x98, 0x10B);                      // optional-header magic
  return b;
}

// Writes Data to the file at Path, given as raw bytes (names need not be UTF-8).
inline void WriteBytes(const QByteArray& Path, const QByteArray& Data)
{
  const int fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  QVERIFY2(fd >= 0, Path.constData());
  QCOMPARE(::write(fd, Data.constData(), size_t(Data.size())), ssize_t(Data.size()));
  ::close(fd);
}

// A PE image with chosen header fields, for the details reader. Layout:
// MZ header, PE header at NewHeader, the optional header, the section table, and
// one section ".text" at RVA 0x1000 whose raw data (0x200 bytes) sits at file
// offset 0x400. With Clr, the CLR runtime header is placed at ClrRva (in the
// section, or at the same file offset below it). With LoadConfigSize, a load
// configuration of that declared size sits at RVA 0x1100 (file offset 0x500).
struct TPeSpec {
  quint16 Machine = 0x14C;
  bool Pe64 = false;
  quint16 Magic = 0;                 // 0: 0x10B, or 0x20B with Pe64
  quint16 Subsystem = 3;
  quint32 RvaCount = 16;             // NumberOfRvaAndSizes
  int SizeOfOptionalHeader = -1;     // -1: the size that holds RvaCount directories
  quint16 Sections = 1;              // declared number of sections
  quint32 SectionRawSize = 0x200;
  bool Clr = false;
  quint32 ClrRva = 0x1008;
  quint32 ClrSize = 72;
  quint32 ClrFlags = 0x1;            // COMIMAGE_FLAGS_ILONLY
  int TruncateTo = -1;               // cut the file to this many bytes
  int NewHeader = 0x80;              // e_lfanew; room up to 0x2A0 before the section data
  quint32 SizeOfHeaders = 0;
  quint64 ImageBase = 0x400000;
  quint32 SizeOfImage = 0x2000;
  quint32 LoadConfigSize = 0;        // 0: no load configuration directory
  quint64 ChpeMetadataPointer = 0;   // written when the declared size holds it
  quint16 DosPages = 3;              // e_cp: declared length 0x600
};

// A TPeSpec for Machine, a PE32+ image when Pe64, of Subsystem; the
// rest as TPeSpec has it.
inline TPeSpec PeSpecFor(quint16 Machine, bool Pe64, quint16 Subsystem)
{
  TPeSpec s;
  s.Machine = Machine;
  s.Pe64 = Pe64;
  s.Subsystem = Subsystem;
  return s;
}

inline QByteArray PeImage(const TPeSpec& S)
{
  QByteArray b(0x600, '\0');
  auto put16 = [&b](int at, quint32 v) { b[at] = char(v & 0xFF); b[at + 1] = char((v >> 8) & 0xFF); };
  auto put32 = [&put16](int at, quint32 v) { put16(at, v & 0xFFFF); put16(at + 2, v >> 16); };
  b[0] = 'M';
  b[1] = 'Z';
  put16(4, S.DosPages);  // e_cp
  put16(24, 0x40);  // e_lfarlc
  put16(60, quint32(S.NewHeader));  // e_lfanew
  b[S.NewHeader] = 'P';
  b[S.NewHeader + 1] = 'E';
  const int coff = S.NewHeader + 4, opt = S.NewHeader + 24;
  const int dirsAt = S.Pe64 ? 112 : 96;
  const int optSize = S.SizeOfOptionalHeader >= 0 ? S.SizeOfOptionalHeader
                                                  : dirsAt + 8 * int(qMin<quint32>(S.RvaCount, 16));
  put16(coff, S.Machine);
  put16(coff + 2, S.Sections);
  put16(coff + 16, quint32(optSize));
  put16(coff + 18, 0x0102);
  put16(opt, S.Magic ? S.Magic : (S.Pe64 ? 0x20B : 0x10B));
  put16(opt + 68, S.Subsystem);
  put32(opt + dirsAt - 4, S.RvaCount);
  const bool pe64 = S.Pe64;
  if (pe64) {
    put32(opt + 24, quint32(S.ImageBase));
    put32(opt + 28, quint32(S.ImageBase >> 32));
  } else {
    put32(opt + 28, quint32(S.ImageBase));
  }
  put32(opt + 56, S.SizeOfImage);
  put32(opt + 60, S.SizeOfHeaders);
  if (S.Clr) {
    put32(opt + dirsAt + 14 * 8, S.ClrRva);
    put32(opt + dirsAt + 14 * 8 + 4, S.ClrSize);
    const bool inSection = S.ClrRva >= 0x1000 && S.ClrRva < 0x1200;
    const qint64 at = inSection ? 0x400 + (S.ClrRva - 0x1000) : S.ClrRva;
    if (at + 20 <= b.size()) {
      put32(int(at), 72);  // cb
      put32(int(at) + 16, S.ClrFlags);
    }
  }
  if (S.LoadConfigSize) {
    put32(opt + dirsAt + 10 * 8, 0x1100);
    put32(opt + dirsAt + 10 * 8 + 4, pe64 ? 0x140 : 0xC0);
    put32(0x500, S.LoadConfigSize);
    const int ptrAt = pe64 ? 0xC8 : 0x7C;
    if (S.LoadConfigSize >= quint32(ptrAt + (pe64 ? 8 : 4))) {
      put32(0x500 + ptrAt, quint32(S.ChpeMetadataPointer));
      if (pe64) put32(0x500 + ptrAt + 4, quint32(S.ChpeMetadataPointer >> 32));
    }
  }
  const int table = opt + optSize;
  if (S.Sections > 0 && table + 40 <= b.size()) {
    b.replace(table, 5, ".text");
    put32(table + 8, 0x200);    // VirtualSize
    put32(table + 12, 0x1000);  // VirtualAddress
    put32(table + 16, S.SectionRawSize);
    put32(table + 20, 0x400);   // PointerToRawData
  }
  if (S.TruncateTo >= 0) b.truncate(S.TruncateTo);
  return b;
}
