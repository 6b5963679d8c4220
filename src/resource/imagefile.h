#pragma once
// Bounded reads from a module file, and the error codes of the readers of its
// resources.

#include <QByteArray>
#include <QString>

#include <optional>

// Codes carried by the EOSError that the readers raise. Failures to open or
// read the file carry errno and its strerror text instead.
enum : int {
  ERROR_INVALID_DATA = 13,               // the data is malformed or lies outside the file
  ERROR_BAD_EXE_FORMAT = 193,            // not a module the reader knows, or broken headers
  ERROR_RESOURCE_DATA_NOT_FOUND = 1812,  // no resource section
  ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,  // no resource of the type, name or language asked for
};

// Throws the EOSError of Code with its message.
[[noreturn]] void FailResource(int Code);

// A regular file opened for positioned reads. Opening a FIFO does not wait
// for a writer; anything but a regular file is refused.
class TImageFile {
public:
  // Throws EOSError: errno when the file cannot be opened (EISDIR for a
  // folder), ERROR_BAD_EXE_FORMAT when it is not a regular file.
  explicit TImageFile(const QString& Path);
  // A file's contents already in memory.
  explicit TImageFile(const QByteArray& Contents);
  ~TImageFile();
  TImageFile(const TImageFile&) = delete;
  TImageFile& operator=(const TImageFile&) = delete;

  quint64 Size() const { return FSize; }
  bool Contains(quint64 Offset, quint64 Length) const { return Offset <= FSize && Length <= FSize - Offset; }

  // Exactly Length bytes at Offset, or nullopt when they lie (partly) beyond
  // the end of the file. A failing read raises its errno.
  std::optional<QByteArray> Read(quint64 Offset, quint64 Length) const;

private:
  int FFd = -1;  // -1: the contents are in FContents
  quint64 FSize = 0;
  QByteArray FContents;
};

// Little-endian integers from a byte array; the caller checks bounds.
quint32 Le16(const QByteArray& Bytes, qsizetype At);
quint32 Le32(const QByteArray& Bytes, qsizetype At);
