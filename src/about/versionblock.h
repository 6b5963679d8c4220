#pragma once
// Builds VS_VERSIONINFO blocks in their Windows binary layout: every node is
// wLength, wValueLength, wType, a NUL-terminated UTF-16LE key, padding to 32
// bits, the value, padding to 32 bits, then its children. Plain C++ so that
// the build-time generator can use it as well.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace versionblock {

using Bytes = std::vector<std::uint8_t>;

// One node of the tree. Text nodes (wType 1) hold a UTF-16 value whose
// wValueLength counts characters including the NUL; binary nodes (wType 0)
// count bytes.
struct Node {
  std::u16string Key;
  bool Text = false;
  std::u16string TextValue;  // Text nodes
  Bytes BinaryValue;         // binary nodes
  std::vector<Node> Children;
};

inline void Put16(Bytes& b, std::size_t at, std::uint16_t v) {
  b[at] = std::uint8_t(v & 0xFF);
  b[at + 1] = std::uint8_t(v >> 8);
}

inline void Append16(Bytes& b, std::uint16_t v) {
  b.push_back(std::uint8_t(v & 0xFF));
  b.push_back(std::uint8_t(v >> 8));
}

inline void Append32(Bytes& b, std::uint32_t v) {
  Append16(b, std::uint16_t(v & 0xFFFF));
  Append16(b, std::uint16_t(v >> 16));
}

inline void Pad32(Bytes& b, std::size_t base) {
  while ((b.size() - base) % 4 != 0) b.push_back(0);
}

inline void AppendText(Bytes& b, const std::u16string& s) {
  for (char16_t c : s) Append16(b, std::uint16_t(c));
  Append16(b, 0);
}

// Appends the node at the end of out; offsets are aligned relative to base,
// the start of the whole block. wLength covers the node without the padding
// that follows it.
inline void AppendNode(Bytes& out, std::size_t base, const Node& n) {
  Pad32(out, base);
  const std::size_t start = out.size();
  Append16(out, 0);  // wLength, set below
  std::uint16_t valueLength = 0;
  if (n.Text) {
    valueLength = n.TextValue.empty() ? 0 : std::uint16_t(n.TextValue.size() + 1);
  } else {
    valueLength = std::uint16_t(n.BinaryValue.size());
  }
  Append16(out, valueLength);
  Append16(out, n.Text ? 1 : 0);
  AppendText(out, n.Key);
  Pad32(out, base);
  if (n.Text) {
    if (!n.TextValue.empty()) AppendText(out, n.TextValue);
  } else {
    out.insert(out.end(), n.BinaryValue.begin(), n.BinaryValue.end());
  }
  for (const Node& child : n.Children) AppendNode(out, base, child);
  Put16(out, start, std::uint16_t(out.size() - start));
}

inline Bytes Serialize(const Node& root) {
  Bytes out;
  AppendNode(out, 0, root);
  return out;
}

struct FixedInfo {
  std::uint32_t FileVersionMS = 0, FileVersionLS = 0;
  std::uint32_t ProductVersionMS = 0, ProductVersionLS = 0;
  std::uint32_t FileType = 1;  // VFT_APP
};

// The 52 bytes of VS_FIXEDFILEINFO.
inline Bytes FixedFileInfo(const FixedInfo& f) {
  Bytes b;
  Append32(b, 0xFEEF04BDu);  // dwSignature
  Append32(b, 0x00010000u);  // dwStrucVersion
  Append32(b, f.FileVersionMS);
  Append32(b, f.FileVersionLS);
  Append32(b, f.ProductVersionMS);
  Append32(b, f.ProductVersionLS);
  Append32(b, 0x3Fu);        // dwFileFlagsMask
  Append32(b, 0);            // dwFileFlags
  Append32(b, 0);            // dwFileOS: unknown
  Append32(b, f.FileType);   // dwFileType
  Append32(b, 0);            // dwFileSubtype
  Append32(b, 0);            // dwFileDateMS
  Append32(b, 0);            // dwFileDateLS
  return b;
}

inline Node TextNode(std::u16string key, std::u16string value) {
  Node n;
  n.Key = std::move(key);
  n.Text = true;
  n.TextValue = std::move(value);
  return n;
}

// A string table: key is the translation as eight hex digits ("040904E4").
inline Node StringTable(std::u16string translation,
                        const std::vector<std::pair<std::u16string, std::u16string>>& values) {
  Node t;
  t.Key = std::move(translation);
  t.Text = true;
  for (const auto& [key, value] : values) t.Children.push_back(TextNode(key, value));
  return t;
}

// \VarFileInfo\Translation with the given (language, code page) pairs.
inline Node VarFileInfo(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& translations) {
  Node var;
  var.Key = u"Translation";
  for (const auto& [language, codePage] : translations) {
    Append16(var.BinaryValue, language);
    Append16(var.BinaryValue, codePage);
  }
  Node info;
  info.Key = u"VarFileInfo";
  info.Text = true;
  info.Children.push_back(std::move(var));
  return info;
}

inline Node StringFileInfo(std::vector<Node> tables) {
  Node info;
  info.Key = u"StringFileInfo";
  info.Text = true;
  info.Children = std::move(tables);
  return info;
}

// The root node; fixed may be empty for a block without VS_FIXEDFILEINFO.
inline Node VersionInfo(Bytes fixed, std::vector<Node> children) {
  Node root;
  root.Key = u"VS_VERSION_INFO";
  root.BinaryValue = std::move(fixed);
  root.Children = std::move(children);
  return root;
}

// "1.2.3.4" -> {0x00010002, 0x00030004}; missing or bad parts read as 0.
inline std::pair<std::uint32_t, std::uint32_t> ParseVersion(const std::string& text) {
  std::uint32_t part[4] = {0, 0, 0, 0};
  std::size_t i = 0;
  for (int p = 0; p < 4 && i <= text.size(); ++p) {
    std::uint32_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
      v = v * 10 + std::uint32_t(text[i] - '0');
      if (v > 0xFFFF) v = 0xFFFF;
      ++i;
    }
    part[p] = v;
    if (i < text.size() && text[i] == '.') ++i;
    else break;
  }
  return {(part[0] << 16) | part[1], (part[2] << 16) | part[3]};
}

}  // namespace versionblock
