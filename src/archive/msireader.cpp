// MSI installers: the streams of the compound file through libgsf. The
// cabinets the Media table names with "#" are streams of the file and are
// read as nested cabinets; the modules of the Binary table are streams too;
// a cabinet named without "#" lies outside the file and is reported as a
// reference.

#include "archive/containers.h"

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-memory.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-input.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <unistd.h>

namespace archive_detail {

namespace {

// An installer's stream names pack two characters of a 64-letter alphabet
// into one UTF-16 unit between U+3800 and U+47FF (one into U+4800..U+483F);
// U+4840 marks a table's stream and is shown as "!".
QString DecodeStreamName(const QString& Encoded)
{
  // Maps 0 to 63 to the digits, the capitals, the small letters, the dot and the underscore, in
  // that order.
  auto letter = [](int x) -> QChar {
    if (x < 10) return QChar(u'0' + x);
    if (x < 36) return QChar(u'A' + x - 10);
    if (x < 62) return QChar(u'a' + x - 36);
    return x == 62 ? QChar(u'.') : QChar(u'_');
  };
  QString out;
  for (const QChar ch : Encoded) {
    const int c = ch.unicode();
    // The low six bits hold the first character, the next six the second: U+430B less 0x3800 is
    // 0xB0B, which gives 11 and 44, so "Bi".
    if (c >= 0x3800 && c < 0x4800) {
      out += letter((c - 0x3800) & 0x3F);
      out += letter(((c - 0x3800) >> 6) & 0x3F);
    } else if (c >= 0x4800 && c < 0x4840) {
      out += letter(c - 0x4800);
    } else if (c == 0x4840) {
      out += u'!';
    } else {
      out += ch;
    }
  }
  return out;
}

template <typename T>
struct TUnref {
  void operator()(T* P) const
  {
    if (P) g_object_unref(P);
  }
};
using TInput = std::unique_ptr<GsfInput, TUnref<GsfInput>>;
using TInfile = std::unique_ptr<GsfInfile, TUnref<GsfInfile>>;

// A whole small stream (tables, string pool), at most Cap bytes.
std::optional<std::vector<unsigned char>> ReadStream(GsfInput* In, std::size_t Cap)
{
  const gsf_off_t size = gsf_input_size(In);
  // Checked before the buffer is allocated, so a stream that claims a huge size costs no memory.
  if (size < 0 || std::uint64_t(size) > Cap) return std::nullopt;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
  if (size > 0 && !gsf_input_read(In, std::size_t(size), bytes.data())) return std::nullopt;
  return bytes;
}

constexpr std::size_t kMaxTableBytes = std::size_t(16) << 20;

// The string pool and the column layout of the tables: enough to read one
// string column of one table.
class TMsiTables {
public:
  // Reads the three streams that the other tables depend on and splits the string data by the
  // lengths in the pool. False when one is missing or the lengths run past the data. Ole and
  // Streams are kept as pointers and must outlive this object.
  bool Load(GsfInfile* Ole, const std::map<QString, int>& Streams)
  {
    auto stream = [&](const char* Name) -> std::optional<std::vector<unsigned char>> {
      const auto it = Streams.find(QString::fromLatin1(Name));
      if (it == Streams.end()) return std::nullopt;
      TInput in(gsf_infile_child_by_index(Ole, it->second));
      return in ? ReadStream(in.get(), kMaxTableBytes) : std::nullopt;
    };
    const auto pool = stream("!_StringPool");
    const auto data = stream("!_StringData");
    FColumns = stream("!_Columns");
    if (!pool || !data || !FColumns || pool->size() < 4) return false;
    FTables = &Streams;
    FOle = Ole;
    // The top bit of the pool's first entry tells that tables refer to strings by 3 bytes instead
    // of 2; the row and column widths below follow from it.
    FStrRef = ((*pool)[3] & 0x80) ? 3 : 2;
    const std::size_t entries = pool->size() / 4;
    std::size_t offset = 0;
    // Id 0 is the empty string, and the pool's entry 0 is its header, so ids and entries both
    // start at 1.
    FStrings.push_back(QString());
    for (std::size_t i = 1; i < entries; ++i) {
      std::uint32_t len = U16(pool->data() + i * 4);
      const std::uint32_t refs = U16(pool->data() + i * 4 + 2);
      // A length of 0 with references marks a string too long for 16 bits; the next entry holds
      // its length, low word first. Words 0x1170 and 0x0001 give 70000. The two entries make one
      // id.
      if (len == 0 && refs != 0 && i + 1 < entries) {
        ++i;
        len = (std::uint32_t(U16(pool->data() + i * 4 + 2)) << 16) | U16(pool->data() + i * 4);
      }
      if (offset + len > data->size()) return false;
      FStrings.push_back(QString::fromUtf8(reinterpret_cast<const char*>(data->data() + offset), qsizetype(len)));
      offset += len;
    }
    return true;
  }

  // The texts of the column Column of the table Table, one per row.
  QStringList StringColumn(const QString& Table, const QString& Column)
  {
    struct TCol {
      int Number;
      QString Name;
      int Type;
    };
    std::vector<TCol> cols;
    // _Columns: Table (string), Number (2), Name (string), Type (2), column by column.
    const std::size_t row = std::size_t(2 * FStrRef + 4);
    // The values lie column by column, not row by row. With 2-byte references a row is 8 bytes, so
    // 24 bytes hold 3 rows: tables at 0, numbers at 6, names at 12, types at 18.
    const std::size_t rows = FColumns->size() / row;
    const unsigned char* c = FColumns->data();
    for (std::size_t r = 0; r < rows; ++r) {
      if (String(c + r * FStrRef) != Table) continue;
      TCol col;
      // Integers are stored with 0x8000 added, so 0x8001 is column 1.
      col.Number = int(U16(c + rows * FStrRef + r * 2)) - 0x8000;
      col.Name = String(c + rows * (FStrRef + 2) + r * FStrRef);
      col.Type = int(U16(c + rows * (2 * FStrRef + 2) + r * 2)) - 0x8000;
      cols.push_back(col);
    }
    // Offsets in the table's stream come from the widths of the columns before, so the columns
    // must be in order.
    std::sort(cols.begin(), cols.end(), [](const TCol& A, const TCol& B) { return A.Number < B.Number; });
    auto width = [this](int Type) -> std::size_t {
      // A string column takes one reference; others take 2 or 4 bytes by the size in the low byte.
      if (Type & 0x0800) return std::size_t(FStrRef);
      return (Type & 0xFF) <= 2 ? 2 : 4;
    };
    std::size_t rowSize = 0;
    for (const TCol& col : cols) rowSize += width(col.Type);
    const auto it = FTables->find(QLatin1StringView("!") + Table);
    // A row size of 0 means _Columns has no such table; leaving here also keeps the division below
    // from dividing by zero.
    if (rowSize == 0 || it == FTables->end()) return {};
    TInput in(gsf_infile_child_by_index(FOle, it->second));
    const auto bytes = in ? ReadStream(in.get(), kMaxTableBytes) : std::nullopt;
    if (!bytes) return {};
    const std::size_t n = bytes->size() / rowSize;
    std::size_t base = 0;
    QStringList out;
    for (const TCol& col : cols) {
      if (col.Name == Column && (col.Type & 0x0800))
        for (std::size_t r = 0; r < n; ++r) out << String(bytes->data() + base + r * FStrRef);
      // Skips the whole column, all n rows of it: with 4 rows, a 2-byte column moves base on by 8.
      base += n * width(col.Type);
    }
    return out;
  }

private:
  static std::uint16_t U16(const unsigned char* P) { return std::uint16_t(P[0] | (P[1] << 8)); }

  QString String(const unsigned char* P) const
  {
    std::uint32_t id = U16(P);
    if (FStrRef == 3) id |= std::uint32_t(P[2]) << 16;
    // An id outside the pool, as a damaged table may hold, reads as an empty text.
    return id < FStrings.size() ? FStrings[id] : QString();
  }

  GsfInfile* FOle = nullptr;
  const std::map<QString, int>* FTables = nullptr;
  std::optional<std::vector<unsigned char>> FColumns;
  std::vector<QString> FStrings;
  int FStrRef = 2;
};

TInput OpenInput(const TSource& Source)
{
  if (Source.Data) return TInput(gsf_input_memory_new(Source.Data, gsf_off_t(Source.Size), FALSE));
  // The stream made below closes its FILE when released, so it gets a duplicate and Source.Fd
  // stays open for its owner.
  const int fd = ::dup(Source.Fd);
  if (fd < 0) return TInput();
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return TInput();
  }
  GError* error = nullptr;
  GsfInput* in = gsf_input_stdio_new_FILE(Source.Name.toUtf8().constData(), file, FALSE);
  if (error) g_error_free(error);
  if (!in) std::fclose(file);
  return TInput(in);
}

}  // namespace

TOutcome ReadMsi(TLevel& Level, const TSource& Source)
{
  TRun& run = Level.Run();
  // A static is initialised once, even with several threads, so gsf_init runs a single time here.
  static const bool initialised = (gsf_init(), true);
  Q_UNUSED(initialised);
  TInput in = OpenInput(Source);
  if (!in) return TOutcome::NotReadFor(QStringLiteral("the file could not be read"));
  GError* error = nullptr;
  TInfile ole(gsf_infile_msole_new(in.get(), &error));
  if (!ole) {
    const QString reason = error ? QString::fromUtf8(error->message) : QStringLiteral("a damaged compound file");
    if (error) g_error_free(error);
    return TOutcome::NotReadFor(reason);
  }
  // Decoded name to child index, for finding tables; of equal names the first stays.
  std::map<QString, int> streams;
  const int count = gsf_infile_num_children(ole.get());
  for (int i = 0; i < count; ++i) {
    const char* raw = gsf_infile_name_by_index(ole.get(), i);
    if (raw) streams.emplace(DecodeStreamName(QString::fromUtf8(raw)), i);
  }
  // A compound file without an installer's tables (a document) is no archive.
  if (!streams.count(QStringLiteral("!_Tables")) && !streams.count(QStringLiteral("!_StringPool")))
    return TOutcome::NotReadFor(QString());

  TMsiTables tables;
  // When the tables cannot be loaded only the references are lost; the streams are still read
  // below.
  if (tables.Load(ole.get(), streams)) {
    for (const QString& cabinet : tables.StringColumn(QStringLiteral("Media"), QStringLiteral("Cabinet")))
      if (!cabinet.isEmpty() && !cabinet.startsWith(u'#')) run.Visitor.Reference(Level.Prefix(), cabinet);
  }

  for (int i = 0; i < count; ++i) {
    if (run.MustStop()) return Level.Stopped();
    const char* raw = gsf_infile_name_by_index(ole.get(), i);
    const QString name = raw ? DecodeStreamName(QString::fromUtf8(raw)) : QString();
    // Tables and the summary information are the installer's own.
    if (name.startsWith(u'!') || name.startsWith(QChar(5))) continue;
    TOutcome end;
    if (!Level.CountEntry(end)) return end;
    TInput child(gsf_infile_child_by_index(ole.get(), i));
    // Only a storage, the compound file's kind of folder, has a child count of 0 or more; a plain
    // stream gives -1 and goes on.
    if (!child || (GSF_IS_INFILE(child.get()) && gsf_infile_num_children(GSF_INFILE(child.get())) >= 0)) continue;
    GsfInput* c = child.get();
    const long long size = static_cast<long long>(gsf_input_size(c));
    // gsf_input_read gives all the bytes asked for or fails, so the request is cut to what
    // remains. The reader borrows child, which lives to the end of this round.
    TMemberBytes bytes(
        [c](unsigned char* Buf, std::size_t Count) -> long long {
          const gsf_off_t left = gsf_input_remaining(c);
          if (left <= 0) return 0;
          const std::size_t n = std::size_t(std::min<gsf_off_t>(left, gsf_off_t(Count)));
          return gsf_input_read(c, n, Buf) ? static_cast<long long>(n) : -1;
        },
        [] { return QStringLiteral("a stream of the installer could not be read"); }, size, run.Budget);
    if (!Level.Member(name, size, false, 0, bytes, end)) return end;
  }
  return TOutcome();
}

}  // namespace archive_detail
