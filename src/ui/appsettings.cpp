#include "ui/appsettings.h"

#include "about/versioninfo.h"
#include "platform/desktop.h"
#include "platform/error.h"
#include "scan/filtermask.h"
#include "ui/globals.h"

namespace {

const QString NoFolder = QStringLiteral("[None]");

}  // namespace

QString OnOff(bool Checked)
{
  return Checked ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QString SettingsFilePath()
{
  return SettingsDir + QStringLiteral("settings.ini");
}

void OpenSettingsFile()
{
  const QString programFolder = platform::ProgramFolder();
  if (platform::IsFolderWritable(programFolder)) {
    SettingsDir = programFolder.endsWith(u'/') ? programFolder : programFolder + u'/';
  } else {
    const QString company = platform::UserConfigFolder() + u'/' + AppCompany;
    platform::CreateFolder(platform::UserConfigFolder());
    platform::CreateFolder(company);
    platform::CreateFolder(company + u'/' + AppName);
    SettingsDir = company + u'/' + AppName + u'/';
  }

  const QString fileName = SettingsFilePath();
  try {
    SettingsFile = std::make_unique<TIniFile>(fileName);
  } catch (const EError&) {
    platform::RemoveFile(fileName);
    SettingsFile = std::make_unique<TIniFile>(fileName);
  }
}

TStartupSettings ReadStartupSettings()
{
  TStartupSettings s;
  s.FileMask = DefaultFileMask;
  if (!SettingsFile) return s;
  const TIniFile& ini = *SettingsFile;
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

void WriteSetting(const QString& Key, const QString& Value)
{
  if (!SettingsFile) return;
  SettingsFile->WriteString(SettingKey::Section, Key, Value);
  SettingsFile->UpdateFile();
}

void RemoveSettingsFile()
{
  platform::RemoveFile(SettingsFilePath());
}
