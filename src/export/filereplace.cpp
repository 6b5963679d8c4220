#include "export/filereplace.h"

#include "platform/error.h"
#include "platform/fsname.h"
#include "platform/fsquery.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A target that exists and is neither a regular file nor a folder (a FIFO, a
// terminal, a character device, /dev/stdout on a pipe), links followed.
bool IsSpecialFile(const QString& FileName)
{
  struct stat st;
  return platform::StatPath(FileName, st) && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// Writes straight into a special file: it is opened for writing as it is
// (a FIFO waits for its reader), never replaced.
void WriteInto(const QString& FileName, const std::function<void(QIODevice& Out)>& Write)
{
  const QByteArray name = platform::EncodeName(FileName);
  int fd;
  do fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0)
    throw EError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
  QFile file;
  if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    throw EError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  }
  try {
    Write(file);
  } catch (const EError& e) {
    throw EError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, e.Message()));
  }
}

}  // namespace

void ReplaceFile(const QString& FileName, const std::function<void(QIODevice& Out)>& Write)
{
  if (IsSpecialFile(FileName)) return WriteInto(FileName, Write);
  QSaveFile file(FileName);
  file.setDirectWriteFallback(true);
  // Unbuffered: every write reaches the file at once, so that a failing one
  // carries the system's reason (a buffered flush that fails part-way has none).
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    throw EError(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, file.errorString()));
  try {
    Write(file);
  } catch (const EError& e) {
    file.cancelWriting();
    throw EError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, e.Message()));
  }
  if (!file.commit())
    throw EError(QStringLiteral("Cannot write file \"%1\". %2").arg(FileName, file.errorString()));
}

void WriteAll(QIODevice& Out, const char* Data, qint64 Size)
{
  while (Size > 0) {
    // A short write (the disk filling up) is followed by one that fails with the reason.
    const qint64 written = Out.write(Data, Size);
    if (written <= 0) throw EError(Out.errorString());
    Data += written;
    Size -= written;
  }
}
