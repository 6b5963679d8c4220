#pragma once
// Small on-disk fixtures shared by the walk and the headless-scanner tests.

#include <QByteArray>
#include <QtTest>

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
