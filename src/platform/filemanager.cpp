/*
 * Turns paths into file: addresses and passes them to the default application or, over D-Bus, to
 * the file manager. When the bus is absent or the call fails, the second way falls back to the
 * first with the parent folder.
 */
#include "platform/filemanager.h"

#include "platform/desktop.h"
#include "platform/fileurl.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>

namespace platform {

bool OpenItem(const QString& Path)
{
  return OpenUrl(FileUrl(Path));
}

QString ParentFolder(const QString& Path)
{
  const qsizetype slash = Path.lastIndexOf(u'/');
  // A name without a slash has no folder part, whereas "/a" gives "/" and "/a/b" gives "/a".
  if (slash < 0) return QString();
  if (slash == 0) return QStringLiteral("/");
  return Path.left(slash);
}

void ShowItem(const QString& Path, int TimeoutMs)
{
  const QString folder = ParentFolder(Path);
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    OpenItem(folder);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  call << QStringList{QString::fromLatin1(FileUri(Path))} << QString();
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, TimeoutMs));
  // The reply arrives after ShowItem has returned, so folder is captured by value; deleteLater is
  // used because the watcher is still emitting its signal.
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [watcher, folder] {
    watcher->deleteLater();
    if (watcher->isError()) OpenItem(folder);
  });
}

}  // namespace platform
