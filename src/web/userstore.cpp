#include "web/userstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <vector>

namespace {

struct TEntry {
  QString Name;
  QString Value;
};
struct TSection {
  QString Name;
  std::vector<TEntry> Entries;
};

QString Escape(const QString& V)
{
  QString out;
  out.reserve(V.size());
  for (const QChar c : V) {
    if (c == u'\\') out += QStringLiteral("\\\\");
    else if (c == u'\n') out += QStringLiteral("\\n");
    else if (c == u'\r') out += QStringLiteral("\\r");
    else out += c;
  }
  return out;
}

QString Unescape(const QString& V)
{
  QString out;
  out.reserve(V.size());
  for (qsizetype i = 0; i < V.size(); ++i) {
    const QChar c = V.at(i);
    if (c == u'\\' && i + 1 < V.size()) {
      const QChar n = V.at(++i);
      out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    } else {
      out += c;
    }
  }
  return out;
}

bool SameName(const QString& A, const QString& B)
{
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

std::vector<TSection> Load(const QString& Path)
{
  std::vector<TSection> sections;
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) return sections;
  const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
  TSection* current = nullptr;
  for (QString line : lines) {
    if (line.endsWith(u'\r')) line.chop(1);
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      const QString name = line.mid(1, line.size() - 2);
      current = nullptr;
      for (TSection& s : sections)
        if (SameName(s.Name, name)) current = &s;
      if (!current) {
        sections.push_back({name, {}});
        current = &sections.back();
      }
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (!current || eq <= 0) continue;
    const QString name = line.left(eq);
    const QString value = Unescape(line.mid(eq + 1));
    bool replaced = false;
    for (TEntry& e : current->Entries)
      if (SameName(e.Name, name)) {
        e.Value = value;
        replaced = true;
      }
    if (!replaced) current->Entries.push_back({name, value});
  }
  return sections;
}

}  // namespace

TUserStore::TUserStore(QString FilePath) : FPath(std::move(FilePath)) {}

QString TUserStore::DefaultPath()
{
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/dravinel/userstore.ini");
}

std::optional<QString> TUserStore::Read(const QString& Section, const QString& Name) const
{
  for (const TSection& s : Load(FPath)) {
    if (!SameName(s.Name, Section)) continue;
    for (const TEntry& e : s.Entries)
      if (SameName(e.Name, Name)) return e.Value;
  }
  return std::nullopt;
}

bool TUserStore::Write(const QString& Section, const QString& Name, const QString& Value)
{
  std::vector<TSection> sections = Load(FPath);
  TSection* section = nullptr;
  for (TSection& s : sections)
    if (SameName(s.Name, Section)) section = &s;
  if (!section) {
    sections.push_back({Section, {}});
    section = &sections.back();
  }
  bool found = false;
  for (TEntry& e : section->Entries)
    if (SameName(e.Name, Name)) {
      e.Value = Value;
      found = true;
    }
  if (!found) section->Entries.push_back({Name, Value});

  QString text;
  for (const TSection& s : sections) {
    text += u'[' + s.Name + QStringLiteral("]\n");
    for (const TEntry& e : s.Entries) text += e.Name + u'=' + Escape(e.Value) + u'\n';
    text += u'\n';
  }

  if (!QDir().mkpath(QFileInfo(FPath).absolutePath())) return false;
  QSaveFile out(FPath);
  if (!out.open(QIODevice::WriteOnly)) return false;
  out.write(text.toUtf8());
  return out.commit();
}
