#pragma once
// Bounded reads from a module file, and the errors of the readers of its
// resources.

#include "peimage/bytesource.h"
#include "peimage/lereader.h"
#include "platform/error.h"

#include <QByteArray>
#include <QString>

#include <optional>

// What a reader of a module's resources found wrong. The numbers are the
// system codes the messages go with; they are the EOSError's code too.
enum class TResourceError : int {
  InvalidData = 13,             // the data is malformed or lies outside the file
  BadExeFormat = 193,           // not a module the reader knows, or broken headers
  ResourceDataNotFound = 1812,  // no resource section
  ResourceTypeNotFound = 1813,  // no resource of the type, name or language asked for
};

// The error the readers raise for what they find in the file. Failures to
// open or read the file are plain EOSErrors carrying errno and its strerror
// text instead, so the two never mix even where the numbers meet.
class EResourceError : public EOSError {
public:
  EResourceError(TResourceError Code, QString Message) : EOSError(int(Code), std::move(Message)), FCode(Code) {}
  TResourceError Code() const noexcept { return FCode; }

private:
  TResourceError FCode;
};

// Throws the EResourceError of Code with its message.
[[noreturn]] void FailResource(TResourceError Code);
// Throws the EOSError of the system error Err with its strerror text.
[[noreturn]] void FailSystem(int Err);

// A regular file opened for positioned reads. Opening a FIFO does not wait
// for a writer; anything but a regular file is refused.
class TImageFile {
public:
  // Throws EOSError: errno when the file cannot be opened (EISDIR for a
  // folder), EResourceError BadExeFormat when it is not a regular file.
  explicit TImageFile(const QString& Path);
  // A file's contents already in memory.
  explicit TImageFile(const QByteArray& Contents);
  // A regular file of Size bytes that the caller has open and keeps open
  // while this is used; it is not closed here.
  TImageFile(int OpenFd, quint64 Size);
  ~TImageFile();
  TImageFile(const TImageFile&) = delete;
  TImageFile& operator=(const TImageFile&) = delete;

  quint64 Size() const { return FSize; }
  bool Contains(quint64 Offset, quint64 Length) const { return Offset <= FSize && Length <= FSize - Offset; }
  // The file's bytes for the image reader (peimage/peimage.h).
  const peimage::TByteSource& Source() const { return FSource; }

  // Exactly Length bytes at Offset, or nullopt when they lie (partly) beyond
  // the end of the file. A failing read raises its errno.
  std::optional<QByteArray> Read(quint64 Offset, quint64 Length) const;

private:
  int FFd = -1;  // -1: the contents are in FContents
  bool FOwnsFd = false;
  quint64 FSize = 0;
  QByteArray FContents;
  peimage::TByteSource FSource;
};

// The bounds-checked little-endian reader over a byte array.
peimage::TLeReader LeReader(const QByteArray& Bytes);
// Little-endian integers from a byte array; 0 for a field past its end.
quint32 Le16(const QByteArray& Bytes, qsizetype At);
quint32 Le32(const QByteArray& Bytes, qsizetype At);
