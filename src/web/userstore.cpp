#include "web/userstore.h"

#include "common/inifile.h"
#include "platform/error.h"
#include "platform/filelock.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

TUserStore::TUserStore(QString FilePath) : FPath(std::move(FilePath)) {}

QString TUserStore::DefaultPath()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/dravinel/userstore.ini");
}

std::optional<QString> TUserStore::Read(const QString& Section, const QString& Name) const
{
  try {
    return TIniFile(FPath, TIniFormat::UserStore()).Find(Section, Name);
  } catch (const EError&) {
    return std::nullopt;
  }
}

bool TUserStore::Write(const QString& Section, const QString& Name, const QString& Value)
{
  if (!QDir().mkpath(QFileInfo(FPath).absolutePath())) return false;
  // Held from reading to replacing, so that a write of another instance at the
  // same moment waits and then reads this one's value. A holder that keeps it
  // longer than the wait costs this write, not the program's exit.
  const platform::TFolderLock lock(QFileInfo(FPath).absolutePath());
  if (!lock.Held()) return false;
  try {
    TIniFile store(FPath, TIniFormat::UserStore());  // a store that exists but cannot be read is left alone
    store.WriteString(Section, Name, Value);
    store.UpdateFile();
    return true;
  } catch (const EError&) {
    return false;
  }
}
