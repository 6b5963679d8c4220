#pragma once
// What the window reads about a listed member of an archive after the scan
// that listed it, from the member's bytes in memory: its details, its
// signature, its hash. A member that is no longer found (the archive changed
// or cannot be read) gives empty values, never an error. Any thread.

#include "classify/pedetails.h"
#include "modulefacts/modulefacts.h"
#include "signature/signaturestatus.h"

#include <QString>
#include <QStringList>

#include <atomic>

class TTrustAnchors;

// Archive: the archive file on disk; Names: the member's names from it
// inward; Stop: ends the reading early when it becomes true.
TPeDetails ReadMemberDetails(const QString& Archive, const QStringList& Names, const std::atomic<bool>& Stop);
TSignatureInfo ReadMemberSignature(const QString& Archive, const QStringList& Names, const TTrustAnchors* Trust,
                                   const std::atomic<bool>& Stop);
// The SHA-256 of the member when Wanted asks for it; versions are not read
// from members (they stay unknown).
TModuleFacts ReadMemberFacts(const QString& Archive, const QStringList& Names, unsigned Wanted,
                             const std::atomic<bool>& Stop);
