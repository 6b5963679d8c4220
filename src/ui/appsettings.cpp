/*
 * Finds a place for the settings file, opens it and moves values between it and the window.
 * OpenSettingsFile comes first: it sets the SettingsDir, SettingsFile and SettingsInMemory that
 * the other functions go by. Until then reading gives the defaults and writing does nothing. Once
 * SettingsInMemory holds a reason, WriteSetting and RemoveSettingsFile leave the disk alone.
 */
#include "ui/appsettings.h"

#include "ui/appcontext.h"
#include "platform/desktop.h"
#include "platform/error.h"
#include "platform/fsname.h"
#include "scan/filtermask.h"

#include <QFileInfo>

#include <sys/stat.h>

namespace {

const QString NoFolder = QStringLiteral("[None]");

}  // namespace

QString OnOff(bool Checked)
{
  return Checked ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString SettingsFilePath(const TAppContext& Ctx)
{
  return Ctx.SettingsDir + QStringLiteral("settings.ini");
}

bool IsSystemProgramFolder(const QString& Folder)
{
  const QString canonical = QFileInfo(Folder).canonicalFilePath();
  // The slash in "/usr/" keeps a sibling such as "/usr2" out. For a folder that does not exist
  // canonical is empty and matches nothing, so the path as given decides.
  for (const QString& path : {Folder, canonical})
    if (path == u"/usr" || path.startsWith(QStringLiteral("/usr/"))) return true;
  return false;
}

void OpenSettingsFile(TAppContext& Ctx)
{
  // A folder under /usr belongs to the package manager: nothing is written
  // there, even by the superuser, whatever it allows.
  const QString programFolder = platform::ProgramFolder();
  if (!IsSystemProgramFolder(programFolder) && platform::IsFolderWritable(programFolder)) {
    // SettingsFilePath appends the bare file name, so the slash has to be here: "/opt/app" becomes
    // "/opt/app/".
    Ctx.SettingsDir = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  } else {
    const QString company = platform::UserConfigFolder() + u'/' + Ctx.AppCompany;
    platform::CreateFolder(platform::UserConfigFolder());
    platform::CreateFolder(company);
    platform::CreateFolder(company + u'/' + Ctx.AppName);
    Ctx.SettingsDir = company + u'/' + Ctx.AppName + u'/';
  }

  const QString fileName = SettingsFilePath(Ctx);
  Ctx.SettingsInMemory.clear();
  struct stat st;
  // lstat looks at the link itself where stat would report its target. A missing file fails the
  // call and takes the ordinary way below, which opens it by name.
  if (::lstat(platform::EncodeName(fileName).constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
    // A link (perhaps planted in a shared program folder) or a FIFO or device
    // in the file's place is never written, nor removed: the settings start
    // from what a link to a regular file holds and stay in memory.
    Ctx.SettingsInMemory = QStringLiteral("\"%1\" is not a regular file (it is a link or a special file): "
                                          "settings are kept until the program ends and are not saved.")
                               .arg(fileName);
    try {
      Ctx.SettingsFile = std::make_unique<TIniFile>(fileName);
    } catch (const EError&) {
      Ctx.SettingsFile = std::make_unique<TIniFile>(QString());
    }
    return;
  }
  try {
    Ctx.SettingsFile = std::make_unique<TIniFile>(fileName);
  } catch (const EError&) {
    // The test above has turned links and special files away, so what is removed is the unreadable
    // file itself. A second failure to open goes to the caller.
    platform::RemoveFile(fileName);
    Ctx.SettingsFile = std::make_unique<TIniFile>(fileName);
  }
}

TStartupSettings ReadStartupSettings(const TAppContext& Ctx)
{
  TStartupSettings s;
  s.FileMask = DefaultFileMask;
  if (!Ctx.SettingsFile) return s;
  const TIniFile& ini = *Ctx.SettingsFile;
  const QString& section = SettingKey::Section;
  // An empty LastFolder counts as stored; only a missing key leaves the label as it is.
  const QString lastFolder = ini.ReadString(section, SettingKey::LastFolder, QString());
  // A missing key answers each read with that read's own default, first an empty text and then
  // NoFolder, so LastFolder stays unset. A stored empty value is empty both times and is taken.
  if (!lastFolder.isEmpty() || ini.ReadString(section, SettingKey::LastFolder, NoFolder) != NoFolder)
    s.LastFolder = lastFolder;
  s.FileMask = ini.ReadString(section, SettingKey::FileMask, DefaultFileMask);
  const QString off = QStringLiteral("OFF");
  // Switches that start on are compared with "OFF" and those that start off with "ON", so a
  // missing key or an unknown word gives the default.
  s.IncludeSubfolders = ini.ReadString(section, SettingKey::IncludeSubfolders, QString()) != off;
  s.CalculateFilesize = ini.ReadString(section, SettingKey::CalculateFilesize, QString()) != off;
  s.ShowIcons = ini.ReadString(section, SettingKey::ShowIcons, QString()) != off;
  s.FilterCaseSensitive = ini.ReadString(section, SettingKey::FilterCaseSensitive, QString()) == QStringLiteral("ON");
  s.VisibleColumns = ini.ReadString(section, SettingKey::VisibleColumns, QString());
  s.SignatureTrustFile = ini.ReadString(section, SettingKey::SignatureTrustFile, QString());
  s.LookInsideArchives = ini.ReadString(section, SettingKey::LookInsideArchives, QString()) == QStringLiteral("ON");
  return s;
}

void WriteSetting(TAppContext& Ctx, const QString& Key, const QString& Value)
{
  if (!Ctx.SettingsFile) return;
  Ctx.SettingsFile->WriteString(SettingKey::Section, Key, Value);
  if (Ctx.SettingsInMemory.isEmpty()) Ctx.SettingsFile->UpdateFile();
}

void RemoveSettingsFile(const TAppContext& Ctx)
{
  // The open SettingsFile object is left as it is, so a later WriteSetting would save a file
  // again.
  if (Ctx.SettingsInMemory.isEmpty()) platform::RemoveFile(SettingsFilePath(Ctx));
}
