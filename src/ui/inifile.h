#pragma once
// A small INI file: UTF-8 with a byte-order mark, CR LF line ends, sections
// and keys in the order first written, names matched without regard to case,
// one empty line after each section. Writes replace the file atomically.

#include <QString>

#include <vector>

class TIniFile {
public:
  // Binds to FileName and reads it when it exists. Throws EError when the
  // file exists but cannot be read or is not valid UTF-8.
  explicit TIniFile(const QString& FileName);

  const QString& FileName() const { return FFileName; }

  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  void WriteString(const QString& Section, const QString& Key, const QString& Value);

  // Writes the whole file: a temporary file in the same folder, renamed over
  // the old one. Throws EOSError when it cannot be written.
  void UpdateFile() const;

private:
  struct TEntry { QString Key, Value; };
  struct TSection { QString Name; std::vector<TEntry> Entries; };
  std::vector<TSection> FSections;
  QString FFileName;
};
