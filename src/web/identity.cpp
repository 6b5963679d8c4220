/*
 * Derives texts that describe the computer: a language and country tag, a stable id in UUID form
 * and a line about the operating system. LocaleTag and OsDescription read the system's values and
 * pass them to LocaleTagOf and OsDescriptionOf, which depend on their arguments alone.
 * MachineIdFrom reads the file it is given.
 */
#include "web/identity.h"

#include "platform/error.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Our application's own UUID, the message of the machine-id HMAC.
constexpr unsigned char ApplicationUuid[16] = {0x28, 0x87, 0xa2, 0xf1, 0x32, 0x7e, 0x4d, 0xd0,
                                              0x82, 0xcd, 0xba, 0x52, 0x90, 0xb1, 0xe8, 0xa6};

// "x86_64" and "arm64" end in 64; s390x is a 64-bit architecture whose name does not.
bool Is64BitArchitecture(const QString& Arch)
{
  return Arch.endsWith(QStringLiteral("64")) || Arch == QStringLiteral("s390x");
}

}  // namespace

QString LocaleTagOf(const QLocale& Locale)
{
  const QLocale::Language language = Locale.language();
  const QLocale::Territory territory = Locale.territory();
  if (language == QLocale::C || language == QLocale::AnyLanguage || territory == QLocale::AnyTerritory)
    return QStringLiteral("xx");
  const QString lang = QLocale::languageToCode(language);
  const QString country = QLocale::territoryToCode(territory);
  if (lang.isEmpty() || country.isEmpty()) return QStringLiteral("xx");
  return lang + u'-' + country;
}

QString LocaleTag()
{
  return LocaleTagOf(QLocale::system());
}

QString MachineIdFrom(const QString& MachineIdFile)
{
  QFile file(MachineIdFile);
  if (!file.open(QIODevice::ReadOnly)) return QString();
  // Trimming removes the line end. A missing or blank file gives an empty id, while other content
  // that is not 32 hex digits throws.
  const QByteArray text = file.read(4096).trimmed();
  if (text.isEmpty()) return QString();
  static const QRegularExpression hex32(QStringLiteral("^[0-9a-fA-F]{32}$"));
  if (!hex32.match(QString::fromLatin1(text)).hasMatch())
    throw EError(QStringLiteral("Invalid machine id in ") + MachineIdFile);

  const QByteArray key = QByteArray::fromHex(text);
  // The file's id is the key and the fixed UUID the message, so the same machine keeps the same
  // result without its own id appearing in it. Half of the 32 hash bytes are used.
  QByteArray id = QMessageAuthenticationCode::hash(
                      QByteArray(reinterpret_cast<const char*>(ApplicationUuid), sizeof ApplicationUuid), key,
                      QCryptographicHash::Sha256)
                      .left(16);
  // These two lines set the version 4 and variant bits of a UUID: a byte 0xE7 becomes 0x47 here
  // and would become 0xA7 below.
  id[6] = static_cast<char>((id[6] & 0x0F) | 0x40);
  id[8] = static_cast<char>((id[8] & 0x3F) | 0x80);
  const QByteArray h = id.toHex();
  return QString::fromLatin1(h.mid(0, 8) + '-' + h.mid(8, 4) + '-' + h.mid(12, 4) + '-' + h.mid(16, 4) + '-' +
                             h.mid(20, 12));
}

QString OsDescriptionOf(const QString& PrettyName, const QString& KernelVersion, const QString& Architecture)
{
  // "6.1.0-13-amd64": major, minor and patch are the leading numbers.
  static const QRegularExpression numbers(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"));
  const QRegularExpressionMatch m = numbers.match(KernelVersion);
  // A missing number counts as 0, so "6.1" on x86_64 gives "(Version 6.1, Build 0, 64-bit
  // Edition)".
  auto part = [&m](int i) { return m.hasMatch() && !m.captured(i).isEmpty() ? m.captured(i) : QStringLiteral("0"); };
  return PrettyName + QStringLiteral(" (Version ") + part(1) + u'.' + part(2) + QStringLiteral(", Build ") + part(3) +
         QStringLiteral(", ") + (Is64BitArchitecture(Architecture) ? QStringLiteral("64") : QStringLiteral("32")) +
         QStringLiteral("-bit Edition)");
}

QString OsDescription()
{
  return OsDescriptionOf(QSysInfo::prettyProductName(), QSysInfo::kernelVersion(), QSysInfo::currentCpuArchitecture());
}
