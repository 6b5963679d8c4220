/*
 * Wraps Qt and POSIX calls behind small functions that mostly report failure by a false or empty
 * result. Paths handed to system calls go through EncodeName first, so names that are not valid
 * UTF-8 still reach the right file. An icon is found in two steps, path to MIME type name and type
 * name to icon, so that the file access can run off the window thread. The instance lock, the beep
 * counter and the icon cache are shared state that lasts as long as the process.
 */
#include "platform/desktop.h"

#include "platform/fsname.h"
#include "platform/safeopen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHash>
#include <QLockFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

std::atomic<int> Beeps{0};

// The size test keeps the root: "/etc//" becomes "/etc", but "/" stays "/".
QString WithoutTrailingSlash(QString Path)
{
  while (Path.size() > 1 && Path.endsWith(u'/')) Path.chop(1);
  return Path;
}

}  // namespace

void HoldInstanceLock()
{
  // Being static, the lock object lives until the process ends, and a second call finds it and
  // returns.
  static std::unique_ptr<QLockFile> lock;
  if (lock) return;
  QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) folder = QDir::tempPath();
  lock = std::make_unique<QLockFile>(folder + QStringLiteral("/ORMVALE_Dravinel.lock"));
  // Zero turns off expiry by age, so an instance that has run for long does not lose its lock file
  // to a newer one.
  lock->setStaleLockTime(0);
  lock->tryLock(0);
}

void Beep()
{
  ++Beeps;
  QApplication::beep();
}

int BeepCount()
{
  return Beeps.load();
}

QString ProgramFolder()
{
  const QString overridden = qEnvironmentVariable("DRAVINEL_SETTINGS_DIR");
  // A variable that is set but empty counts as unset.
  if (!overridden.isEmpty()) return WithoutTrailingSlash(overridden);
  return WithoutTrailingSlash(QCoreApplication::applicationDirPath());
}

QString UserConfigFolder()
{
  return WithoutTrailingSlash(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

bool IsFolderWritable(const QString& Folder)
{
  const QByteArray name = EncodeName(Folder + QStringLiteral("/chk.tmp"));
  // O_EXCL makes the open fail on an existing name, even a dangling link, so the unlink below
  // removes only a file created here.
  const int fd = ::open(name.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(name.constData());
  return true;
}

bool CreateFolder(const QString& Path)
{
  const QByteArray name = EncodeName(Path);
  // The process's umask narrows the mode, and a missing parent folder makes the call fail.
  return ::mkdir(name.constData(), 0777) == 0;
}

bool RemoveFile(const QString& Path)
{
  const QByteArray name = EncodeName(Path);
  return ::unlink(name.constData()) == 0;
}

QString FileTypeName(const QString& Path)
{
  static const QMimeDatabase mime;  // safe to use from any thread
  // Only a regular file's contents are looked at; anything else is named by
  // its kind without being opened.
  TRegularFile file = OpenRegularFile(Path);
  if (file.NotRegular()) {
    const mode_t mode = file.Stat().st_mode;
    const char* kind = S_ISDIR(mode)    ? "inode/directory"
                       : S_ISCHR(mode)  ? "inode/chardevice"
                       : S_ISBLK(mode)  ? "inode/blockdevice"
                       : S_ISFIFO(mode) ? "inode/fifo"
                       : S_ISSOCK(mode) ? "inode/socket"
                                        : "application/octet-stream";
    return mime.mimeTypeForName(QLatin1StringView(kind)).name();
  }
  if (!file.IsOpen()) {
    struct stat st;
    // A file that exists but cannot be read is named by its name alone.
    if (!StatPath(Path, st)) return QString();
    return mime.mimeTypeForFile(Path, QMimeDatabase::MatchExtension).name();
  }
  QFile contents;
  // DontCloseHandle makes contents a mere borrower of the descriptor, which stays with file; file
  // is declared earlier and so outlives it.
  if (!contents.open(file.Fd(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
    return mime.mimeTypeForFile(Path, QMimeDatabase::MatchExtension).name();
  return mime.mimeTypeForFileNameAndData(Path, &contents).name();
}

QIcon FileTypeIcon(const QString& TypeName)
{
  if (TypeName.isEmpty()) return QIcon();
  // The icon theme's picture of the type (its own, else its generic one), one
  // icon per type; the toolkit's plain file picture when the theme has neither.
  static const QMimeDatabase mime;
  // The cache has no lock of its own, which is why this function must stay on one thread.
  static QHash<QString, QIcon> byType;
  const auto known = byType.constFind(TypeName);
  if (known != byType.constEnd()) return *known;
  const QMimeType type = mime.mimeTypeForName(TypeName);
  QIcon icon = QIcon::fromTheme(type.iconName());
  if (icon.isNull()) icon = QIcon::fromTheme(type.genericIconName());
  if (icon.isNull()) {
    static QFileIconProvider provider;
    icon = provider.icon(QAbstractFileIconProvider::File);
  }
  // The fallback picture is stored too, so a type the theme lacks is searched for only once.
  byType.insert(TypeName, icon);
  return icon;
}

QIcon FileIcon(const QString& Path)
{
  return FileTypeIcon(FileTypeName(Path));
}

bool RestartSelf()
{
  // Only the new process is started here; this one goes on running until the caller ends it.
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

QString DropUrlToLocalPath(const QUrl& Url)
{
  if (!Url.isLocalFile()) return QString();
  // Percent-decode the path to bytes ourselves: QUrl would turn bytes that are
  // not UTF-8 into replacement characters.
  const QByteArray bytes = QByteArray::fromPercentEncoding(Url.path(QUrl::FullyEncoded).toLatin1());
  QString path = DecodeName(std::string_view(bytes.constData(), size_t(bytes.size())));
  const QString host = Url.host();
  if (!host.isEmpty() && host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) != 0)
    path = QStringLiteral("//") + host + path;
  return path;
}

bool OpenUrl(const QUrl& Url)
{
  return QDesktopServices::openUrl(Url);
}

}  // namespace platform
