#pragma once
// The row icons' caches: values by the digest of the image data they were
// made from, bounded by the bytes they hold, the least recently used dropped
// first. Not locked: its owner locks it when more than one thread uses it.

#include <QByteArray>
#include <QHash>

#include <list>
#include <utility>

// The digest an icon is known by: of its data and of the declared entry
// fields its decoding depends on.
QByteArray IconDigest(const QByteArray& Data, int Width, int Height, int Colors, int BitCount);

template <typename TValue>
class TIconCache {
public:
  explicit TIconCache(qint64 MaxBytes) : FMaxBytes(MaxBytes) {}

  // The value, made the most recently used; null when it is not held.
  const TValue* Find(const QByteArray& Digest)
  {
    const auto at = FIndex.constFind(Digest);
    if (at == FIndex.cend()) return nullptr;
    FItems.splice(FItems.begin(), FItems, *at);
    return &FItems.front().Value;
  }

  // Holds Value, counted as Bytes (plus its key), dropping the least recently
  // used values until all fit. A value larger than the whole bound is not held.
  void Insert(const QByteArray& Digest, TValue Value, qint64 Bytes)
  {
    Remove(Digest);
    const qint64 cost = Bytes + Digest.size() + ItemOverhead;
    if (cost > FMaxBytes) return;
    while (!FItems.empty() && FBytes + cost > FMaxBytes) Remove(FItems.back().Key);
    FItems.push_front({Digest, std::move(Value), cost});
    FIndex.insert(Digest, FItems.begin());
    FBytes += cost;
  }

  void Clear()
  {
    FIndex.clear();
    FItems.clear();
    FBytes = 0;
  }

  qint64 Bytes() const { return FBytes; }
  qint64 MaxBytes() const { return FMaxBytes; }
  qsizetype Count() const { return FIndex.size(); }

private:
  // What an entry costs besides its value: list node, hash node, key header.
  static constexpr qint64 ItemOverhead = 128;

  struct TItem {
    QByteArray Key;
    TValue Value;
    qint64 Bytes;
  };

  void Remove(const QByteArray& Digest)
  {
    const auto at = FIndex.constFind(Digest);
    if (at == FIndex.cend()) return;
    FBytes -= (*at)->Bytes;
    FItems.erase(*at);
    FIndex.erase(at);
  }

  const qint64 FMaxBytes;
  qint64 FBytes = 0;
  std::list<TItem> FItems;  // the most recently used first
  QHash<QByteArray, typename std::list<TItem>::iterator> FIndex;
};
