#pragma once
// A file written into a test's temporary folder.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Writes Data to Name in Dir; the file's path, or an empty text when it could not be written.
inline QString WriteIn(const QTemporaryDir& Dir, const QString& Name, const QByteArray& Data)
{
  QFile file(Dir.filePath(Name));
  if (!file.open(QIODevice::WriteOnly) || file.write(Data) != Data.size()) return QString();
  return file.fileName();
}
