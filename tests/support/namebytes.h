#pragma once
// Test helpers for file names given as raw bytes, which need not be valid UTF-8.

#include "platform/fsname.h"

#include <QByteArray>
#include <QString>

#include <string_view>

#include <sys/stat.h>

// The program's lossless text of a name given as its bytes.
inline QString Q(const QByteArray& Bytes)
{
  return platform::DecodeName(std::string_view(Bytes.constData(), size_t(Bytes.size())));
}

// True when anything exists at Path, a dangling link included.
inline bool Exists(const QString& Path)
{
  struct stat st;
  return ::lstat(platform::EncodeName(Path).constData(), &st) == 0;
}
