#pragma once
// The facts a listing reads about a module only when asked: its version
// resource, the SHA-256 of the whole file and, for a PE image, its import hash.

#include "about/versioninfo.h"
#include "classify/UExeType.h"

#include <QByteArray>
#include <QString>

#include <optional>

struct TModuleFacts {
  std::optional<TModuleVersion> Version;  // none: no readable version resource
  QByteArray Sha256;                      // 64 hex digits; empty when not read
  QByteArray ImpHash;                     // 32 hex digits; empty when not read or no imports
};

// Which facts to read.
enum TModuleFactsWanted : unsigned {
  mfVersion = 1u << 0,
  mfSha256 = 1u << 1,
  mfImpHash = 1u << 2,
};

// Reads the Wanted facts of the file at Path, whose kind text (ExeKindText:
// "EXE32", "DLL16", ...) is Kind: versions of PE and NE modules, import hashes
// of PE images, the SHA-256 of any regular file. Never throws; what cannot be
// read stays empty.
TModuleFacts ReadModuleFacts(const QString& Path, const QString& Kind, unsigned Wanted) noexcept;
// The same for a module of kind Kind that the caller has open (Fd, Size bytes
// as its fstat reported), read with positioned reads, and for one in memory.
TModuleFacts ReadModuleFactsFd(int Fd, long long Size, TExeKind Kind, unsigned Wanted) noexcept;
TModuleFacts ReadModuleFactsBuffer(const QByteArray& Bytes, TExeKind Kind, unsigned Wanted) noexcept;

// The texts of the facts as listed: "a.b.c.d" for the versions, the strings
// as read; empty when not known.
QString FileVersionText(const TModuleFacts& Facts);
QString ProductVersionText(const TModuleFacts& Facts);
