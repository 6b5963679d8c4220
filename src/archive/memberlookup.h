#pragma once
// One member of an archive on disk, found again by its names: for what is
// read about a member after the scan that listed it (its details, its
// signature, its hash).

#include "archive/archivescan.h"

#include <functional>

// Reads the archive file at Path as far as the member Names (from the
// archive on disk inward) and hands it to Found with its bytes. False when
// no such member was met (the archive changed, cannot be read, or Stop
// became true). Nothing is written anywhere.
bool FindArchiveMember(const QString& Path, const QStringList& Names, const TArchiveOptions& Options,
                       const std::function<void(const TArchiveMember& Member, TMemberBytes& Bytes)>& Found,
                       const std::function<bool()>& Stop = {});
