#include "ui/appsettings.h"

#include "app/appcontext.h"
#include "platform/desktop.h"
#include "platform/error.h"
#include "scan/filtermask.h"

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

void OpenSettingsFile(TAppContext& Ctx)
{
  const QString programFolder = platform::ProgramFolder();
  if (platform::IsFolderWritable(programFolder)) {
    Ctx.SettingsDir = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  } else {
    const QString company = platform::UserConfigFolder() + u'/' + Ctx.AppCompany;
    platform::CreateFolder(platform::UserConfigFolder());
    platform::CreateFolder(company);
    platform::CreateFolder(company + u'/' + Ctx.AppName);
    Ctx.SettingsDir = company + u'/' + Ctx.AppName + u'/';
  }

  const QString fileName = SettingsFilePath(Ctx);
  try {
    Ctx.SettingsFile = std::make_unique<TIniFile>(fileName);
  } catch (const EError&) {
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
  if (!lastFolder.isEmpty() || ini.ReadString(section, SettingKey::LastFolder, NoFolder) != NoFolder)
    s.LastFolder = lastFolder;
  s.FileMask = ini.ReadString(section, SettingKey::FileMask, DefaultFileMask);
  const QString off = QStringLiteral("OFF");
  s.IncludeSubfolders = ini.ReadString(section, SettingKey::IncludeSubfolders, QString()) != off;
  s.CalculateFilesize = ini.ReadString(section, SettingKey::CalculateFilesize, QString()) != off;
  s.ShowIcons = ini.ReadString(section, SettingKey::ShowIcons, QString()) != off;
  s.FilterCaseSensitive = ini.ReadString(section, SettingKey::FilterCaseSensitive, QString()) == QStringLiteral("ON");
  s.VisibleColumns = ini.ReadString(section, SettingKey::VisibleColumns, QString());
  return s;
}

void WriteSetting(TAppContext& Ctx, const QString& Key, const QString& Value)
{
  if (!Ctx.SettingsFile) return;
  Ctx.SettingsFile->WriteString(SettingKey::Section, Key, Value);
  Ctx.SettingsFile->UpdateFile();
}

void RemoveSettingsFile(const TAppContext& Ctx)
{
  platform::RemoveFile(SettingsFilePath(Ctx));
}
