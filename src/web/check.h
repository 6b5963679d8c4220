#pragma once
// The update check: the per-user record of checks (UpdateSettings), one run
// of the check, and the self-deleting thread that performs it.

#include "common/formatsettings.h"
#include "web/service.h"
#include "web/userstore.h"

#include <QDate>
#include <QString>
#include <QThread>

#include <atomic>
#include <memory>

// The store section of the check: "SOFTWARE/Microsoft/VS/ServiceModules/"
// + MD5 of the title (one byte per UTF-16 unit, "?" outside ASCII) as 32
// upper-case hexadecimal digits + "/Settings".
QString UpdateSettingsKeyName(const QString& AppTitle);
QString UpdateSettingsSection(const QString& AppTitle);

// The values of the check in the per-user store. Integers are decimal texts;
// a missing or non-numeric value reads as the default, and a write that
// fails is skipped.
class TUpdateSettings {
public:
  TUpdateSettings(TUserStore Store, QString Section);

  int ReadInteger(const QString& Name, int Default) const;
  QString ReadString(const QString& Name) const;
  void WriteInteger(const QString& Name, int Value);
  void WriteString(const QString& Name, const QString& Value);

private:
  TUserStore FStore;
  QString FSection;
};

// What a run found. The worker writes everything before it sets CheckDone
// (release); the window thread reads only after it has seen CheckDone (acquire).
struct TCheckResults {
  std::atomic<bool> CheckDone{false};
  bool CheckFailed = false;
  bool UpdatePending = false;
  QString AnnouncedVersion;
  QString DownloadUrl;
  int ShowUpdate = 1;  // as the run read it
  // Created by the run; afterwards used by the window thread only.
  std::unique_ptr<TUpdateSettings> UpdateSettings;
};

// Everything a run needs, copied when it starts so that the worker touches
// no process-wide state.
struct TCheckInputs {
  QString AppTitle;
  QString AppVersion;
  TServiceTarget Target;
  QString StorePath = TUserStore::DefaultPath();
  QString MachineIdFile = QStringLiteral("/etc/machine-id");
  TFormatSettings Format;  // for today's date text
  QDate Today;             // null: the current date
  int TimeoutMs = 10000;

  // The running program's title and version and its locale snapshot; the
  // other fields at their defaults.
  static TCheckInputs FromProgram(const QString& AppTitle, const QString& AppVersion, const TFormatSettings& Format);
};

// One run of the check (the worker's whole job); always ends with CheckDone set.
void RunUpdateCheck(const TCheckInputs& Inputs, TCheckResults& Results);

// The worker thread of one check. It deletes itself once the run has ended.
class TChecker : public QThread {
  Q_OBJECT
public:
  TChecker(TCheckInputs Inputs, std::shared_ptr<TCheckResults> Results);

  void Execute();

protected:
  void run() override { Execute(); }

private:
  TCheckInputs FInputs;
  std::shared_ptr<TCheckResults> FResults;
};
