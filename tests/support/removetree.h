#pragma once
// Removes a test's temporary tree by bytes: QTemporaryDir skips names that are
// not valid UTF-8 and leaves their folders behind.

#include <QByteArray>

#include <ftw.h>
#include <stdio.h>

inline void RemoveTree(const QByteArray& Path)
{
  ::nftw(
      Path.constData(),
      [](const char* p, const struct stat*, int, struct FTW*) {
        ::remove(p);
        return 0;
      },
      32,
      FTW_DEPTH | FTW_PHYS);
}
