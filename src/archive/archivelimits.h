#pragma once
// The limits of reading one archive found on disk, and the count of the
// bytes actually decompressed for it (never the sizes the archive declares).

#include <QString>

#include <cstdint>

struct TArchiveLimits {
  // Archives inside archives read below the one on disk; 0 reads none.
  int Depth = 3;
  // Decompressed bytes for one archive on disk, whatever is nested in it.
  std::uint64_t Budget = std::uint64_t(1) << 30;
  // Entries read from each archive, nested ones each on their own.
  std::uint64_t EntryCap = 100000;
};

// The bytes decompressed so far for one archive on disk.
class TArchiveBudget {
public:
  explicit TArchiveBudget(std::uint64_t Limit) : FLimit(Limit) {}

  // Counts Bytes; false once the budget is used up (the bytes are counted all the same).
  bool Charge(std::uint64_t Bytes)
  {
    FUsed += Bytes;
    if (FUsed > FLimit) FExhausted = true;
    return !FExhausted;
  }
  bool Exhausted() const { return FExhausted; }
  std::uint64_t Used() const { return FUsed; }
  std::uint64_t Limit() const { return FLimit; }

private:
  std::uint64_t FLimit;
  std::uint64_t FUsed = 0;
  bool FExhausted = false;
};

// "1 GiB", "64 MiB", "1000 bytes": a byte count as the limits are given.
QString ByteCountText(std::uint64_t Bytes);
