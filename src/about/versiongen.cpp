// Build-time generator of the program's version resource.
//
//   dravinel_versiongen OUTPUT.cpp SECTION VERSION COMPANY PRODUCT DESCRIPTION INTERNALNAME
//
// writes a C++ source file that places the VS_VERSIONINFO block (translation
// U.S. English, code page 1252) as a byte array in the ELF section SECTION.

#include "versionblock.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <iostream>
#include <string>
#include <tuple>

namespace {

// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string Utf16(const std::string& s) {
  std::u16string out;
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Bytes that match no lead form below, such as a stray continuation byte, keep U+FFFD and a
    // length of 1, so the loop still advances.
    char32_t cp = 0xFFFD;
    std::size_t n = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      n = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 4;
      cp = c & 0x07;
    }
    if (n > 1) {
      // A sequence cut off by the end of the string consumes only its lead byte; the bytes left
      // over are then decoded on their own.
      if (i + n > s.size()) {
        cp = 0xFFFD;
        n = 1;
      } else {
        for (std::size_t k = 1; k < n; ++k) {
          const unsigned char cc = static_cast<unsigned char>(s[i + k]);
          if ((cc & 0xC0) != 0x80) {
            cp = 0xFFFD;
            n = 1;
            break;
          }
          // Each continuation byte adds six bits: E2 82 AC starts as 0x02, becomes 0x82 and ends
          // as 0x20AC.
          cp = (cp << 6) | (cc & 0x3F);
        }
      }
    }
    i += n;
    // Code points above the 16-bit range become a surrogate pair: 0x1F600 less 0x10000 is 0xF600,
    // which gives 0xD83D and 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    std::cerr << "usage: " << argv[0]
              << " OUTPUT.cpp SECTION VERSION COMPANY PRODUCT DESCRIPTION INTERNALNAME\n";
    return 2;
  }
  const std::string output = argv[1], section = argv[2], version = argv[3];
  const std::u16string version16 = Utf16(version);

  using namespace versionblock;
  FixedInfo fixed;
  std::tie(fixed.FileVersionMS, fixed.FileVersionLS) = ParseVersion(version);
  fixed.ProductVersionMS = fixed.FileVersionMS;
  fixed.ProductVersionLS = fixed.FileVersionLS;

  // The table key must spell the same pair as the translation entry, 0x0409 and 0x04E4, because
  // the reader builds the key it looks up from that entry.
  const Bytes block = Serialize(VersionInfo(
      FixedFileInfo(fixed),
      {StringFileInfo({StringTable(u"040904E4", {{u"CompanyName", Utf16(argv[4])},
                                                 {u"FileDescription", Utf16(argv[6])},
                                                 {u"FileVersion", version16},
                                                 {u"InternalName", Utf16(argv[7])},
                                                 {u"ProductName", Utf16(argv[5])},
                                                 {u"ProductVersion", version16}})}),
       VarFileInfo({{0x0409, 0x04E4}})}));

  std::string text;
  text += "// Generated at build time: the program's VS_VERSIONINFO block.\n";
  // A const array at namespace scope has internal linkage in C++; this earlier extern declaration
  // gives it external linkage.
  text += "extern const unsigned char DravinelVersionResource[" + std::to_string(block.size()) + "];\n";
  // The attributes keep the compiler and linker from dropping an array that nothing refers to, and
  // the alignment carries the block's 32-bit padding over to its address.
  text += "__attribute__((section(\"" + section + "\"), used, retain, aligned(4)))\n";
  text += "const unsigned char DravinelVersionResource[" + std::to_string(block.size()) + "] = {";
  for (std::size_t i = 0; i < block.size(); ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", block[i]);
    text += (i % 16 == 0) ? "\n  " : " ";
    text += hex;
    text += ",";
  }
  text += "\n};\n";

  // Rewrite only on change, so that an unchanged version relinks nothing.
  {
    std::ifstream in(output, std::ios::binary);
    const std::string old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // An output file that does not exist yet reads as empty, which differs from the text, so it
    // gets written.
    if (old == text) return 0;
  }
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  // Closing flushes the buffer first, so the test below also catches a write that fails only at
  // that point.
  out.close();
  if (!out) {
    std::cerr << "cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
