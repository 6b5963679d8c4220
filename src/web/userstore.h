#pragma once
// The per-user key/value store: a small INI file under the user's
// configuration folder (TIniFormat::UserStore), one section per key path.
// Section and value names compare case-insensitively; values are texts. Every
// write reads the file afresh and replaces it atomically under an advisory
// lock on its folder, so values written by another program at the same time
// are kept. The file is never written through a link, and a FIFO or device in
// its place is never opened: the write fails instead. A lock held elsewhere
// is waited for a second at most; the write fails then too.

#include <QString>

#include <optional>

class TUserStore {
public:
  explicit TUserStore(QString FilePath);

  // "$XDG_CONFIG_HOME/dravinel/userstore.ini" (default ~/.config).
  static QString DefaultPath();

  const QString& FilePath() const { return FPath; }

  // The stored value, or nothing when the file, the section or the value is missing.
  std::optional<QString> Read(const QString& Section, const QString& Name) const;
  // Sets one value; false when the file cannot be read or written (nothing
  // changes then: a store that cannot be read is never replaced).
  bool Write(const QString& Section, const QString& Name, const QString& Value);

private:
  QString FPath;
};
