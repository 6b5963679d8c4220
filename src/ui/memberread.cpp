/*
 * Each reader searches the archive afresh with FindArchiveMember, whose callback receives the
 * member and whose last argument polls Stop. Details arrive with the member itself, while the
 * signature and the hash need its whole bytes, so both go through WholeMember and return a default
 * result when it fails.
 */
#include "ui/memberread.h"

#include "archive/memberlookup.h"
#include "signature/modulesignature.h"

#include <QCryptographicHash>

#include <vector>

namespace {

// The member's whole bytes (at most the reader's kept head); false when it
// was not found or is longer.
bool WholeMember(const QString& Archive, const QStringList& Names, const std::atomic<bool>& Stop,
                 std::vector<unsigned char>& Bytes)
{
  // Stays false unless the callback runs and ReadAll succeeds.
  bool whole = false;
  FindArchiveMember(
      Archive, Names, TArchiveOptions(),
      [&](const TArchiveMember&, TMemberBytes& Member) { whole = Member.ReadAll(TMemberBytes::MaxKeptBytes, Bytes); },
      [&Stop] { return Stop.load(); });
  return whole;
}

}  // namespace

TPeDetails ReadMemberDetails(const QString& Archive, const QStringList& Names, const std::atomic<bool>& Stop)
{
  TArchiveOptions options;
  options.ReadDetails = true;
  // Returned default-constructed if the callback never runs.
  TPeDetails details;
  FindArchiveMember(
      Archive, Names, options, [&](const TArchiveMember& Member, TMemberBytes&) { details = Member.Details; },
      [&Stop] { return Stop.load(); });
  return details;
}

TSignatureInfo ReadMemberSignature(const QString& Archive, const QStringList& Names, const TTrustAnchors* Trust,
                                   const std::atomic<bool>& Stop)
{
  std::vector<unsigned char> bytes;
  if (!WholeMember(Archive, Names, Stop, bytes)) return TSignatureInfo();
  return ReadModuleSignatureBuffer(bytes.data(), bytes.size(), Trust);
}

TModuleFacts ReadMemberFacts(const QString& Archive, const QStringList& Names, unsigned Wanted,
                             const std::atomic<bool>& Stop)
{
  TModuleFacts facts;
  std::vector<unsigned char> bytes;
  // The flag is tested first, so a call that does not want the hash never searches the archive.
  if (!(Wanted & mfSha256) || !WholeMember(Archive, Names, Stop, bytes)) return facts;
  // The view hashes the buffer without copying it; the 32-byte digest becomes 64 lower-case hex
  // digits.
  facts.Sha256 = QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                          QCryptographicHash::Sha256)
                     .toHex();
  return facts;
}
