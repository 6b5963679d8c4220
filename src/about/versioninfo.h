#pragma once
// Version information of an executable file: the text values of its
// VS_VERSIONINFO block and its fixed file version, and the program's identity
// texts derived from its own block.
//
// The block is read from a PE file's resources (type RT_VERSION) or, for our
// own ELF executables, from the section ".dravinel.version" that
// dravinel_add_version_resource() links into them.

#include "common/identity.h"
#include "resource/imagefile.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

struct TEXEVersionData {
  QString CompanyName;
  QString FileDescription;
  QString FileVersion;
  QString InternalName;
  QString LegalCopyright;
  QString LegalTrademarks;
  QString OriginalFileName;
  QString ProductName;
  QString ProductVersion;
  QString Comments;
  QString PrivateBuild;
  QString SpecialBuild;

  bool operator==(const TEXEVersionData&) const = default;
};

// Name of the ELF section that holds our own VS_VERSIONINFO block.
inline constexpr char VersionSectionName[] = ".dravinel.version";

// The twelve string values of the file's version resource, read through the
// first entry of its translation table; a value the block lacks stays empty.
// Throws EOSError when the file has no version data, the data cannot be read
// or the block has no translation table.
TEXEVersionData GetEXEVersionData(const QString& path);

// The raw VS_VERSIONINFO block of the file (at most 65535 bytes, as its root
// length allows). Throws EOSError like GetEXEVersionData.
QByteArray ReadVersionBlock(const QString& path);

// The string values of a raw block. Throws EResourceError InvalidData when
// the root node is malformed and ResourceTypeNotFound when there is no
// translation table.
TEXEVersionData VersionDataFromBlock(const QByteArray& block);

// The high 32 bits of the fixed file version (dwFileVersionMS: major in the
// upper 16 bits, minor in the lower 16), or 0xFFFFFFFF when the block, or the
// file, has no valid VS_FIXEDFILEINFO. Never throws.
std::uint32_t FixedFileVersionMS(const QByteArray& block);
std::uint32_t GetFileVersion(const QString& path);

// What a listing shows of a module's version resource: the fixed file and
// product versions (a.b.c.d) and three texts of the string table the first
// entry of the translation table names (empty when the block lacks them).
struct TModuleVersion {
  bool HaveFixed = false;  // a valid VS_FIXEDFILEINFO was found
  std::array<quint16, 4> FileVersion{};
  std::array<quint16, 4> ProductVersion{};
  QString Company;      // CompanyName
  QString Description;  // FileDescription
  QString Product;      // ProductName

  bool operator==(const TModuleVersion&) const = default;
};

// The version resource of a PE or NE module (VS_VERSION_INFO, or else the
// first one; its language as TModuleResources::Locate picks it). nullopt when
// the module has none, it cannot be read or its root node is malformed.
// Never throws.
std::optional<TModuleVersion> ReadModuleVersion(const TImageFile& file);
// The same for a block already read; Narrow: the 16-bit (NE) layout, whose
// keys and texts are 8-bit strings in the translation's code page.
std::optional<TModuleVersion> ModuleVersionFromBlock(const QByteArray& block, bool Narrow);
// "a.b.c.d".
QString VersionText(const std::array<quint16, 4>& Parts);

// Reads the version resource of the executable at ExePath (the window passes
// QCoreApplication::applicationFilePath()) into the four identity texts.
// Throws EOSError as GetEXEVersionData.
TAppIdentity LoadAppIdentity(const QString& ExePath);
