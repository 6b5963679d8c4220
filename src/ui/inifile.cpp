/*
 * Loads an INI file into an ordered list of sections and entries, which is read and changed in
 * memory. WriteString does not touch the disk; UpdateFile writes the whole list out. Lines that
 * are neither a section header nor a key with "=" are dropped on loading, so they are gone from
 * the file after an update.
 */
#include "ui/inifile.h"

#include "platform/error.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool SameName(const QString& a, const QString& b)
{
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

TIniFile::TIniFile(const QString& FileName) : FFileName(FileName)
{
  QFile file(FFileName);
  // A missing file is no error: the list stays empty and reads give their defaults.
  if (!file.exists()) return;
  if (!file.open(QIODevice::ReadOnly))
    throw EOSError(file.error(), QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw EOSError(file.error(), QStringLiteral("Cannot read file \"%1\". %2").arg(FFileName, file.errorString()));
  // The mark must go before parsing, or it could hide the "[" that the first line is tested for.
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);

  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decoder.decode(bytes);
  if (decoder.hasError())
    throw EConvertError(QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"));

  TSection* current = nullptr;
  for (QStringView raw : QStringView(text).split(u'\n')) {
    const QStringView line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QString name = line.mid(1, line.size() - 2).trimmed().toString();
      current = nullptr;
      // A repeated header continues the earlier section, so the entries of both are merged.
      for (TSection& s : FSections)
        if (SameName(s.Name, name)) current = &s;
      if (!current) {
        FSections.push_back({name, {}});
        // Taken after push_back, which may move the sections and leave older pointers dangling.
        current = &FSections.back();
      }
      continue;
    }
    // Entries ahead of the first section header belong nowhere and are skipped.
    if (!current) continue;
    const qsizetype eq = line.indexOf(u'=');
    // Skips a line without "=" (-1) and one with an empty key (0).
    if (eq <= 0) continue;
    const QString key = line.left(eq).trimmed().toString();
    // "a = b" gives the key "a" and the value " b": the space after "=" stays, while trailing ones
    // went with the line's trim.
    const QString value = line.mid(eq + 1).toString();
    bool replaced = false;
    // For a repeated key the last value wins, at the place and in the spelling of the first.
    for (TEntry& e : current->Entries)
      if (SameName(e.Key, key)) { e.Value = value; replaced = true; }
    if (!replaced) current->Entries.push_back({key, value});
  }
}

QString TIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
  for (const TSection& s : FSections) {
    if (!SameName(s.Name, Section)) continue;
    for (const TEntry& e : s.Entries)
      if (SameName(e.Key, Key)) return e.Value;
  }
  return Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
  TSection* section = nullptr;
  for (TSection& s : FSections)
    if (SameName(s.Name, Section)) section = &s;
  if (!section) {
    FSections.push_back({Section, {}});
    section = &FSections.back();
  }
  for (TEntry& e : section->Entries) {
    if (SameName(e.Key, Key)) {
      // The entry keeps its place and the spelling of its key.
      e.Value = Value;
      return;
    }
  }
  section->Entries.push_back({Key, Value});
}

void TIniFile::UpdateFile() const
{
  QString text;
  for (const TSection& s : FSections) {
    text += u'[' + s.Name + QStringLiteral("]\r\n");
    for (const TEntry& e : s.Entries) text += e.Key + u'=' + e.Value + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
  }
  QByteArray bytes("\xEF\xBB\xBF");
  bytes += text.toUtf8();

  // Write a temporary file beside the old one and rename it over: a crash or a
  // full disk leaves either the old file or the new one, never a truncated one.
  // The buffer is flushed first: commit() alone takes a short write (a full
  // disk, a file-size limit) for success and would rename the cut file over.
  QSaveFile file(FFileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
    throw EOSError(file.error(), QStringLiteral("Cannot create file \"%1\". %2").arg(FFileName, file.errorString()));
}
