#pragma once
// Looking inside archives, packages and installers without extracting them:
// zip and the packages that are zips, 7z (self-extracting ones too), tar
// with gzip, bzip2, xz or zstd, ISO 9660, cabinets, MSI installers and
// SZDD/KWAJ-compressed files. Members are read in memory, never written
// anywhere; their names are never used as paths. Archives inside archives
// are read to TArchiveLimits::Depth.

#include "archive/archivelimits.h"
#include "archive/memberbytes.h"
#include "classify/UExeType.h"
#include "classify/pedetails.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// One member of an archive (or of an archive nested in it).
struct TArchiveMember {
  QStringList Names;      // from the outermost archive inward: the member's name in each
  TExeKind Kind = TExeKind::ekUnknown;
  TPeDetails Details;     // read for PE images when details are asked for
  long long Size = -1;    // as the archive records it; -1 when it records none
  bool HaveTime = false;
  std::int64_t MTime = 0; // as the archive records it, seconds since the epoch
};

// An archive that could not be read, or whose reading a limit ended.
struct TArchiveProblem {
  QStringList Names;      // of the nested archive; empty for the archive on disk
  bool CutShort = false;  // true: a limit ended it (what was found is kept); false: not read
  QString Reason;
};

class TArchiveVisitor {
public:
  virtual ~TArchiveVisitor() = default;
  // Every member that is a file, in the archive's order, before the members
  // of an archive it is. Bytes is the member itself, decompressed only as
  // far as it was read: a reader that needs the whole member (signatures,
  // hashes) calls Bytes.ReadAll, which the budget counts.
  virtual void Member(const TArchiveMember& Member, TMemberBytes& Bytes) = 0;
  virtual void Problem(const TArchiveProblem& Problem) = 0;
  // An external reference (a cabinet an installer names beside itself).
  virtual void Reference(const QStringList& Names, const QString& Text) { Q_UNUSED(Names); Q_UNUSED(Text); }
  // Polled before every entry: true ends the reading at once.
  virtual bool Cancelled() { return false; }
};

struct TArchiveOptions {
  TArchiveLimits Limits;
  bool ReadDetails = false;  // read the PE details of members
};

// Reads the file at Path when it is an archive this reader knows (by its
// bytes, not its name): true then, every member and problem handed to
// Visitor. False when it is not one (nothing was handed over). The file is
// opened as every listed file is (platform/safeopen.h): regular files only,
// never waiting on anything.
bool ReadArchiveFile(const QString& Path, const TArchiveOptions& Options, TArchiveVisitor& Visitor);

// The same for an archive in memory (the fuzz targets' door). Name: its
// file name, which tells the name of an SZDD file's member.
bool ReadArchiveBuffer(const unsigned char* Data, std::size_t Size, const QString& Name,
                       const TArchiveOptions& Options, TArchiveVisitor& Visitor);

// The name text of a member path: the archive's path and the member names,
// "!/" between each level ("tools.zip!/bin/x.dll").
QString MemberPathText(const QString& ArchivePath, const QStringList& Names);
// The last part of a name or path (what follows its last "/").
QString MemberBaseName(const QString& Name);

// Filter plus the names of the files that may be archives (zip and its
// packages, 7z, tar and its compressions, ISO, cabinets, installers, SZDD),
// so that a walk hands them over whatever the filter typed. A case-sensitive
// filter holds substrings: each name mask goes in without its star.
QString WithArchiveNameMasks(const QString& Filter, bool CaseSensitive);
