#pragma once
// The resources of a Windows module: the PE resource directory (type, name,
// language) or the NE resource table. Every read is bounded by the file and
// by the structure that declares it; the walk has a fixed depth, so a
// directory that points back at itself ends the walk instead of looping.

#include "peimage/peimage.h"
#include "resource/imagefile.h"

#include <QList>

#include <optional>

// Where a resource's data lies in the file.
struct TResourceData {
  quint64 Offset = 0;    // file offset
  quint64 Size = 0;      // as declared
  quint64 Readable = 0;  // bytes from Offset that lie in the file (and, for PE, in its section)
};

class TModuleResources {
public:
  // How the name level is chosen: the first entry, exactly the number Id, or
  // the number Id when there is one and the first entry otherwise.
  enum class TPick { First, Exactly, Preferred };

  // Reads the headers of the module: an MZ file with a PE header, or with an
  // NE header when AllowNe is set. Throws EResourceError: BadExeFormat for
  // other files and broken headers, ResourceDataNotFound when the module has
  // no resources; EOSError with errno when a read fails.
  TModuleResources(const TImageFile& File, bool AllowNe);
  ~TModuleResources();

  bool IsNe() const { return FNe; }

  // The resource of the numbered Type with the name Pick chooses; of its
  // languages: neutral, then U.S. English, then the first one (NE modules
  // have no language level). Throws EResourceError ResourceTypeNotFound
  // when there is none and InvalidData when its data entry cannot be read or
  // its data starts outside the file.
  TResourceData Locate(quint32 Type, TPick Pick, quint32 Id = 0) const;

  // The first min(Data.Size, MaxSize) bytes of the data. Throws
  // EResourceError InvalidData when they are not all there.
  QByteArray Read(const TResourceData& Data, quint64 MaxSize) const;

private:
  struct TNeEntry {
    quint32 Type, Id, Offset, Length;
  };
  TResourceData LocatePe(quint32 Type, TPick Pick, quint32 Id) const;
  TResourceData LocateNe(quint32 Type, TPick Pick, quint32 Id) const;
  void ReadPeHeaders();
  // Exactly Length bytes at an RVA, or nullopt when they are not all there.
  std::optional<QByteArray> ReadRva(quint64 Rva, quint64 Length) const;
  void ReadNeTable(quint64 NeOffset);

  const TImageFile& FFile;
  bool FNe = false;
  // PE
  peimage::TPeImage FImage;
  quint32 FRsrc = 0;
  // NE
  quint32 FShift = 0;
  QList<TNeEntry> FNeEntries;
};
