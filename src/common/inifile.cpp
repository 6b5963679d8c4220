#include "common/inifile.h"

#include "platform/error.h"
#include "platform/fsname.h"
#include "platform/safeopen.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArrayView ByteOrderMark("\xEF\xBB\xBF");

// "Cannot VERB file "NAME". REASON", REASON the system's text for Err.
QString CannotText(const char* Verb, const QString& FileName, int Err)
{
  return QStringLiteral("Cannot %1 file \"%2\". %3")
      .arg(QLatin1StringView(Verb), FileName, QString::fromLocal8Bit(std::strerror(Err)));
}

bool IsBlank(QChar C)
{
  return C == u' ' || C == u'\t' || C == u'\r';
}

QStringView Trimmed(QStringView S)
{
  qsizetype b = 0, e = S.size();
  while (b < e && IsBlank(S[b])) ++b;
  while (e > b && IsBlank(S[e - 1])) --e;
  return S.sliced(b, e - b);
}

// Value as it is written after "Key=". A key that starts with "[" (a line read
// from a file can make one) and a value that ends with "]" and blanks would
// make a line that reads back as a section; a backslash before the first of
// those blanks keeps the line a key line and reads back as nothing.
void AppendEscaped(QString& Out, const QString& Key, const QString& Value)
{
  qsizetype blanks = Value.size();  // where the spaces and tabs at the end start (a CR is written escaped)
  while (blanks > 0 && (Value[blanks - 1] == u' ' || Value[blanks - 1] == u'\t')) --blanks;
  const bool guard = Key.startsWith(u'[') && blanks > 0 && blanks < Value.size() && Value[blanks - 1] == u']';
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (c == u'\\') Out += QStringLiteral("\\\\");
    else if (c == u'\n') Out += QStringLiteral("\\n");
    else if (c == u'\r') Out += QStringLiteral("\\r");
    else {
      if (guard && i == blanks) Out += u'\\';
      Out += c;
    }
  }
}

// "\n" and "\r" give LF and CR, a backslash before any other character gives
// that character; a backslash at the end stays.
QString Unescaped(QStringView Value)
{
  if (!Value.contains(u'\\')) return Value.toString();
  QString out;
  out.reserve(Value.size());
  for (qsizetype i = 0; i < Value.size(); ++i) {
    const QChar c = Value[i];
    if (c == u'\\' && i + 1 < Value.size()) {
      const QChar n = Value[++i];
      out += n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

// Hashes the case folding of each UTF-16 unit as QString::compare folds it for
// Qt::CaseInsensitive (a low surrogate stands for its whole code point), so
// names equal without regard to case hash alike.
size_t qHash(const TIniFile::TName& Name, size_t Seed) noexcept
{
  size_t h = Seed ^ 0xcbf29ce484222325u;
  char32_t last = 0;
  for (const QChar c : Name.Text) {
    char32_t u = c.unicode();
    if (QChar::isLowSurrogate(u) && QChar::isHighSurrogate(last)) u = QChar::surrogateToUcs4(char16_t(last), char16_t(u));
    last = c.unicode();
    h = (h ^ QChar::toCaseFolded(u)) * 0x100000001b3u;
  }
  return h;
}

size_t qHash(const TIniFile::TKeyName& Name, size_t Seed) noexcept
{
  return qHash(Name.Key, Seed ^ (Name.Section * 0x9e3779b97f4a7c15u));
}

TIniFile::TIniFile(const QString& FileName, const TIniFormat& Format) : FFileName(FileName), FFormat(Format)
{
  // Never opens a FIFO or a device in its place, nor waits for one.
  const platform::TRegularFile file = platform::OpenRegularFile(FFileName);
  if (!file.IsOpen() && file.Error() == ENOENT) return;
  if (file.NotRegular())
    throw EOSError(EINVAL, QStringLiteral("Cannot open file \"%1\". It is not a regular file.").arg(FFileName));
  if (!file.IsOpen()) throw EOSError(file.Error(), CannotText("open", FFileName, file.Error()));
  QByteArray bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(file.Fd(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EOSError(errno, CannotText("read", FFileName, errno));
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  Parse(bytes);
}

void TIniFile::Parse(QByteArrayView Bytes)
{
  FSections.clear();
  FSectionIndex.clear();
  FEntryIndex.clear();
  if (Bytes.startsWith(ByteOrderMark)) Bytes = Bytes.sliced(ByteOrderMark.size());

  QString text;
  if (FFormat.StrictUtf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    text = decoder.decode(Bytes);
    if (decoder.hasError())
      throw EConvertError(
          QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"));
  } else {
    text = QString::fromUtf8(Bytes);
  }

  const QStringView all(text);
  std::optional<size_t> current;
  for (qsizetype from = 0; from <= all.size();) {
    qsizetype end = all.indexOf(u'\n', from);
    if (end < 0) end = all.size();
    QStringView raw = all.sliced(from, end - from);
    from = end + 1;
    if (raw.endsWith(u'\r')) raw.chop(1);
    const QStringView line = Trimmed(raw);
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      current = SectionNamed(Trimmed(line.sliced(1, line.size() - 2)).toString());
      continue;
    }
    if (!current) continue;
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;  // the line starts with a blank-free character, so the key is never empty
    const QStringView value =
        FFormat.TrimmedValues ? Trimmed(line.sliced(eq + 1)) : raw.sliced(line.data() - raw.data() + eq + 1);
    Put(*current, Trimmed(line.first(eq)).toString(), FFormat.EscapedValues ? Unescaped(value) : value.toString());
  }
}

size_t TIniFile::SectionNamed(const QString& Name)
{
  TName name{Name};
  if (const auto at = FSectionIndex.constFind(name); at != FSectionIndex.cend()) return *at;
  FSectionIndex.emplace(std::move(name), FSections.size());
  FSections.push_back({Name, {}});
  return FSections.size() - 1;
}

void TIniFile::Put(size_t Section, const QString& Key, QString Value)
{
  std::vector<TEntry>& entries = FSections[Section].Entries;
  TKeyName name{Section, {Key}};
  if (const auto at = FEntryIndex.constFind(name); at != FEntryIndex.cend()) {
    entries[*at].Value = std::move(Value);
    return;
  }
  FEntryIndex.emplace(std::move(name), entries.size());
  entries.push_back({Key, std::move(Value)});
}

const TIniFile::TEntry* TIniFile::EntryOf(const QString& Section, const QString& Key) const
{
  const auto s = FSectionIndex.constFind(TName{Section});
  if (s == FSectionIndex.cend()) return nullptr;
  const auto e = FEntryIndex.constFind(TKeyName{*s, {Key}});
  return e == FEntryIndex.cend() ? nullptr : &FSections[*s].Entries[*e];
}

std::optional<QString> TIniFile::Find(const QString& Section, const QString& Key) const
{
  const TEntry* entry = EntryOf(Section, Key);
  return entry ? std::optional<QString>(entry->Value) : std::nullopt;
}

QString TIniFile::ReadString(const QString& Section, const QString& Key, const QString& Default) const
{
  const TEntry* entry = EntryOf(Section, Key);
  return entry ? entry->Value : Default;
}

void TIniFile::WriteString(const QString& Section, const QString& Key, const QString& Value)
{
  Put(SectionNamed(Section), Key, Value);
}

QByteArray TIniFile::Bytes() const
{
  const QString eol = FFormat.CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
  QString text;
  for (const TSection& s : FSections) {
    text += u'[' + s.Name + u']' + eol;
    for (const TEntry& e : s.Entries) {
      text += e.Key + u'=';
      if (FFormat.EscapedValues) AppendEscaped(text, e.Key, e.Value);
      else text += e.Value;
      text += eol;
    }
    text += eol;
  }
  QByteArray bytes = FFormat.ByteOrderMark ? ByteOrderMark.toByteArray() : QByteArray();
  bytes += text.toUtf8();
  return bytes;
}

void TIniFile::UpdateFile() const
{
  const QByteArray bytes = Bytes();
  const QByteArray name = platform::EncodeName(FFileName);
  // The name itself is replaced, never what a link there points to; a link
  // or anything but a regular file in its place is left as it is.
  struct stat st;
  const bool exists = ::lstat(name.constData(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode))
    throw EOSError(EEXIST, QStringLiteral("Cannot create file \"%1\". A link or a special file has its name; it is "
                                          "left as it is.").arg(FFileName));
  // Write a temporary file beside the old one and rename it over: a crash or a
  // full disk leaves either the old file or the new one, never a truncated one.
  int fd = -1;
  QByteArray temporary;
  for (int attempt = 0; fd < 0; ++attempt) {
    temporary = name + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
    fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0666);
    if (fd < 0 && (errno != EEXIST || attempt == 16)) throw EOSError(errno, CannotText("create", FFileName, errno));
  }
  const auto fail = [&](int Err) {
    ::close(fd);
    ::unlink(temporary.constData());
    throw EOSError(Err, CannotText("create", FFileName, Err));
  };
  // The new file keeps the mode of the one it replaces; a new one gets 0666 less the umask.
  if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) fail(errno);
  for (qsizetype done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : ENOSPC);
    done += n;
  }
  if (::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    throw EOSError(err, CannotText("create", FFileName, err));
  }
  if (::rename(temporary.constData(), name.constData()) != 0) {
    const int err = errno;
    ::unlink(temporary.constData());
    throw EOSError(err, CannotText("create", FFileName, err));
  }
}
