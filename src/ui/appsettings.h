#pragma once
// The settings file: where it lives, its keys, and reading and writing it
// through TIniFile (the context's SettingsDir and SettingsFile).

#include <QString>

#include <optional>

namespace SettingKey {
inline const QString Section = QStringLiteral("Settings");
inline const QString LastFolder = QStringLiteral("LastFolder");
inline const QString FileMask = QStringLiteral("FileMask");
inline const QString IncludeSubfolders = QStringLiteral("IncludeSubfolders");
inline const QString CalculateFilesize = QStringLiteral("CalculateFilesize");
inline const QString ShowIcons = QStringLiteral("ShowIcons");
inline const QString FilterCaseSensitive = QStringLiteral("FilterCaseSensitive");
// The list's shown columns; written only when the user changes them.
inline const QString VisibleColumns = QStringLiteral("VisibleColumns");
// The trust file of the signature columns; written only when the user chooses one.
inline const QString SignatureTrustFile = QStringLiteral("SignatureTrustFile");
// Whether scans list the members of archives; written only when the user changes it.
inline const QString LookInsideArchives = QStringLiteral("LookInsideArchives");
}  // namespace SettingKey

// The values the window starts with.
struct TStartupSettings {
  std::optional<QString> LastFolder;  // set when the file names a folder, even an empty one
  QString FileMask;                   // DefaultFileMask when none is stored
  bool IncludeSubfolders = true;      // each OFF only for an exact "OFF"
  bool CalculateFilesize = true;
  bool ShowIcons = true;
  bool FilterCaseSensitive = false;   // ON only for an exact "ON"
  QString VisibleColumns;             // empty when none is stored: the first five columns
  QString SignatureTrustFile;         // empty when none is stored
  bool LookInsideArchives = false;    // ON only for an exact "ON"
};

// "ON" or "OFF".
QString OnOff(bool Checked);

struct TAppContext;

// Whether Folder lies under /usr (as given or with its links resolved): a
// program folder the package manager owns.
bool IsSystemProgramFolder(const QString& Folder);
// Chooses Ctx.SettingsDir (the program's folder when a file can be created
// there and it is not under /usr, else the user's configuration folder +
// "/<company>/<product>/", from Ctx's identity) and opens Ctx.SettingsFile
// there. A regular file that cannot be read is deleted and opened anew, empty.
// A link or a special file with the file's name is left alone: the settings
// are read through a link to a regular file, kept in memory and never written,
// and Ctx.SettingsInMemory says why.
void OpenSettingsFile(TAppContext& Ctx);
// Ctx.SettingsDir + "settings.ini".
QString SettingsFilePath(const TAppContext& Ctx);
// Reads the start-up values of the open settings file.
TStartupSettings ReadStartupSettings(const TAppContext& Ctx);
// Writes one value and saves the file at once; nothing while no file is open,
// only in memory while Ctx.SettingsInMemory.
// Throws EOSError when the file cannot be saved.
void WriteSetting(TAppContext& Ctx, const QString& Key, const QString& Value);
// Deletes the settings file (Reset to Defaults), unless the settings are kept
// in memory; failure is ignored.
void RemoveSettingsFile(const TAppContext& Ctx);
