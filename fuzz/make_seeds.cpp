// Writes the seed corpus of every fuzz target into OUTDIR/NAME/:
//   make_seeds OUTDIR
// Small, valid examples of each input: MZ/NE/LE/PE headers, a version block
// alone and inside an ELF section and PE resources, settings files, filters
// and delimited lines.

#include "about/versionblock.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

namespace {

using versionblock::Bytes;
namespace fs = std::filesystem;

void Put16(Bytes& b, size_t at, unsigned v)
{
  if (b.size() < at + 2) b.resize(at + 2);
  b[at] = std::uint8_t(v);
  b[at + 1] = std::uint8_t(v >> 8);
}

void Put32(Bytes& b, size_t at, std::uint32_t v)
{
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

void Put64(Bytes& b, size_t at, std::uint64_t v)
{
  Put32(b, at, std::uint32_t(v));
  Put32(b, at + 4, std::uint32_t(v >> 32));
}

void Write(const fs::path& Dir, const std::string& Name, const Bytes& Data)
{
  fs::create_directories(Dir);
  std::ofstream(Dir / Name, std::ios::binary).write(reinterpret_cast<const char*>(Data.data()), std::streamsize(Data.size()));
}

// A literal with its embedded NUL bytes, without the final one.
template <size_t N>
std::string Lit(const char (&Text)[N])
{
  return std::string(Text, N - 1);
}

void Write(const fs::path& Dir, const std::string& Name, const std::string& Text)
{
  Write(Dir, Name, Bytes(Text.begin(), Text.end()));
}

// An MZ header whose declared length fits Size bytes, new header at 0x80.
Bytes Mz(size_t Size)
{
  Bytes b(Size, 0);
  b[0] = 'M';
  b[1] = 'Z';
  Put16(b, 2, unsigned(Size % 512));
  Put16(b, 4, unsigned((Size + 511) / 512));
  Put16(b, 24, 0x40);
  Put32(b, 60, 0x80);
  return b;
}

// A PE image: PE32 (Plus false) or PE32+, one section at file offset and RVA
// 0x400 holding Section; Directory (2: resources, 14: CLR) points at it.
Bytes Pe(bool Plus, bool Dll, unsigned Magic, int Directory, const Bytes& Section, unsigned Subsystem = 2)
{
  Bytes b = Mz(0x400 + Section.size());
  const size_t opt = 0x98, optSize = Plus ? 240 : 224;
  b[0x80] = 'P';
  b[0x81] = 'E';
  Put16(b, 0x84, Plus ? 0x8664 : 0x14C);
  Put16(b, 0x86, 1);  // sections
  Put16(b, 0x94, unsigned(optSize));
  Put16(b, 0x96, Dll ? 0x2102 : 0x0102);
  Put16(b, opt, Magic);
  Put16(b, opt + 68, Subsystem);
  const size_t dirs = opt + (Plus ? 112 : 96);
  Put32(b, dirs - 4, 16);  // NumberOfRvaAndSizes
  if (Directory >= 0) {
    Put32(b, dirs + size_t(Directory) * 8, 0x400);
    Put32(b, dirs + size_t(Directory) * 8 + 4, std::uint32_t(Section.size()));
  }
  const size_t sec = opt + optSize;
  const char name[8] = {'.', 'r', 's', 'r', 'c'};
  for (int i = 0; i < 8; ++i) b[sec + size_t(i)] = std::uint8_t(name[i]);
  Put32(b, sec + 8, std::uint32_t(Section.size()));   // VirtualSize
  Put32(b, sec + 12, 0x400);                          // VirtualAddress
  Put32(b, sec + 16, std::uint32_t(Section.size()));  // SizeOfRawData
  Put32(b, sec + 20, 0x400);                          // PointerToRawData
  std::copy(Section.begin(), Section.end(), b.begin() + 0x400);
  return b;
}

// A resource section (at RVA 0x400) holding Block as RT_VERSION, id 1, English.
Bytes VersionResources(const Bytes& Block)
{
  Bytes r(0x58, 0);
  auto dir = [&r](size_t at, std::uint32_t Id, std::uint32_t Target) {
    Put16(r, at + 14, 1);  // one id entry
    Put32(r, at + 16, Id);
    Put32(r, at + 20, Target);
  };
  dir(0x00, 16, 0x80000000u | 0x18);
  dir(0x18, 1, 0x80000000u | 0x30);
  dir(0x30, 0x409, 0x48);
  Put32(r, 0x48, 0x400 + 0x58);
  Put32(r, 0x4C, std::uint32_t(Block.size()));
  r.insert(r.end(), Block.begin(), Block.end());
  return r;
}

// An icon image: a 16-pixel, 32-bit DIB (header, pixels, mask), all zero
// but its header.
Bytes IconImage()
{
  Bytes d(40 + 16 * 16 * 4 + 16 * 4, 0);
  Put32(d, 0, 40);
  Put32(d, 4, 16);
  Put32(d, 8, 32);  // image and mask
  Put16(d, 12, 1);
  Put16(d, 14, 32);
  return d;
}

void PutBe32(Bytes& b, std::uint32_t v)
{
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(std::uint8_t(v >> shift));
}

// A PNG chunk: length, type, data, CRC of type and data.
void PngChunk(Bytes& Png, const char* Type, const Bytes& Data)
{
  PutBe32(Png, std::uint32_t(Data.size()));
  Bytes typed(Type, Type + 4);
  typed.insert(typed.end(), Data.begin(), Data.end());
  Png.insert(Png.end(), typed.begin(), typed.end());
  PutBe32(Png, std::uint32_t(::crc32(0, typed.data(), uInt(typed.size()))));
}

// A PNG whose header declares Side pixels square (8-bit RGBA) and whose image
// data inflates to ZeroBytes zero bytes: far more than its size calls for
// when ZeroBytes is large, a whole image of transparent black otherwise.
Bytes InflatingPng(std::uint32_t Side, size_t ZeroBytes)
{
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  PutBe32(ihdr, Side);
  PutBe32(ihdr, Side);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  PngChunk(png, "IHDR", ihdr);
  z_stream z{};
  deflateInit(&z, 9);
  const Bytes zeros(1 << 20, 0);
  Bytes idat(64, 0), out;
  for (size_t left = ZeroBytes;;) {
    const size_t n = std::min(left, zeros.size());
    z.next_in = const_cast<Bytef*>(zeros.data());
    z.avail_in = uInt(n);
    left -= n;
    const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int rc;
    do {
      z.next_out = idat.data();
      z.avail_out = uInt(idat.size());
      rc = deflate(&z, flush);
      out.insert(out.end(), idat.begin(), idat.begin() + std::ptrdiff_t(idat.size() - z.avail_out));
    } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    if (left == 0) break;
  }
  deflateEnd(&z);
  PngChunk(png, "IDAT", out);
  PngChunk(png, "IEND", {});
  return png;
}

// A group icon directory with one entry for Image, number 1.
Bytes IconGroup(const Bytes& Image)
{
  Bytes g(20, 0);
  Put16(g, 2, 1);
  Put16(g, 4, 1);
  g[6] = g[7] = 16;
  Put16(g, 10, 1);
  Put16(g, 12, 32);
  Put32(g, 14, std::uint32_t(Image.size()));
  Put16(g, 18, 1);
  return g;
}

// A resource section (at RVA 0x400) holding Image as RT_ICON 1 and its group
// as RT_GROUP_ICON 1, English.
Bytes IconResources(const Bytes& Image)
{
  const Bytes group = IconGroup(Image);
  Bytes r(0xA0, 0);
  Put16(r, 14, 2);
  Put32(r, 16, 3);
  Put32(r, 20, 0x80000000u | 0x20);
  Put32(r, 24, 14);
  Put32(r, 28, 0x80000000u | 0x38);
  auto dir = [&r](size_t at, std::uint32_t Id, std::uint32_t Target) {
    Put16(r, at + 14, 1);
    Put32(r, at + 16, Id);
    Put32(r, at + 20, Target);
  };
  dir(0x20, 1, 0x80000000u | 0x50);
  dir(0x38, 1, 0x80000000u | 0x68);
  dir(0x50, 0x409, 0x80);
  dir(0x68, 0x409, 0x90);
  Put32(r, 0x80, 0x400 + 0xA0);
  Put32(r, 0x84, std::uint32_t(Image.size()));
  Put32(r, 0x90, std::uint32_t(0x400 + 0xA0 + Image.size()));
  Put32(r, 0x94, std::uint32_t(group.size()));
  r.insert(r.end(), Image.begin(), Image.end());
  r.insert(r.end(), group.begin(), group.end());
  return r;
}

// An NE module whose resource table (alignment shift 4) holds Image as
// RT_ICON 1 and its group as RT_GROUP_ICON 1.
Bytes NeWithIcon(const Bytes& Image)
{
  const Bytes group = IconGroup(Image);
  Bytes b = Mz(0x100);
  b[0x80] = 'N';
  b[0x81] = 'E';
  const size_t table = 0xC0, imageAt = 0x100, groupAt = (imageAt + Image.size() + 15) & ~size_t(15);
  Put16(b, 0x80 + 0x24, 0x40);
  Put16(b, 0x80 + 0x26, 0x40 + 2 + 2 * 20 + 2);
  Put16(b, table, 4);
  Put16(b, table + 2, 0x8003);
  Put16(b, table + 4, 1);
  Put16(b, table + 10, unsigned(imageAt >> 4));
  Put16(b, table + 12, unsigned((Image.size() + 15) >> 4));
  Put16(b, table + 16, 0x8001);
  Put16(b, table + 22, 0x800E);
  Put16(b, table + 24, 1);
  Put16(b, table + 30, unsigned(groupAt >> 4));
  Put16(b, table + 32, unsigned((group.size() + 15) >> 4));
  Put16(b, table + 36, 0x8001);
  b.resize(groupAt + group.size(), 0);
  std::copy(Image.begin(), Image.end(), b.begin() + std::ptrdiff_t(imageAt));
  std::copy(group.begin(), group.end(), b.begin() + std::ptrdiff_t(groupAt));
  return b;
}

std::uint32_t Get16(const Bytes& b, size_t at)
{
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8;
}

std::uint32_t Get32(const Bytes& b, size_t at)
{
  return Get16(b, at) | Get16(b, at + 2) << 16;
}

// The headers and the resource section of a real PE module, the other
// sections' data left out, so that the seed is the size of its resources;
// empty when the module is not laid out as expected.
Bytes ResourcesOnly(const Bytes& m)
{
  if (m.size() < 0x40) return {};
  const size_t pe = Get32(m, 0x3C);
  if (pe + 24 + 2 > m.size()) return {};
  const size_t count = Get16(m, pe + 6), table = pe + 24 + Get16(m, pe + 20);
  const size_t dirs = pe + 24 + (Get16(m, pe + 24) == 0x20B ? 112 : 96);
  if (table + count * 40 > m.size() || dirs + 24 > m.size()) return {};
  const std::uint32_t rsrc = Get32(m, dirs + 16);
  Bytes out(m.begin(), m.begin() + std::ptrdiff_t(table + count * 40));
  bool found = false;
  for (size_t i = 0; i < count; ++i) {
    const size_t t = table + i * 40;
    const std::uint32_t va = Get32(m, t + 12), span = std::max(Get32(m, t + 8), Get32(m, t + 16));
    const std::uint32_t raw = Get32(m, t + 16), at = Get32(m, t + 20);
    if (rsrc >= va && rsrc - va < span && at + size_t(raw) <= m.size()) {
      out.resize((out.size() + 0x1FF) & ~size_t(0x1FF), 0);
      Put32(out, t + 20, std::uint32_t(out.size()));
      out.insert(out.end(), m.begin() + at, m.begin() + at + raw);
      found = true;
    } else {
      Put32(out, t + 16, 0);
      Put32(out, t + 20, 0);
    }
  }
  return found ? out : Bytes();
}

// Real modules that exist, reduced to their resources (see ResourcesOnly),
// into Dir; those whose resources exceed 16 KiB are left out.
void CopyModules(const fs::path& Dir, std::initializer_list<const char*> Paths)
{
  for (const char* path : Paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const Bytes data = ResourcesOnly(Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
    if (data.empty() || data.size() > (16u << 10)) continue;
    Write(Dir, fs::path(path).filename().string(), data);
  }
}

// The certificate tables of real signed images that exist, into Dir: each
// table whole (first byte 0), and the signature of its first entry alone
// (first byte 1), as the signature target reads them.
void CopyCertificateTables(const fs::path& Dir, std::initializer_list<const char*> Paths)
{
  for (const char* path : Paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 64) continue;
    const size_t opt = size_t(Get32(data, 60)) + 24;
    if (opt + 0xF0 > data.size()) continue;
    const bool plus = data[opt] == 0x0B && data[opt + 1] == 0x02;
    const size_t entry = opt + (plus ? 112 : 96) + 4 * 8;
    const size_t at = Get32(data, entry), size = Get32(data, entry + 4);
    if (size < 8 || at + size > data.size()) continue;
    const std::string name = fs::path(path).filename().string();
    Bytes table = {0};
    table.insert(table.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + size));
    Write(Dir, name + "-table", table);
    const size_t first = std::min<size_t>(Get32(data, at), size);
    Bytes signature = {1};
    if (first > 8) signature.insert(signature.end(), data.begin() + std::ptrdiff_t(at + 8), data.begin() + std::ptrdiff_t(at + first));
    Write(Dir, name + "-signature", signature);
  }
}

// An ELF64 file whose section ".dravinel.version" holds Block.
Bytes ElfWithSection(const Bytes& Block)
{
  const std::string names = Lit("\0.dravinel.version\0.shstrtab\0");
  Bytes b(64, 0);
  const unsigned char ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  std::copy(std::begin(ident), std::end(ident), b.begin());
  Put16(b, 16, 2);
  Put16(b, 18, 62);
  Put32(b, 20, 1);
  Put16(b, 52, 64);
  Put16(b, 54, 56);
  Put16(b, 58, 64);
  Put16(b, 60, 3);
  Put16(b, 62, 2);
  const size_t blockAt = b.size();
  b.insert(b.end(), Block.begin(), Block.end());
  const size_t namesAt = b.size();
  b.insert(b.end(), names.begin(), names.end());
  const size_t shoff = (b.size() + 7) & ~size_t(7);
  b.resize(shoff + 3 * 64, 0);
  Put64(b, 40, shoff);
  auto section = [&b, shoff](int i, std::uint32_t Name, std::uint32_t Type, size_t Offset, size_t Size) {
    const size_t at = shoff + size_t(i) * 64;
    Put32(b, at, Name);
    Put32(b, at + 4, Type);
    Put64(b, at + 24, Offset);
    Put64(b, at + 32, Size);
    Put64(b, at + 48, 1);
  };
  section(1, 1, 1, blockAt, Block.size());
  section(2, 19, 3, namesAt, names.size());
  return b;
}

Bytes Block()
{
  using namespace versionblock;
  FixedInfo fixed;
  fixed.FileVersionMS = 0x00010002;
  fixed.FileVersionLS = 0x00030004;
  return Serialize(VersionInfo(
      FixedFileInfo(fixed),
      {StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", u"Example"},
                                                 {u"FileVersion", u"1.2.3.4"},
                                                 {u"ProductName", u"Sample"}})}),
       VarFileInfo({{0x0409, 0x04E4}})}));
}

std::uint32_t Crc32(const Bytes& Data)
{
  return std::uint32_t(crc32(0, Data.data(), uInt(Data.size())));
}

void Append(Bytes& To, const Bytes& From)
{
  To.insert(To.end(), From.begin(), From.end());
}

void AppendText(Bytes& To, const std::string& Text)
{
  To.insert(To.end(), Text.begin(), Text.end());
}

// A zip of stored members.
Bytes Zip(const std::vector<std::pair<std::string, Bytes>>& Members)
{
  Bytes out, central;
  for (const auto& [name, data] : Members) {
    const std::uint32_t at = std::uint32_t(out.size());
    Bytes local(30, 0);
    Put32(local, 0, 0x04034b50);
    Put16(local, 4, 20);
    Put16(local, 12, 0x21);
    Put32(local, 14, Crc32(data));
    Put32(local, 18, std::uint32_t(data.size()));
    Put32(local, 22, std::uint32_t(data.size()));
    Put16(local, 26, unsigned(name.size()));
    AppendText(local, name);
    Append(out, local);
    Append(out, data);
    Bytes c(46, 0);
    Put32(c, 0, 0x02014b50);
    Put16(c, 4, 20);
    Put16(c, 6, 20);
    Put16(c, 14, 0x21);
    Put32(c, 16, Crc32(data));
    Put32(c, 20, std::uint32_t(data.size()));
    Put32(c, 24, std::uint32_t(data.size()));
    Put16(c, 28, unsigned(name.size()));
    Put32(c, 42, at);
    AppendText(c, name);
    Append(central, c);
  }
  const std::uint32_t cdAt = std::uint32_t(out.size());
  Append(out, central);
  Bytes end(22, 0);
  Put32(end, 0, 0x06054b50);
  Put16(end, 8, unsigned(Members.size()));
  Put16(end, 10, unsigned(Members.size()));
  Put32(end, 12, std::uint32_t(central.size()));
  Put32(end, 16, cdAt);
  Append(out, end);
  return out;
}

// A ustar archive of one member.
Bytes Tar(const std::string& Name, const Bytes& Data)
{
  Bytes h(512, 0);
  std::copy(Name.begin(), Name.end(), h.begin());
  auto octal = [&h](size_t At, size_t Width, unsigned long long V) {
    std::snprintf(reinterpret_cast<char*>(&h[At]), Width, "%0*llo", int(Width - 1), V);
  };
  octal(100, 8, 0644);
  octal(108, 8, 0);
  octal(116, 8, 0);
  octal(124, 12, Data.size());
  octal(136, 12, 0);
  h[156] = '0';
  std::memcpy(&h[257], "ustar\0" "00", 8);
  std::fill(h.begin() + 148, h.begin() + 156, ' ');
  unsigned sum = 0;
  for (const std::uint8_t b : h) sum += b;
  std::snprintf(reinterpret_cast<char*>(&h[148]), 8, "%06o", sum);
  Bytes out = h;
  Append(out, Data);
  out.resize((out.size() + 511) / 512 * 512 + 1024, 0);
  return out;
}

// A cabinet of one stored member (at most 32 KiB).
Bytes Cab(const std::string& Name, const Bytes& Data)
{
  Bytes out(36 + 8 + 16, 0);
  AppendText(out, Name);
  out.push_back(0);
  const std::uint32_t dataAt = std::uint32_t(out.size());
  Bytes block(8, 0);
  Put16(block, 4, unsigned(Data.size()));
  Put16(block, 6, unsigned(Data.size()));
  Append(block, Data);
  Append(out, block);
  std::memcpy(out.data(), "MSCF", 4);
  Put32(out, 8, std::uint32_t(out.size()));
  Put32(out, 16, 44);                          // first file entry
  out[24] = 3;                                 // version 1.3
  out[25] = 1;
  Put16(out, 26, 1);                           // folders
  Put16(out, 28, 1);                           // files
  Put32(out, 36, dataAt);                      // the folder's first data block
  Put16(out, 40, 1);                           // its blocks
  Put32(out, 44, std::uint32_t(Data.size()));  // the file's size
  Put16(out, 54, 0x5A21);                      // its date
  return out;
}

// An SZDD file (literals only) and a KWAJ file (stored) of Data.
Bytes Szdd(const Bytes& Data)
{
  Bytes out{'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 'L'};
  out.resize(14, 0);
  Put32(out, 10, std::uint32_t(Data.size()));
  for (size_t i = 0; i < Data.size(); i += 8) {
    const size_t n = std::min<size_t>(8, Data.size() - i);
    out.push_back(std::uint8_t((1u << n) - 1));
    out.insert(out.end(), Data.begin() + std::ptrdiff_t(i), Data.begin() + std::ptrdiff_t(i + n));
  }
  return out;
}

Bytes Kwaj(const Bytes& Data)
{
  Bytes out{'K', 'W', 'A', 'J', 0x88, 0xF0, 0x27, 0xD1};
  out.resize(14, 0);
  Put16(out, 10, 14);  // the data's offset; method 0: stored
  Append(out, Data);
  return out;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  const fs::path Out(argv[1]);

  // Executable headers, for the classifier and the details reader.
  Bytes ne = Mz(0x100);
  ne[0x80] = 'N';
  ne[0x81] = 'E';
  Bytes neDll = ne;
  neDll[0x80 + 13] = 0x80;
  Bytes le = Mz(0x100);
  le[0x80] = 'L';
  le[0x81] = 'E';
  const Bytes code(0x40, 0x90);
  // A 64-byte DOS image whose relocation table lies past it, before a PE header.
  Bytes inconsistent = Pe(true, true, 0x20B, -1, code);
  Put16(inconsistent, 2, 64);
  Put16(inconsistent, 4, 1);
  Put16(inconsistent, 24, 0x60);
  Bytes clr(0x48, 0);
  Put32(clr, 0, 0x48);
  Put32(clr, 16, 0x3);  // ILONLY | 32BITREQUIRED
  const std::vector<std::pair<std::string, Bytes>> exes = {
      {"dos", Mz(0x80)},
      {"ne-exe", ne},
      {"ne-dll", neDll},
      {"le", le},
      {"pe32-exe", Pe(false, false, 0x10B, -1, code)},
      {"pe32-dll", Pe(false, true, 0x10B, -1, code, 3)},
      {"pe64-exe", Pe(true, false, 0x20B, -1, code, 10)},
      {"pe64-dll", Pe(true, true, 0x20B, -1, code)},
      {"rom", Pe(false, false, 0x107, -1, code)},
      {"pe32-clr", Pe(false, false, 0x10B, 14, clr, 3)},
      {"pe64-inconsistent-mz", inconsistent},
  };
  for (const auto& [name, data] : exes) {
    Write(Out / "classify", name, data);
    Write(Out / "pedetails", name, data);
    Write(Out / "peimage", name, data);
  }
  // A hybrid image: a load configuration whose CHPE metadata pointer lies in
  // the image; the header region mapped (SizeOfHeaders 0x400).
  Bytes loadConfig(0x140, 0);
  Put32(loadConfig, 0, 0x140);
  Put32(loadConfig, 0xC8, 0x410);
  Bytes hybrid = Pe(true, false, 0x20B, 10, loadConfig);
  Put32(hybrid, 0x98 + 56, 0x1000);   // SizeOfImage
  Put32(hybrid, 0x98 + 60, 0x400);    // SizeOfHeaders
  // A CLR header in the header region.
  Bytes headerClr = Pe(false, false, 0x10B, -1, code, 3);
  Put32(headerClr, 0x98 + 60, 0x400);
  Put32(headerClr, 0x98 + 96 + 14 * 8, 0x300);
  Put32(headerClr, 0x98 + 96 + 14 * 8 + 4, 0x48);
  Put32(headerClr, 0x300, 0x48);
  Put32(headerClr, 0x310, 0x1);
  for (const auto& [name, data] : {std::pair{"pe64-hybrid", hybrid}, std::pair{"pe32-clr-in-headers", headerClr}}) {
    Write(Out / "classify", name, data);
    Write(Out / "pedetails", name, data);
    Write(Out / "peimage", name, data);
  }

  // Archives of modules, for the archive reader's targets.
  const Bytes dll = Pe(true, true, 0x20B, -1, code);
  const Bytes exe = Pe(false, false, 0x10B, -1, code);
  const Bytes zip = Zip({{"bin/a.dll", dll}, {"b.exe", exe}});
  Write(Out / "archive", "zip", zip);
  Write(Out / "archive", "zip-in-zip", Zip({{"inner.zip", zip}, {"c.dll", dll}}));
  Write(Out / "archive", "tar", Tar("x/a.dll", dll));
  Write(Out / "archive", "cab", Cab("a.dll", dll));
  Write(Out / "szdd", "szdd", Szdd(dll));
  Write(Out / "szdd", "kwaj", Kwaj(dll));
  Write(Out / "msi", "empty-compound", Bytes(512, 0));

  // Version blocks: raw, in an ELF section, in PE resources.
  const Bytes block = Block();
  Write(Out / "versioninfo", "block", block);
  Write(Out / "versioninfo", "elf", ElfWithSection(block));
  Write(Out / "versioninfo", "pe32", Pe(false, false, 0x10B, 2, VersionResources(block)));
  Write(Out / "versioninfo", "pe64", Pe(true, true, 0x20B, 2, VersionResources(block)));

  // Modules with icons: built ones, and real ones where installed.
  for (const char* target : {"moduleicon", "iconimage"}) {
    Write(Out / target, "pe32", Pe(false, false, 0x10B, 2, IconResources(IconImage())));
    Write(Out / target, "pe64", Pe(true, true, 0x20B, 2, IconResources(IconImage())));
    Write(Out / target, "ne", NeWithIcon(IconImage()));
    CopyModules(Out / target, {"/usr/share/nsis/Stubs/zlib-x86-unicode", "/usr/share/nsis/Stubs/lzma-amd64-unicode",
                               "/usr/share/nsis/Stubs/bzip2-x86-ansi"});
  }
  // An icon image alone: width, bits per pixel, then the DIB.
  Bytes raw = {16, 32};
  const Bytes image = IconImage();
  raw.insert(raw.end(), image.begin(), image.end());
  Write(Out / "iconimage", "dib", raw);
  // PNG icons of 16 pixels whose data inflate to a whole image, to 16 MiB
  // (within what the size allows) and to 256 MiB (far beyond: refused before
  // decoding), in modules and alone.
  for (const auto& [name, zeros] : {std::pair{"png", size_t(16 * (1 + 16 * 4))}, std::pair{"png-inflating", size_t(16) << 20},
                                    std::pair{"png-inflating-far", size_t(256) << 20}}) {
    const Bytes png = InflatingPng(16, zeros);
    Write(Out / "moduleicon", std::string(name), Pe(false, false, 0x10B, 2, IconResources(png)));
    Write(Out / "iconimage", std::string(name) + "-module", Pe(false, false, 0x10B, 2, IconResources(png)));
    Bytes alone = {16, 32};
    alone.insert(alone.end(), png.begin(), png.end());
    Write(Out / "iconimage", std::string(name), alone);
  }

  // Certificate tables: real ones, an empty entry, one that is not PKCS#7.
  CopyCertificateTables(Out / "signature", {"/usr/lib/shim/shimx64.efi.signed",
                                            "/usr/lib/grub/x86_64-efi-signed/grubx64.efi.signed"});
  Write(Out / "signature", "empty-entry", Lit("\x00\x08\x00\x00\x00\x00\x02\x02\x00"));
  Write(Out / "signature", "not-pkcs7", Lit("\x00\x10\x00\x00\x00\x00\x02\x02\x00\x30\x06\x06\x01\x2a\x04\x01\x00"));

  // Settings files.
  Write(Out / "inifile", "settings", std::string("\xEF\xBB\xBF[Settings]\r\nFileMask=*.exe;*.dll\r\n"
                                                 "LastFolder=/home/user/M\xC3\xBCsic\r\nShowIcons=ON\r\n\r\n"));
  Write(Out / "inifile", "two-sections", std::string("[a]\nk=v\n[Settings]\nIncludeSubfolders=OFF\nk = v = w\n;x\n"));

  // Filters: flag byte, filter, newline, name.
  Write(Out / "filtermask", "default", Lit("\x00*.exe;*.dll;*.sys;*.ocx\nsetup.EXE"));
  Write(Out / "filtermask", "sets", Lit("\x00[a-c]*.?x? \"x y\";[!d]z\nb1.exe"));
  Write(Out / "filtermask", "substring", Lit("\x01lib so\nlibfoo.so.1"));

  // Delimited lines: separator byte, then fields separated by NUL.
  Write(Out / "csvsplit", "comma", Lit("\x00" "a,b\0\"q\"\0plain\0"));
  Write(Out / "csvsplit", "semicolon", Lit("\x01" "x;\"y;z\"\0\0end"));
  // Replies of the web service, scrambled texts, the per-user store.
  // Replies: body piece size and limit bytes, header lines, an empty line, the body.
  Write(Out / "reply", "update",
        Lit("\x07\xF0HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: 60\r\n\r\n"
            "<version>1.2</version>\r\n<url>https://example.org/d</url>\r\n"));
  Write(Out / "reply", "interim-only",
        Lit("\xFF\x20HTTP/1.1 100 Continue\r\n\r\n"));
  Write(Out / "reply", "latin1",
        Lit("\x00\x40HTTP/1.1 100 Continue\r\nHTTP/1.0 200 OK\ncontent-type: text/plain;charset=\"ISO-8859-1\"\n\n"
            "<message>Gr\xFC\xDF" "e</message>\n\nplain\r"));
  Write(Out / "reply", "past-limit", Lit("\x10\x00\r\n") + std::string(200, 'x'));
  Write(Out / "scramble", "text", std::string("1.2.3 M\xC3\xBCnchen"));
  Write(Out / "scramble", "hex", std::string("0A1b2C3d4E5f"));
  Write(Out / "userstore", "store", std::string("[SOFTWARE/Dravinel/Settings]\nShowUpdate=1\nLastUpdateCheck=46000\n"
                                                "CurrentVersion=1.2\nCurrentURL=https://example.org/d\n\n[other]\nx=y\n"));
  Write(Out / "userstore", "escapes", std::string("; note\n[ a/b ]\r\n\tName = two\\nlines\\\\ \r\n;k=v\nlast=\\"));
  return 0;
}
