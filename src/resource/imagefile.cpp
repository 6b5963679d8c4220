/*
 * Presents a module, whether a path, a caller's descriptor or bytes in memory, as one byte source
 * whose size is fixed at construction. Reads are checked against that size first and then go to
 * the source. System failures leave as EOSError and bad contents as EResourceError, while a range
 * outside the file is just an empty result.
 */
#include "resource/imagefile.h"

#include "platform/error.h"
#include "platform/safeopen.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void FailErrno(int Err)
{
  throw EOSError(Err, QString::fromLocal8Bit(std::strerror(Err)));
}

}  // namespace

void FailSystem(int Err)
{
  FailErrno(Err);
}

void FailResource(TResourceError Code)
{
  switch (Code) {
    case TResourceError::InvalidData:
      throw EResourceError(Code, QStringLiteral("The data is invalid."));
    case TResourceError::BadExeFormat:
      throw EResourceError(Code, QStringLiteral("The file is not a valid executable image."));
    case TResourceError::ResourceDataNotFound:
      throw EResourceError(Code, QStringLiteral("The specified image file did not contain a resource section."));
    case TResourceError::ResourceTypeNotFound:
      // Leaves the switch for the throw below, which also catches values outside the enum, so the
      // function never returns.
      break;
  }
  throw EResourceError(TResourceError::ResourceTypeNotFound,
                       QStringLiteral("The specified resource type cannot be found in the image file."));
}

TImageFile::TImageFile(const QString& Path)
{
  platform::TRegularFile file = platform::OpenRegularFile(Path);
  if (file.NotRegular()) {
    if (S_ISDIR(file.Stat().st_mode)) FailErrno(EISDIR);
    FailResource(TResourceError::BadExeFormat);
  }
  if (!file.IsOpen()) FailErrno(file.Error());
  FSize = quint64(file.Stat().st_size);
  // Ownership moves only after the checks: a throwing constructor runs no destructor, so until
  // here the local file must be the one to close the descriptor.
  FFd = file.Release();
  FOwnsFd = true;
  FSource = peimage::TByteSource::FromFd(FFd, FSize);
}

TImageFile::TImageFile(const QByteArray& Contents)
    : FSize(quint64(Contents.size())),
      FContents(Contents),
      FSource(peimage::TByteSource::FromMemory(FContents.constData(), std::size_t(FContents.size())))
{
}

TImageFile::TImageFile(int OpenFd, quint64 Size)
    : FFd(OpenFd), FSize(Size), FSource(peimage::TByteSource::FromFd(OpenFd, Size))
{
}

TImageFile::~TImageFile()
{
  if (FOwnsFd) ::close(FFd);
}

std::optional<QByteArray> TImageFile::Read(quint64 Offset, quint64 Length) const
{
  // Checked before the allocation, so a wild Length from a broken header cannot ask for more
  // memory than the file's size.
  if (!Contains(Offset, Length)) return std::nullopt;
  QByteArray buffer(qsizetype(Length), Qt::Uninitialized);
  switch (FSource.Read(Offset, buffer.data(), std::size_t(Length))) {
    case peimage::TStatus::Ok: return buffer;
    case peimage::TStatus::ReadError: FailSystem(FSource.LastError());
    default: return std::nullopt;  // the file shrank under us
  }
}

peimage::TLeReader LeReader(const QByteArray& Bytes)
{
  return peimage::TLeReader(reinterpret_cast<const unsigned char*>(Bytes.constData()), std::size_t(Bytes.size()));
}

quint32 Le16(const QByteArray& Bytes, qsizetype At)
{
  // A negative position is answered before the cast to size_t would make it huge.
  return At < 0 ? 0 : LeReader(Bytes).U16(std::size_t(At));
}

quint32 Le32(const QByteArray& Bytes, qsizetype At)
{
  return At < 0 ? 0 : LeReader(Bytes).U32(std::size_t(At));
}
