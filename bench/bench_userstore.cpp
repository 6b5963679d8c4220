// The per-user store at a size no program run writes: a corrupt store of
// 20,000 sections (about 2 MB). Times one read of a value, one write, and the
// reads and writes of one update check. The goal is a read well under 0.1 s:
// the window reads the store on the "Update Notifications" toggle.
//
//   bench_userstore [--sections N]

#include "benchclock.h"
#include "web/userstore.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv)
{
  QCoreApplication app(argc, argv);
  int sections = 20000;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--sections") == 0) sections = std::atoi(argv[++i]);

  QTemporaryDir dir;
  const QString path = dir.filePath("userstore.ini");
  QByteArray text;
  for (int i = 0; i < sections; ++i) {
    const QByteArray key = QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5).toHex().toUpper();
    text += "[SOFTWARE/Microsoft/VS/ServiceModules/" + key + "/Settings]\nShowUpdate=1\nHowMany=" +
            QByteArray::number(i) + "\nInstalledVersion=1.0\n\n";
  }
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return 1;
  file.close();
  std::printf("  store: %d sections, %lld bytes\n", sections, static_cast<long long>(text.size()));

  const QString last = QStringLiteral("SOFTWARE/Microsoft/VS/ServiceModules/%1/Settings")
                           .arg(QString::fromLatin1(QCryptographicHash::hash(QByteArray::number(sections - 1),
                                                                             QCryptographicHash::Md5)
                                                        .toHex()
                                                        .toUpper()));
  TUserStore store(path);
  bool ok = true;
  Timed("one read (the last section)", [&] { ok = ok && store.Read(last, QStringLiteral("howmany")).has_value(); });
  Timed("one write", [&] { ok = ok && store.Write(last, QStringLiteral("HowMany"), QStringLiteral("1")); });
  // An update check reads 6 values and writes 6.
  Timed("one update check's 6 reads, 6 writes", [&] {
    for (int i = 0; i < 6; ++i) {
      ok = ok && store.Read(last, QStringLiteral("ShowUpdate")).has_value();
      ok = ok && store.Write(last, QStringLiteral("Value%1").arg(i), QString::number(i));
    }
  });
  if (!ok) {
    std::fprintf(stderr, "bench_userstore: a read or write failed\n");
    return 1;
  }
  return 0;
}
