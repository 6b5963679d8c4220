#pragma once
// What the list reads after a scan, while its columns are shown: details,
// versions and hashes, signatures; and the trust file signatures are judged
// against. The fills start when a scan ends and when columns are shown, and
// stop when their columns are hidden.

#include <QObject>
#include <QString>

class TDetailsFill;
class TFactsFill;
class TListColumns;
class TResultsModel;
class TSignatureFill;

class TColumnFills : public QObject {
public:
  TColumnFills(TResultsModel* Model, TListColumns* Columns, QObject* parent = nullptr);

  // The records a scan listed get the columns shown.
  void ScanEnded();
  // The columns shown changed; signatures are not read while a scan runs.
  void ColumnsChanged(bool ScanRunning);

  // The trust file chosen, as stored in the settings (also one that failed to load).
  const QString& TrustFile() const { return FTrustFile; }
  // Signatures are judged against the certificates of Path from now on, and
  // read again while shown. Throws EError for a file without certificates:
  // the anchors in use stay.
  void SetTrustFile(const QString& Path, bool ScanRunning);
  // The stored trust file at start: remembered even when it fails to load
  // (EError thrown), so that choosing another starts from it.
  void LoadStoredTrustFile(const QString& Path);

private:
  TResultsModel* FModel;
  TListColumns* FColumns;
  TDetailsFill* FDetails;      // details of records listed without them
  TFactsFill* FFacts;          // versions and hashes while their columns are shown
  TSignatureFill* FSignatures; // signatures of records listed without them
  QString FTrustFile;
};
