#pragma once
// The program's INI files: sections of Key=Value lines. The settings file and
// the per-user store share this reader and writer; TIniFormat holds how they
// differ.
//
// Reading: a UTF-8 byte-order mark is skipped; lines end with LF or CR LF;
// blanks (spaces, tabs, CRs) around a line, a section's name and a key are
// dropped, and around a value when the format says so; a line starting with
// ";" is a comment; key lines before the first section and lines without "="
// or without a key are skipped. Section and key names match without regard to case: a repeated
// section continues the first one, a repeated key replaces its value in place.
// Reading costs time in proportion to the file's size.
//
// Writing: sections and keys in the order first read or written, "[Name]",
// then one Key=Value line per key, then one empty line after each section.

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

struct TIniFormat {
  bool ByteOrderMark = false;  // the file starts with a UTF-8 byte-order mark
  bool CrLf = false;           // lines end with CR LF, else LF
  bool EscapedValues = false;  // "\", LF and CR in values are written as "\\", "\n", "\r"
  bool TrimmedValues = false;  // blanks around a value are dropped when reading, else every character after "=" counts
  bool StrictUtf8 = false;     // bytes that are not UTF-8 make the file unreadable, else they read as U+FFFD

  // settings.ini, also edited by hand: byte-order mark, CR LF, values as they
  // are and read trimmed, strict UTF-8.
  static TIniFormat SettingsFile() { return {true, true, false, true, true}; }
  // The per-user store: LF, escaped values read back exactly as written
  // (blanks at either end included), lenient UTF-8.
  static TIniFormat UserStore() { return {false, false, true, false, false}; }
};

class TIniFile {
public:
  // Binds to FileName and reads it when it exists (through a link to a
  // regular file). Throws EOSError when the file exists but cannot be read or
  // is not a regular file (a FIFO is never waited on), EConvertError when the
  // format asks for strict UTF-8 and the file is not.
  explicit TIniFile(const QString& FileName, const TIniFormat& Format = TIniFormat::SettingsFile());

  const QString& FileName() const { return FFileName; }

  // Replaces what is held with the contents of a file. Throws EConvertError
  // as the constructor does.
  void Parse(QByteArrayView Bytes);
  // The file's contents as UpdateFile writes them.
  QByteArray Bytes() const;

  // The value, or nothing when the section or the key is missing.
  std::optional<QString> Find(const QString& Section, const QString& Key) const;
  QString ReadString(const QString& Section, const QString& Key, const QString& Default) const;
  void WriteString(const QString& Section, const QString& Key, const QString& Value);

  // Writes the whole file: a temporary file in the same folder, renamed over
  // the old one. Never writes through a link: throws EOSError when a link or
  // anything but a regular file has the name, or when the file cannot be written.
  void UpdateFile() const;

private:
  // A section or key name, equal to another without regard to case (as
  // QString::compare with Qt::CaseInsensitive has it).
  struct TName {
    QString Text;
    friend bool operator==(const TName& A, const TName& B)
    {
      return A.Text.compare(B.Text, Qt::CaseInsensitive) == 0;
    }
  };
  struct TKeyName {
    size_t Section;
    TName Key;
    friend bool operator==(const TKeyName& A, const TKeyName& B) { return A.Section == B.Section && A.Key == B.Key; }
  };
  friend size_t qHash(const TName& Name, size_t Seed) noexcept;
  friend size_t qHash(const TKeyName& Name, size_t Seed) noexcept;

  struct TEntry {
    QString Key, Value;
  };
  struct TSection {
    QString Name;
    std::vector<TEntry> Entries;
  };

  size_t SectionNamed(const QString& Name);
  void Put(size_t Section, const QString& Key, QString Value);
  const TEntry* EntryOf(const QString& Section, const QString& Key) const;

  QString FFileName;
  TIniFormat FFormat;
  std::vector<TSection> FSections;
  QHash<TName, size_t> FSectionIndex;
  QHash<TKeyName, size_t> FEntryIndex;  // index in the section's entries
};
