/*
 * Turns a forward-only stream into one that can be read at offsets. Every pull ends up in
 * PullChunk, the one place that calls the stream, charges the budget and records the end or a
 * failure; after either, nothing more is pulled. FPulled is the stream's position, while FHead and
 * FFar hold bytes for repeated reads.
 */
#include "archive/memberbytes.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t kChunk = std::size_t(64) << 10;

}  // namespace

TMemberBytes::TMemberBytes(TPull Pull, TError Error, long long DeclaredSize, TArchiveBudget& Budget)
    : FPull(std::move(Pull)), FError(std::move(Error)), FDeclared(DeclaredSize), FBudget(Budget)
{
}

long long TMemberBytes::PullChunk(unsigned char* Buf, std::size_t Count)
{
  // A 0 has three causes: the end, a failure or a spent budget. Callers tell them apart by FEnd
  // and FFailed.
  if (FEnd || FFailed || FBudget.Exhausted()) return 0;
  const long long n = FPull(Buf, Count);
  if (n < 0) {
    FFailed = true;
    FErrorText = FError ? FError() : QString();
    return 0;
  }
  if (n == 0) {
    FEnd = true;
    return 0;
  }
  FPulled += std::uint64_t(n);
  FBudget.Charge(std::uint64_t(n));
  return n;
}

// Pulls the stream on until it stands at End (or ends); bytes inside the head
// are kept, bytes past it dropped.
bool TMemberBytes::PullTo(std::uint64_t End)
{
  unsigned char scratch[kChunk];
  while (FPulled < End) {
    if (FPulled < MaxKeptBytes) {
      const std::size_t want = std::size_t(std::min<std::uint64_t>(End, MaxKeptBytes) - FPulled);
      const std::size_t step = std::min(want, kChunk);
      const std::size_t at = FHead.size();
      FHead.resize(at + step);
      const long long n = PullChunk(FHead.data() + at, step);
      // Cuts the head back to the bytes that came, so its size does not count the padding of a
      // short pull.
      FHead.resize(at + std::size_t(n));
      if (n == 0) return false;
    } else {
      const long long n = PullChunk(scratch, std::size_t(std::min<std::uint64_t>(End - FPulled, kChunk)));
      if (n == 0) return false;
    }
  }
  return true;
}

long long TMemberBytes::ReadAt(unsigned char* Buf, std::size_t Count, std::uint64_t Offset)
{
  if (Count == 0) return 0;
  const std::uint64_t end = Offset + Count;
  if (end <= MaxKeptBytes) {
    if (end > FHead.size()) PullTo(end);
    if (FHead.size() < end && !FEnd) return -1;  // failed or out of budget
    if (Offset >= FHead.size()) return 0;
    const std::size_t n = std::size_t(std::min<std::uint64_t>(end, FHead.size()) - Offset);
    std::memcpy(Buf, FHead.data() + Offset, n);
    return static_cast<long long>(n);
  }
  // Serves a repeat of the last far read, or a part of it, without touching the stream, which
  // cannot go back.
  if (!FFar.empty() && Offset >= FFarStart && end <= FFarStart + FFar.size()) {
    std::memcpy(Buf, FFar.data() + (Offset - FFarStart), Count);
    return static_cast<long long>(Count);
  }
  if (Offset < FPulled) return -1;  // behind what is kept
  if (!PullTo(Offset)) return FEnd ? 0 : -1;
  FFar.assign(Count, 0);
  FFarStart = Offset;
  std::size_t got = 0;
  while (got < Count) {
    const long long n = PullChunk(FFar.data() + got, Count - got);
    if (n == 0) break;
    got += std::size_t(n);
  }
  FFar.resize(got);
  // Fewer bytes than asked are a good answer only when the member has ended.
  if (got < Count && !FEnd) return -1;
  if (got) std::memcpy(Buf, FFar.data(), got);
  return static_cast<long long>(got);
}

bool TMemberBytes::ReadAll(std::size_t Cap, std::vector<unsigned char>& Bytes)
{
  Bytes.clear();
  if (FPulled > FHead.size()) return false;  // bytes already dropped
  const std::size_t cap = std::min(Cap, MaxKeptBytes);
  PullTo(cap);
  Bytes = FHead;
  if (FEnd) return true;
  if (FFailed || FBudget.Exhausted()) return false;
  // Exactly Cap bytes: whole only when the stream ends right there.
  unsigned char probe;
  // A 0 alone could mean an error or a spent budget, so FEnd must be set too.
  return PullChunk(&probe, 1) == 0 && FEnd;
}

long long TMemberBytes::Size()
{
  // A recorded size costs no decompression. Without one the member is pulled up to 64 MiB, and a
  // stream that has not shown its end by then gives -1.
  if (FDeclared >= 0) return FDeclared;
  PullTo(MaxKeptBytes);
  return FEnd ? static_cast<long long>(FPulled) : -1;
}

bool TMemberBytes::Drain()
{
  unsigned char scratch[kChunk];
  while (!FEnd && !FFailed && !FBudget.Exhausted()) PullChunk(scratch, kChunk);
  return FEnd;
}
