/*
 * Performs one update check and keeps its record in the per-user store. RunUpdateCheck counts the
 * run, loads what earlier runs stored, and posts a request unless updates are switched off or the
 * day's limit is reached. Only a reply that passes its tests updates the stored date, count,
 * version and address. Results go into a shared TCheckResults, whose CheckDone flag is set last.
 * TChecker runs the same function on a thread of its own.
 */
#include "web/check.h"

#include "common/formatsettings.h"
#include "platform/error.h"
#include "web/identity.h"
#include "web/scrambler.h"

#include <QCryptographicHash>

#include <limits>

namespace {

const QString ShowUpdateName = QStringLiteral("ShowUpdate");
const QString LastUpdateCheckName = QStringLiteral("LastUpdateCheck");
const QString LastUpdateCheckCountName = QStringLiteral("LastUpdateCheckCount");
const QString InstalledVersionName = QStringLiteral("InstalledVersion");
const QString HowManyName = QStringLiteral("HowMany");
const QString CurrentVersionName = QStringLiteral("CurrentVersion");
const QString CurrentUrlName = QStringLiteral("CurrentURL");

// Valid replies a day at most; the popup follows only those before the last.
constexpr int DailyChecks = 5;

// True for a non-empty text of decimal digits only.
bool IsWholeNumber(const QString& S)
{
  if (S.isEmpty()) return false;
  for (const QChar c : S)
    if (c < u'0' || c > u'9') return false;
  return true;
}

// Versions are compared only for being different, not for which is newer. The announced one must
// be digits once its dots are removed: "2.1.0" becomes "210" and passes, while "2.1b" or an empty
// text does not.
bool ShouldAnnounce(const QString& Announced, const QString& Running, int ShowUpdate, int Count)
{
  QString digits = Announced;
  digits.remove(u'.');
  return Announced != Running && IsWholeNumber(digits) && ShowUpdate == 1 && Count < DailyChecks;
}

}  // namespace

QString UpdateSettingsKeyName(const QString& AppTitle)
{
  QByteArray ascii;
  ascii.reserve(AppTitle.size());
  // Each UTF-16 unit outside ASCII becomes one "?", so titles of equal length that differ only in
  // such units share a key.
  for (const QChar c : AppTitle) ascii += c.unicode() < 0x80 ? static_cast<char>(c.unicode()) : '?';
  return QString::fromLatin1(QCryptographicHash::hash(ascii, QCryptographicHash::Md5).toHex().toUpper());
}

QString UpdateSettingsSection(const QString& AppTitle)
{
  return QStringLiteral("SOFTWARE/Microsoft/VS/ServiceModules/") + UpdateSettingsKeyName(AppTitle) +
         QStringLiteral("/Settings");
}

TUpdateSettings::TUpdateSettings(TUserStore Store, QString Section)
    : FStore(std::move(Store)), FSection(std::move(Section))
{
}

// The whole text has to be a number that fits an int: "12" reads as 12, while "12a" gives Default.
int TUpdateSettings::ReadInteger(const QString& Name, int Default) const
{
  const std::optional<QString> v = FStore.Read(FSection, Name);
  if (!v) return Default;
  bool ok = false;
  const int n = v->toInt(&ok);
  return ok ? n : Default;
}

QString TUpdateSettings::ReadString(const QString& Name) const
{
  return FStore.Read(FSection, Name).value_or(QString());
}

void TUpdateSettings::WriteInteger(const QString& Name, int Value)
{
  FStore.Write(FSection, Name, QString::number(Value));
}

void TUpdateSettings::WriteString(const QString& Name, const QString& Value)
{
  FStore.Write(FSection, Name, Value);
}

TCheckInputs TCheckInputs::FromProgram(const QString& AppTitle, const QString& AppVersion, const TFormatSettings& Format)
{
  TCheckInputs in;
  in.AppTitle = AppTitle;
  in.AppVersion = AppVersion;
  in.Format = Format;
  return in;
}

void RunUpdateCheck(const TCheckInputs& In, TCheckResults& R)
{
  R.CheckDone.store(false, std::memory_order_relaxed);
  R.CheckFailed = false;
  try {
    QString guid;
    try {
      guid = MachineIdFrom(In.MachineIdFile);
    } catch (const std::exception&) {
      R.CheckFailed = true;
    }
    R.UpdateSettings = std::make_unique<TUpdateSettings>(TUserStore(In.StorePath), UpdateSettingsSection(In.AppTitle));
    TUpdateSettings& store = *R.UpdateSettings;

    const QString lastCheck = store.ReadString(LastUpdateCheckName);
    const int count = store.ReadInteger(LastUpdateCheckCountName, 0);
    const QString installed = store.ReadString(InstalledVersionName);

    // Counts the runs of the installed version, this one included. A stored 7 becomes 8 under the
    // same version and 1 after a version change; a negative value counts as 0, and the number
    // stops at the largest int instead of overflowing.
    int howMany = std::max(0, store.ReadInteger(HowManyName, 0));
    if (installed != In.AppVersion) howMany = 0;
    if (howMany < std::numeric_limits<int>::max()) ++howMany;
    store.WriteInteger(HowManyName, howMany);
    store.WriteString(InstalledVersionName, In.AppVersion);

    const QString currentUrl = store.ReadString(CurrentUrlName);
    // The address from an earlier reply is offered first, so there is one even when this run sends
    // no request.
    if (!currentUrl.isEmpty()) R.DownloadUrl = UnscrambleText(currentUrl);

    R.ShowUpdate = store.ReadInteger(ShowUpdateName, 1);
    const QString today =
        In.Format.Locale.toString(In.Today.isNull() ? QDate::currentDate() : In.Today, In.Format.ShortDateFormat);
    // The stored count matters only if it was made today; on another day a count of 5 does not
    // hold the request back.
    if (R.ShowUpdate != 0 && !(lastCheck == today && count >= DailyChecks)) {
      const QStringList fields{
          QStringLiteral("cmd=check"),
          QStringLiteral("appname=") + In.AppTitle,
          QStringLiteral("version=") + In.AppVersion,
          QStringLiteral("os=") + OsDescription(),
          QStringLiteral("local=") + LocaleTag(),
          QStringLiteral("guid=") + guid,
          QStringLiteral("howmany=") + QString::number(howMany),
      };
      const TFallbackResult sent = PostWithFallback(In.Target.Host + CheckPath, fields, In.TimeoutMs, In.Target.Post);
      if (sent.SecureFailed) R.CheckFailed = true;
      if (sent.PlainTried && !sent.PlainFailed) R.CheckFailed = false;
      const QString& reply = sent.Reply;
      if (reply.startsWith(QStringLiteral("ERROR"))) R.CheckFailed = true;

      const QStringList lines = ReplyLines(reply);
      // Lines are numbered from 1, and one past the end of a short reply reads as empty text,
      // which then fails the result test below.
      auto line = [&lines](int n) { return n <= lines.size() ? lines.at(n - 1) : QString(); };
      if (!R.CheckFailed) {
        const QString result = ExtractTag(line(4), QStringLiteral("result"));
        if (result != QStringLiteral("0") && result != QStringLiteral("1")) R.CheckFailed = true;
      }
      if (!R.CheckFailed) {
        // Only valid replies count, so a failed check uses up none of the day's limit. With 3
        // stored today this gives 4, which may still be announced; the next gives 5, which is
        // stored but not announced. On a new day it starts at 1.
        const int newCount = lastCheck == today ? count + 1 : 1;
        store.WriteString(LastUpdateCheckName, today);
        store.WriteInteger(LastUpdateCheckCountName, newCount);
        R.AnnouncedVersion = ExtractTag(line(1), QStringLiteral("version"));
        store.WriteString(CurrentVersionName, R.AnnouncedVersion);
        R.DownloadUrl = ExtractTag(line(2), QStringLiteral("url"));
        store.WriteString(CurrentUrlName, ScrambleText(R.DownloadUrl));
        R.UpdatePending = ShouldAnnounce(R.AnnouncedVersion, In.AppVersion, R.ShowUpdate, newCount);
      }
    }
  } catch (const std::exception&) {
    R.CheckFailed = true;
  }
  // Placed after the catch block so that a failed run reaches it too. The release order makes the
  // plain fields written above visible to a thread that reads the flag with acquire.
  R.CheckDone.store(true, std::memory_order_release);
}

TChecker::TChecker(TCheckInputs Inputs, std::shared_ptr<TCheckResults> Results)
    : FInputs(std::move(Inputs)), FResults(std::move(Results))
{
  // The thread object goes away by itself after the run, so the results are held by shared pointer
  // and last as long as another holder keeps them.
  connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TChecker::Execute()
{
  RunUpdateCheck(FInputs, *FResults);
}
