#pragma once
// A stand-in "xdg-open" first on the PATH that records what it was asked to
// open, one line per call, instead of starting anything.

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>

class TXdgOpenStandIn {
public:
  // Installs the stand-in. The desktop looks xdg-open up once per process, so
  // install it before the first "open" and keep it for the whole test.
  bool Install()
  {
    if (!FDir.isValid()) return false;
    QFile script(FDir.filePath("xdg-open"));
    if (!script.open(QIODevice::WriteOnly)) return false;
    script.write("#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + QFile::encodeName(FDir.filePath("calls")) + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(FDir.path()) + ":" + qgetenv("PATH"));
    return true;
  }

  // The argument lines of the calls so far (xdg-open runs detached: wait for them).
  QStringList Calls() const
  {
    QFile log(FDir.filePath("calls"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  void Clear() { QFile::remove(FDir.filePath("calls")); }

private:
  QTemporaryDir FDir;
};
