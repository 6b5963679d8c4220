#pragma once
// Signed PE fixtures made at test time: tests/signature/make_fixtures.sh signs
// copies of a small real module with certificates it makes with openssl and
// osslsigncode; the helpers here derive damaged copies from them, reading the
// headers on their own so that the code under test does not make its fixtures.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <sched.h>

// Small real PE modules of Debian's packages, any one of which will do.
inline QString SmallSignableModule()
{
  for (const char* path : {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/icmp.dll",
                           "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/normaliz.dll",
                           "/usr/lib/x86_64-linux-gnu/wine/i386-windows/icmp.dll",
                           "/usr/share/nsis/Stubs/zlib-x86-unicode"})
    if (QFile::exists(QString::fromLatin1(path))) return QString::fromLatin1(path);
  return QString();
}

// Makes the fixtures in Dir; empty on success, else why they could not be made.
inline QString MakeSignatureFixtures(const QString& Dir, const QString& Script)
{
  const QString module = SmallSignableModule();
  if (module.isEmpty()) return QStringLiteral("no small PE module is installed");
  for (const char* tool : {"openssl", "osslsigncode"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      return QStringLiteral("%1 is not installed").arg(QLatin1StringView(tool));
  QProcess p;
  p.start(QStringLiteral("sh"), {Script, Dir, module});
  if (!p.waitForFinished(240000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return QStringLiteral("the fixtures could not be made: ") + QString::fromLocal8Bit(p.readAllStandardError());
  return QString();
}

// Where the Authenticode fields of a PE image sit, read independently.
struct TPeSignatureFields {
  int Checksum = -1;   // offset of CheckSum
  int CertEntry = -1;  // offset of the certificate-table directory entry
  int FirstSection = -1;  // offset of the first section's raw data
};

inline quint32 Le32At(const QByteArray& B, int At)
{
  return quint32(quint8(B[At])) | quint32(quint8(B[At + 1])) << 8 | quint32(quint8(B[At + 2])) << 16 |
         quint32(quint8(B[At + 3])) << 24;
}

inline void PutLe32(QByteArray& B, int At, quint32 V)
{
  for (int i = 0; i < 4; ++i) B[At + i] = char((V >> (8 * i)) & 0xFF);
}

inline TPeSignatureFields SignatureFields(const QByteArray& Image)
{
  TPeSignatureFields f;
  const int pe = int(Le32At(Image, 60));
  const int opt = pe + 24;
  const bool plus = quint8(Image[opt]) == 0x0B && quint8(Image[opt + 1]) == 0x02;
  f.Checksum = opt + 64;
  f.CertEntry = opt + (plus ? 112 : 96) + 4 * 8;
  const int optSize = int(quint8(Image[pe + 20])) | int(quint8(Image[pe + 21])) << 8;
  f.FirstSection = int(Le32At(Image, opt + optSize + 20));
  return f;
}

inline QByteArray FileBytes(const QString& Path)
{
  QFile f(Path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool PutFileBytes(const QString& Path, const QByteArray& Data)
{
  QFile f(Path);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(Data) == Data.size();
}

// Takes this process, and the programs it starts, off the network where the
// machine allows it: trust is judged from the given files alone.
inline void LeaveNetwork()
{
  if (::unshare(CLONE_NEWNET) != 0) (void)::unshare(CLONE_NEWUSER | CLONE_NEWNET);
}
