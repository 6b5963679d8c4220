/*
 * Builds the import hash of a PE image: the MD5 of a comma-joined, lower-case list of
 * "library.function" entries in table order. ImportHashInput walks the import descriptors and has
 * one TImportWalk read the thunk tables of each, turning entries into names or ordinals. The walk
 * is shared by all descriptors because its entry count limits the whole image. Damaged data ends
 * the walk, drops a descriptor or puts "*invalid*" in place of a name, depending on where it is
 * met, and the text gathered so far is kept.
 */
#include "modulefacts/imphash.h"

#include "modulefacts/filehash.h"
#include "modulefacts/ordinalnames.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using peimage::TPeImage;
using peimage::TStatus;

constexpr std::size_t MaxNameLength = 0x200;     // library and function names
constexpr unsigned MaxImportSymbols = 0x2000;    // table entries read in all
constexpr std::uint64_t MaxAddressSpread = 128u << 20;
constexpr unsigned MaxRepeatedAddresses = 15;
constexpr unsigned MaxDescriptorErrors = 5;
constexpr std::size_t DescriptorSize = 20;

// Up to Max bytes at Rva as far as the file backs them; nullopt when the
// address is not backed at all.
std::optional<std::string> ReadUpTo(const TPeImage& Image, std::uint64_t Rva, std::size_t Max)
{
  peimage::TFileSpan span;
  if (Image.MapRva(Rva, span) != TStatus::Ok) return std::nullopt;
  const std::size_t n = std::size_t(std::min<std::uint64_t>(span.Readable, Max));
  std::string bytes(n, '\0');
  if (n > 0 && Image.Source().Read(span.Offset, bytes.data(), n) != TStatus::Ok) return std::nullopt;
  return bytes;
}

// The NUL-terminated string at Rva, at most MaxNameLength bytes.
std::optional<std::string> StringAt(const TPeImage& Image, std::uint64_t Rva)
{
  auto bytes = ReadUpTo(Image, Rva, MaxNameLength);
  if (!bytes) return std::nullopt;
  const std::size_t nul = bytes->find('\0');
  // Without a NUL in the bytes read, all of them are kept, so a name can be cut at 512 bytes.
  if (nul != std::string::npos) bytes->resize(nul);
  return bytes;
}

bool IsAlnum(unsigned char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool ValidLibraryName(const std::string& s)
{
  // An empty text passes, here and in ValidFunctionName, so a missing name does not become
  // "*invalid*"; the callers drop it by their own test for emptiness.
  return std::all_of(s.begin(), s.end(), [](unsigned char c) {
    return IsAlnum(c) || std::strchr("!#$%&'()-@^_`{}~+,.;=[]\\/", c) != nullptr;
  });
}

bool ValidFunctionName(const std::string& s)
{
  return std::all_of(s.begin(), s.end(),
                     [](unsigned char c) { return IsAlnum(c) || std::strchr("._?@$()<>", c) != nullptr; });
}

std::string Lower(std::string s)
{
  // Only ASCII letters change, so the hash does not depend on the locale.
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

struct TThunk {
  std::uint64_t Value = 0;
};

// The spread of a set of addresses.
struct TAddressSet {
  std::set<std::uint64_t> Seen;
  std::uint64_t Spread() const { return Seen.empty() ? 0 : *Seen.rbegin() - *Seen.begin(); }
};

class TImportWalk {
public:
  explicit TImportWalk(const TPeImage& Image) : FImage(Image), FPe64(Image.IsPe64()) {}

  // The entries of the thunk table at Rva; nullopt when an entry cannot be
  // read, an empty table when the table looks bogus.
  std::optional<std::vector<TThunk>> Table(std::uint64_t Rva, std::optional<std::uint64_t> MaxLength)
  {
    std::vector<TThunk> table;
    const std::size_t size = FPe64 ? 8 : 4;
    // The top bit of an entry marks an import by ordinal.
    const std::uint64_t flag = FPe64 ? 0x8000000000000000ull : 0x80000000ull;
    // Addresses below 4 GiB and from there up are kept apart, so the gap between the two groups
    // does not count as spread.
    TAddressSet low, high;
    unsigned repeated = 0;
    const std::uint64_t start = Rva;
    while (Rva) {
      if (MaxLength && Rva >= start + *MaxLength) break;
      // This limit ends the table but keeps its entries. FSymbols is never reset, so each later
      // table comes back empty.
      if (FSymbols > MaxImportSymbols) break;
      ++FSymbols;
      // These two tests judge the entries read on earlier passes; a bogus table loses all its
      // entries, not just the last ones.
      if (repeated >= MaxRepeatedAddresses) return std::vector<TThunk>();
      if (low.Spread() > MaxAddressSpread || high.Spread() > MaxAddressSpread) return std::vector<TThunk>();
      unsigned char bytes[8] = {};
      if (FImage.ReadRva(Rva, bytes, size) != TStatus::Ok) return std::nullopt;
      const peimage::TLeReader r(bytes, size);
      const std::uint64_t value = FPe64 ? r.U64(0) : r.U32(0);
      if (value >= start && value <= Rva) break;  // points back into the table being read
      if (value) {
        if (value & flag) {
          // Bits 16 to 30 must be clear in an ordinal entry: 0x80000007 is ordinal 7, while
          // 0x80010007 condemns the table.
          if ((value & 0x7FFFFFFF) > 0xFFFF) return std::vector<TThunk>();
        } else {
          TAddressSet& set = value >= (1ull << 32) ? high : low;
          if (set.Seen.count(value)) ++repeated;
          set.Seen.insert(value);
        }
      }
      // The zero entry ends the table and is not stored, though it has been counted in FSymbols.
      if (value == 0) break;
      Rva += size;
      table.push_back({value});
    }
    return table;
  }

  // The names of one descriptor's imports ("" for one imported by an
  // ordinal, which Ordinals holds); nullopt when its entries are damaged.
  struct TImport {
    bool ByOrdinal = false;
    unsigned Ordinal = 0;
    std::string Name;
  };
  std::optional<std::vector<TImport>> Imports(std::uint32_t Lookup, std::uint32_t Address,
                                              std::optional<std::uint64_t> MaxLength)
  {
    // Both tables are read even when the first would do, so both use up the shared entry limit.
    // The lookup table is preferred; the address table serves when the other is unreadable or
    // empty. A table at address 0 counts as empty.
    const auto ilt = Table(Lookup, MaxLength);
    const auto iat = Table(Address, MaxLength);
    const bool iltEmpty = !ilt || ilt->empty(), iatEmpty = !iat || iat->empty();
    if (iltEmpty && iatEmpty) return std::vector<TImport>();
    const std::vector<TThunk>& table = !iltEmpty ? *ilt : *iat;
    const std::uint64_t flag = FPe64 ? 0x8000000000000000ull : 0x80000000ull;
    const std::uint64_t mask = FPe64 ? 0x7FFFFFFFFFFFFFFFull : 0x7FFFFFFFull;
    std::vector<TImport> imports;
    unsigned invalid = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
      const std::uint64_t value = table[i].Value;
      TImport imp;
      bool haveName = false;
      if (value & flag) {
        imp.ByOrdinal = true;
        imp.Ordinal = unsigned(value & 0xFFFF);
      } else {
        // A hint that no data backs leaves the entry neither a name nor an
        // ordinal: the descriptor is damaged. A name that cannot be read is empty.
        peimage::TFileSpan span;
        if (FImage.MapRva(value & mask, span) != TStatus::Ok) return std::nullopt;
        // The name follows a two-byte hint, hence the + 2.
        const std::string name = StringAt(FImage, value + 2).value_or(std::string());
        imp.Name = ValidFunctionName(name) ? name : std::string("*invalid*");
        haveName = true;
      }
      if (haveName && imp.Name == "*invalid*") {
        // Gives up only when every entry so far was invalid, at index 1001 at the earliest. A
        // single good name or ordinal before that keeps invalid below i, and the test can no
        // longer succeed.
        if (invalid > 1000 && invalid == i) return std::nullopt;
        ++invalid;
        continue;
      }
      // Ordinal 0 and empty names are left out.
      if ((imp.ByOrdinal && imp.Ordinal != 0) || !imp.Name.empty()) imports.push_back(std::move(imp));
    }
    return imports;
  }

  const TPeImage& FImage;
  const bool FPe64;
  // Entries read in all tables of the image, not just the current one.
  unsigned FSymbols = 0;
};

}  // namespace

QByteArray ImportHashInput(const TPeImage& Image, bool* HaveImports)
{
  // Set first, so that the early return for an image without an import directory leaves a defined
  // value.
  if (HaveImports) *HaveImports = false;
  const peimage::TDataDirectory dir = Image.Directory(peimage::TDirectory::Import);
  if (dir.VirtualAddress == 0) return QByteArray();
  TImportWalk walk(Image);
  std::string joined;
  std::size_t entries = 0;
  bool any = false;
  unsigned errors = 0;
  std::uint64_t rva = dir.VirtualAddress;
  for (;;) {
    unsigned char d[DescriptorSize];
    // An unreadable descriptor ends the list just as the all-zero one does.
    if (Image.ReadRva(rva, d, DescriptorSize) != TStatus::Ok) break;
    if (std::all_of(std::begin(d), std::end(d), [](unsigned char c) { return c == 0; })) break;
    const peimage::TLeReader r(d, DescriptorSize);
    const std::uint32_t lookup = r.U32(0), name = r.U32(12), address = r.U32(16);
    rva += DescriptorSize;
    std::optional<std::uint64_t> maxLength;
    if (rva > lookup || rva > address) {
      // The thunks lie before the descriptor: they end before it at the latest.
      const std::int64_t a = std::int64_t(rva) - std::int64_t(lookup), b = std::int64_t(rva) - std::int64_t(address);
      // The larger distance limits both tables. With rva 0x2014 (already past this descriptor),
      // lookup 0x1F00 and address 0x3000, a is 0x114 and b is negative, so each table is read for
      // at most 0x114 bytes and the lookup table stops at 0x2014.
      maxLength = std::uint64_t(std::max(a, b));
    }
    const auto imports = walk.Imports(lookup, address, maxLength);
    // Six failed or empty descriptors are passed over; the one after them ends the walk, even if
    // its own imports are good.
    if (errors > MaxDescriptorErrors) break;
    if (!imports || imports->empty()) {
      ++errors;
      continue;
    }
    std::string dll = StringAt(Image, name).value_or(std::string());
    if (!ValidLibraryName(dll)) dll = "*invalid*";
    // A descriptor without a library name is skipped and does not count as an error.
    if (dll.empty()) continue;
    any = true;
    const std::string dllLower = Lower(dll);
    std::string library = dllLower;
    const std::size_t dot = library.rfind('.');
    if (dot != std::string::npos) {
      const std::string ext = library.substr(dot + 1);
      // Only these three extensions are cut: "kernel32.dll" gives "kernel32", but "winspool.drv"
      // stays whole.
      if (ext == "ocx" || ext == "sys" || ext == "dll") library.resize(dot);
    }
    for (const auto& imp : *imports) {
      std::string function;
      if (imp.ByOrdinal) {
        // The lookup takes the name with its extension, which is why dllLower is kept beside
        // library.
        const char* known = OrdinalName(dllLower.c_str(), imp.Ordinal);
        function = known ? known : "ord" + std::to_string(imp.Ordinal);
      } else {
        function = imp.Name;
      }
      if (function.empty()) continue;
      // The count runs across libraries, so commas stand only between entries: Sleep from
      // KERNEL32.dll and an unnamed ordinal 7 from foo.dll give "kernel32.sleep,foo.ord7".
      if (entries++ > 0) joined += ',';
      joined += library + "." + Lower(function);
    }
  }
  if (HaveImports) *HaveImports = any;
  return QByteArray::fromStdString(joined);
}

QByteArray ImportHash(const TPeImage& Image)
{
  bool have = false;
  const QByteArray input = ImportHashInput(Image, &have);
  // Without usable imports the result is empty, not the MD5 of an empty text.
  return have ? Md5Hex(input) : QByteArray();
}
