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

void FailResource(int Code)
{
  switch (Code) {
    case ERROR_INVALID_DATA:
      throw EOSError(Code, QStringLiteral("The data is invalid."));
    case ERROR_BAD_EXE_FORMAT:
      throw EOSError(Code, QStringLiteral("The file is not a valid executable image."));
    case ERROR_RESOURCE_DATA_NOT_FOUND:
      throw EOSError(Code, QStringLiteral("The specified image file did not contain a resource section."));
    case ERROR_RESOURCE_TYPE_NOT_FOUND:
    default:
      throw EOSError(ERROR_RESOURCE_TYPE_NOT_FOUND,
                     QStringLiteral("The specified resource type cannot be found in the image file."));
  }
}

TImageFile::TImageFile(const QString& Path)
{
  platform::TRegularFile file = platform::OpenRegularFile(Path);
  if (file.NotRegular()) {
    if (S_ISDIR(file.Stat().st_mode)) FailErrno(EISDIR);
    FailResource(ERROR_BAD_EXE_FORMAT);
  }
  if (!file.IsOpen()) FailErrno(file.Error());
  FSize = quint64(file.Stat().st_size);
  FFd = file.Release();
}

TImageFile::TImageFile(const QByteArray& Contents) : FSize(quint64(Contents.size())), FContents(Contents) {}

TImageFile::~TImageFile()
{
  if (FFd >= 0) ::close(FFd);
}

std::optional<QByteArray> TImageFile::Read(quint64 Offset, quint64 Length) const
{
  if (!Contains(Offset, Length)) return std::nullopt;
  if (FFd < 0) return FContents.mid(qsizetype(Offset), qsizetype(Length));
  QByteArray buffer(qsizetype(Length), Qt::Uninitialized);
  quint64 done = 0;
  while (done < Length) {
    const ssize_t n = ::pread(FFd, buffer.data() + done, size_t(Length - done), off_t(Offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      FailErrno(errno);
    }
    if (n == 0) return std::nullopt;  // the file shrank under us
    done += quint64(n);
  }
  return buffer;
}

quint32 Le16(const QByteArray& Bytes, qsizetype At)
{
  return quint32(quint8(Bytes[At])) | quint32(quint8(Bytes[At + 1])) << 8;
}

quint32 Le32(const QByteArray& Bytes, qsizetype At)
{
  return Le16(Bytes, At) | Le16(Bytes, At + 2) << 16;
}
