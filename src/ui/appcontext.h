#pragma once
// The application context: what the window program keeps for its whole run,
// made once in main and handed to the units that need it. The libraries below the
// window are handed only the parts they use (the store, the format settings,
// the identity texts, the popup countdown), never the context.

#include "about/versioninfo.h"
#include "common/formatsettings.h"
#include "common/inifile.h"
#include "common/filerecords.h"

#include <QChar>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

class TFormRenameFile;

// The identity texts AppCompany, AppName, AppTitle and AppVersion are its
// members through TAppIdentity; the window reads them when it is created.
struct TAppContext : TAppIdentity {
  TAppContext() = default;
  TAppContext(const TAppContext&) = delete;
  TAppContext& operator=(const TAppContext&) = delete;

  TAppIdentity& Identity() { return *this; }
  const TAppIdentity& Identity() const { return *this; }

  // The result store every list, sort and export reads. Touched only on the
  // window thread; while the window shows it, every change goes through its
  // results model (TResultsModel).
  TFileRecords FileRecords;
  // The locale snapshot numbers and dates are written with: the C locale
  // until the program takes the user's locale at start.
  TFormatSettings AppFormatSettings = TFormatSettings::FromLocale(QLocale::c());

  // The running scan's shared state. CancelRequested is made anew for each
  // scan and handed to it in its TScanInputs; STOP sets it. ScanStopwatch is
  // restarted when a scan starts and copied into its inputs.
  std::shared_ptr<std::atomic<bool>> CancelRequested = std::make_shared<std::atomic<bool>>(false);
  TStopwatch ScanStopwatch;

  // Folder of the settings file, always ending with "/".
  QString SettingsDir;
  // The settings file, bound to SettingsDir + "settings.ini"; null until the window has opened it.
  std::unique_ptr<TIniFile> SettingsFile;
  // Why the settings are kept in memory only and never written (a link or a
  // special file has the settings file's name); empty when they are saved.
  QString SettingsInMemory;
  // The folder the next scan walks; empty until a folder is known.
  QString SelectedDir;
  // Field separator of the CSV and spreadsheet exports: the first character
  // of the locale's list separator, "," when it has none.
  QChar CsvSeparator = u',';

  // The newest rename dialog, while it is open.
  QPointer<TFormRenameFile> FormRenameFile;
  // Seconds before the update popup hides itself; counts down across every
  // popup of the run and is never reset.
  qint64 PopupCountdown = 11;
};
