// Excel 97-2003 writer: a BIFF8 workbook stream of our own records, stored as
// the "Workbook" stream of an OLE2 compound file written by libgsf.
//
// Globals: BOF, CODEPAGE (UTF-16), WINDOW1, four FONTs, 16 style and cell
// XFs plus one text XF (built-in number format 49, "@"), the Normal STYLE,
// BOUNDSHEET8, the shared string table (SST with CONTINUE, EXTSST), EOF.
// Sheet: BOF, DIMENSIONS, COLINFO, WINDOW2, one LABELSST or BLANK per cell, EOF.

#include "export/workbook.h"

#include "export/filereplace.h"
#include "platform/error.h"

#include <QHash>

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

namespace {

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kWindow1 = 0x003D, kFont = 0x0031,
                   kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
                   kExtSst = 0x00FF, kDimensions = 0x0200, kColInfo = 0x007D, kWindow2 = 0x023E,
                   kLabelSst = 0x00FD, kBlank = 0x0201;
constexpr size_t kMaxRecordData = 8224;
constexpr uint16_t kStyleXfCount = 15, kDefaultXf = 15, kTextXf = 16, kTextFormat = 49;
constexpr uint32_t kNoString = UINT32_MAX;

class TBiffStream {
public:
  std::vector<uint8_t> Bytes;

  void U8(uint8_t V) { Bytes.push_back(V); }
  void U16(uint16_t V)
  {
    U8(uint8_t(V));
    U8(uint8_t(V >> 8));
  }
  void U32(uint32_t V)
  {
    U16(uint16_t(V));
    U16(uint16_t(V >> 16));
  }
  size_t Size() const { return Bytes.size(); }

  // Starts a record; returns the position of its data.
  size_t Begin(uint16_t Type)
  {
    U16(Type);
    U16(0);
    return Size();
  }
  void End(size_t Data)
  {
    const size_t length = Size() - Data;
    Bytes[Data - 2] = uint8_t(length);
    Bytes[Data - 1] = uint8_t(length >> 8);
  }
  void Patch32(size_t At, uint32_t V)
  {
    for (int k = 0; k < 4; ++k) Bytes[At + size_t(k)] = uint8_t(V >> (8 * k));
  }

  void Bof(uint16_t Kind)
  {
    const size_t d = Begin(kBof);
    U16(0x0600);  // BIFF8
    U16(Kind);
    U16(0x0DBB);  // build
    U16(0x07CC);  // year
    U32(0);
    U32(0x00000006);
    End(d);
  }
  void Eof() { End(Begin(kEof)); }
};

bool IsWide(const QString& Text)
{
  return std::any_of(Text.cbegin(), Text.cend(), [](QChar c) { return c.unicode() > 0xFF; });
}

// True when the characters at At and At + 1 are the two halves of a surrogate pair.
bool PairAt(const QString& Text, qsizetype At)
{
  return At + 1 < Text.size() && Text.at(At).isHighSurrogate() && Text.at(At + 1).isLowSurrogate();
}

void WriteChars(TBiffStream& S, const QString& Text, qsizetype From, qsizetype Count, bool Wide)
{
  for (qsizetype k = From; k < From + Count; ++k) {
    const char16_t u = Text.at(k).unicode();
    if (Wide)
      S.U16(u);
    else
      S.U8(uint8_t(u));
  }
}

class TXlsWorkbook final : public TWorkbookWriter {
public:

  int MaxRows() const override { return 65536; }
  int MaxColumns() const override { return 256; }

  void SetTextCell(int Row, int Column, const QString& Text) override
  {
    uint32_t index = kNoString;
    if (!Text.isEmpty()) {
      auto it = FStringIndex.constFind(Text);
      if (it == FStringIndex.cend()) {
        index = uint32_t(FStrings.size());
        FStrings.push_back(Text);
        FStringIndex.insert(Text, index);
      } else {
        index = it.value();
      }
      ++FStringRefs;
    }
    FCells.push_back({uint16_t(Row), uint16_t(Column), index});
    FLastRow = std::max(FLastRow, Row);
    FLastColumn = std::max(FLastColumn, Column);
  }

  void SetColumnWidth(int Column, int Characters) override { FWidths.push_back({Column, Characters}); }

  void Save(QIODevice& Out) override
  {
    TBiffStream s;
    WriteGlobals(s);
    s.Patch32(FSheetOffsetAt, uint32_t(s.Size()));
    WriteSheet(s);
    WriteCompoundFile(s.Bytes, Out);
  }

private:
  struct TCell {
    uint16_t Row, Column;
    uint32_t String;
  };

  void WriteGlobals(TBiffStream& S)
  {
    S.Bof(0x0005);
    size_t d = S.Begin(kCodePage);
    S.U16(1200);  // UTF-16
    S.End(d);

    d = S.Begin(kWindow1);
    for (uint16_t v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}) S.U16(v);
    S.End(d);

    for (int k = 0; k < 4; ++k) {
      d = S.Begin(kFont);
      for (uint16_t v : {200, 0, 0x7FFF, 400, 0}) S.U16(v);
      for (int b = 0; b < 4; ++b) S.U8(0);
      const char name[] = "Arial";
      S.U8(uint8_t(sizeof name - 1));
      S.U8(0);
      for (size_t c = 0; c + 1 < sizeof name; ++c) S.U8(uint8_t(name[c]));
      S.End(d);
    }

    for (uint16_t k = 0; k < kStyleXfCount; ++k) Xf(S, 0, 0xFFF5, 0);  // style XFs
    Xf(S, 0, 0x0001, 0);                                                 // the default cell XF
    Xf(S, kTextFormat, 0x0001, 0x04);                                    // text cells: "@"

    d = S.Begin(kStyle);
    S.U16(0x8000);  // built-in style of XF 0
    S.U8(0);        // Normal
    S.U8(0xFF);
    S.End(d);

    d = S.Begin(kBoundSheet);
    FSheetOffsetAt = S.Size();
    S.U32(0);
    S.U8(0);  // visible
    S.U8(0);  // worksheet
    const char name[] = "Sheet1";
    S.U8(uint8_t(sizeof name - 1));
    S.U8(0);
    for (size_t c = 0; c + 1 < sizeof name; ++c) S.U8(uint8_t(name[c]));
    S.End(d);

    WriteSharedStrings(S);
    S.Eof();
  }

  static void Xf(TBiffStream& S, uint16_t Format, uint16_t Kind, uint8_t UsedAttributes)
  {
    const size_t d = S.Begin(kXf);
    S.U16(0);       // font
    S.U16(Format);  // number format
    S.U16(Kind);    // locked; style XF with no parent, or cell XF of style 0
    S.U8(0x20);     // aligned to the bottom
    S.U8(0);
    S.U8(0);
    S.U8(uint8_t(UsedAttributes << 2));
    S.U32(0);
    S.U32(0);
    S.U16(0x20C0);  // automatic colours
    S.End(d);
  }

  // The string table: strings never split in their 3-byte header; character
  // data that runs past a record continues in a CONTINUE record that starts
  // with the string's option byte again.
  void WriteSharedStrings(TBiffStream& S)
  {
    const size_t unique = FStrings.size();
    const size_t perBucket = std::max<size_t>(8, unique / 1024 + 1);
    struct TBucket {
      uint32_t Stream;
      uint16_t InRecord;
    };
    std::vector<TBucket> buckets;

    size_t d = S.Begin(kSst);
    S.U32(FStringRefs);
    S.U32(uint32_t(unique));
    auto room = [&] { return kMaxRecordData - (S.Size() - d); };
    auto next = [&] {
      S.End(d);
      d = S.Begin(kContinue);
    };
    for (size_t i = 0; i < unique; ++i) {
      const QString& text = FStrings[i];
      const bool wide = IsWide(text);
      const size_t charSize = wide ? 2 : 1;
      // The header and the first character (both halves of a pair) share a record.
      if (room() < 3 + charSize * size_t(PairAt(text, 0) ? 2 : 1)) next();
      if (i % perBucket == 0) buckets.push_back({uint32_t(S.Size()), uint16_t(S.Size() - d + 4)});
      S.U16(uint16_t(text.size()));
      S.U8(wide ? 1 : 0);
      qsizetype done = 0;
      while (done < text.size()) {
        qsizetype n = std::min(qsizetype(room() / charSize), text.size() - done);
        // A record never ends between the two halves of a surrogate pair.
        if (n > 0 && done + n < text.size() && PairAt(text, done + n - 1)) --n;
        if (n == 0) {
          next();
          S.U8(wide ? 1 : 0);
          continue;
        }
        WriteChars(S, text, done, n, wide);
        done += n;
      }
    }
    S.End(d);

    d = S.Begin(kExtSst);
    S.U16(uint16_t(perBucket));
    for (const TBucket& b : buckets) {
      S.U32(b.Stream);
      S.U16(b.InRecord);
      S.U16(0);
    }
    S.End(d);
  }

  void WriteSheet(TBiffStream& S)
  {
    S.Bof(0x0010);
    size_t d = S.Begin(kDimensions);
    const bool any = !FCells.empty();
    S.U32(0);
    S.U32(any ? uint32_t(FLastRow + 1) : 0);
    S.U16(0);
    S.U16(any ? uint16_t(FLastColumn + 1) : 0);
    S.U16(0);
    S.End(d);

    for (const auto& [column, characters] : FWidths) {
      d = S.Begin(kColInfo);
      S.U16(uint16_t(column));
      S.U16(uint16_t(column));
      S.U16(uint16_t(characters * 256));
      S.U16(kDefaultXf);
      S.U16(0);
      S.U16(0);
      S.End(d);
    }

    d = S.Begin(kWindow2);
    S.U16(0x06B6);  // grid, headers, zeros, outline symbols; selected and shown
    for (int k = 0; k < 8; ++k) S.U16(k == 2 ? 0x40 : 0);
    S.End(d);

    for (const TCell& cell : FCells) {
      d = S.Begin(cell.String == kNoString ? kBlank : kLabelSst);
      S.U16(cell.Row);
      S.U16(cell.Column);
      S.U16(kTextXf);
      if (cell.String != kNoString) S.U32(cell.String);
      S.End(d);
    }
    S.Eof();
  }

  // The compound file is made in memory and handed to Out whole.
  static void WriteCompoundFile(const std::vector<uint8_t>& Stream, QIODevice& Out)
  {
    static std::once_flag once;
    std::call_once(once, [] { gsf_init(); });

    GsfOutput* sink = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* workbook = gsf_outfile_new_child(ole, "Workbook", FALSE);
    bool ok = workbook && gsf_output_write(workbook, Stream.size(), Stream.data());
    if (workbook) {
      ok = gsf_output_close(workbook) && ok;
      g_object_unref(workbook);
    }
    ok = gsf_output_close(GSF_OUTPUT(ole)) && ok;
    g_object_unref(ole);
    if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
    if (!ok) {
      g_object_unref(sink);
      throw EError(QStringLiteral("The workbook could not be written."));
    }
    const auto* bytes = reinterpret_cast<const char*>(gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink)));
    const qint64 size = qint64(gsf_output_size(sink));
    try {
      WriteAll(Out, bytes, size);
    } catch (...) {
      g_object_unref(sink);
      throw;
    }
    g_object_unref(sink);
  }

  std::vector<QString> FStrings;
  QHash<QString, uint32_t> FStringIndex;
  uint32_t FStringRefs = 0;
  std::vector<TCell> FCells;
  std::vector<std::pair<int, int>> FWidths;
  int FLastRow = -1, FLastColumn = -1;
  size_t FSheetOffsetAt = 0;
};

}  // namespace

std::unique_ptr<TWorkbookWriter> NewXlsWorkbook()
{
  return std::make_unique<TXlsWorkbook>();
}
