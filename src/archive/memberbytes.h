#pragma once
// The bytes of one archive member, decompressed only as far as a reader asks.
//
// A member is a forward stream (the decompressor's). Reads at any offset are
// served from the bytes kept so far; a read past them pulls the stream on,
// every pulled byte counted against the archive's budget. The head of the
// member is kept (up to MaxKeptBytes); past it only the bytes of the last far
// read are, so a read that goes back beyond the head fails.

#include "archive/archivelimits.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class TMemberBytes {
public:
  // Pulls the next bytes of the member into Buf: the count, 0 at its end, or
  // -1 on an error (then Error tells why).
  using TPull = std::function<long long(unsigned char* Buf, std::size_t Count)>;
  using TError = std::function<QString()>;

  // DeclaredSize: the size the archive records, or -1 when it records none.
  TMemberBytes(TPull Pull, TError Error, long long DeclaredSize, TArchiveBudget& Budget);

  // Head kept in memory at most; reads past it keep only their own bytes.
  static constexpr std::size_t MaxKeptBytes = std::size_t(64) << 20;

  // Count bytes at Offset into Buf: the count (short only at the end of the
  // member), or -1 when the stream failed, the budget ran out or the bytes
  // lie behind what is kept.
  long long ReadAt(unsigned char* Buf, std::size_t Count, std::uint64_t Offset);

  // The whole member in memory, at most Cap bytes: false when it is longer,
  // the stream failed or the budget ran out (then Bytes holds what was read).
  bool ReadAll(std::size_t Cap, std::vector<unsigned char>& Bytes);

  // The size the archive records, or when it records none, the size found
  // by reading the member to its end (kept bytes only; -1 past them).
  long long Size();
  long long DeclaredSize() const { return FDeclared; }

  // Why reading stopped short: empty, or the stream's error.
  bool Failed() const { return FFailed; }
  QString ErrorText() const { return FErrorText; }
  bool AtEnd() const { return FEnd; }
  std::uint64_t Pulled() const { return FPulled; }

  // Reads the rest of the stream and drops it (the budget counts it): a
  // solid block is decompressed once, in order. False when it failed.
  bool Drain();

private:
  bool PullTo(std::uint64_t End);
  long long PullChunk(unsigned char* Buf, std::size_t Count);

  TPull FPull;
  TError FError;
  long long FDeclared;
  TArchiveBudget& FBudget;
  std::vector<unsigned char> FHead;  // bytes 0 .. FHead.size()
  std::uint64_t FPulled = 0;         // stream position
  std::vector<unsigned char> FFar;   // bytes FFarStart .. FFarStart + FFar.size()
  std::uint64_t FFarStart = 0;
  bool FEnd = false;
  bool FFailed = false;
  QString FErrorText;
};
