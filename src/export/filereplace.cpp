#include "export/filereplace.h"

#include "platform/error.h"

#include <QSaveFile>

void ReplaceFile(const QString& FileName, const std::function<void(QIODevice& Out)>& Write)
{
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
