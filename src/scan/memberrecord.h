#pragma once
// The row of a member found inside an archive, as the window and
// dravinel-scan list it: named "archive!/member", with the member's own
// kind, date and size, and the facts read while it was classified.

#include "archive/archivescan.h"
#include "common/filerecords.h"
#include "common/formatsettings.h"
#include "scan/filesearcher.h"

#include <QString>

#include <utility>

// The record and facts of Member of the archive at ArchivePath. The size is
// -1 unless CalculateSize; versions, hashes and signatures are left for the
// caller, who decides whether the member is read whole.
std::pair<TMyRecord, TRecordFacts> MemberRecord(const QString& ArchivePath, const TArchiveMember& Member,
                                                const TFormatSettings& Format, bool CalculateSize);
