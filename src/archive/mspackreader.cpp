// Cabinets with Quantum folders, and SZDD/KWAJ-compressed files, through
// libmspack. libmspack names its files with strings it passes through: here
// each "name" points at a TMsName telling the source to read or the sink to
// fill, so nothing reaches the file system.

#include "archive/containers.h"
#include "platform/fsname.h"

#include <QDateTime>

#include <mspack.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace archive_detail {

namespace {

// Where decompressed bytes go: memory, at most Cap bytes, counted.
struct TSink {
  // Grows only by appending in MsWrite and never past Cap, so the subtraction that finds the room
  // left cannot wrap.
  std::vector<unsigned char> Bytes;
  std::size_t Cap = TMemberBytes::MaxKeptBytes;
  // Must be set before extraction starts: MsWrite charges it without a null check.
  TArchiveBudget* Budget = nullptr;
  bool Full = false;  // the cap or the budget ended the writing
};

// Exactly one pointer is set, and which one decides the mode MsOpen accepts. An open TMsFile keeps
// the address of this object, so it has to outlive the handle.
struct TMsName {
  const TSource* Source = nullptr;
  TSink* Sink = nullptr;
};

// One per open handle, so two handles on the same source keep separate positions. It is made by
// calloc and released by free, so it must stay a plain type for which zeroed memory is a valid
// start.
struct TMsFile {
  const TMsName* Name = nullptr;
  std::uint64_t Pos = 0;
};

mspack_file* MsOpen(mspack_system*, const char* Filename, int Mode)
{
  const auto* name = reinterpret_cast<const TMsName*>(Filename);
  // Refuses a read without a source and a write to a name that has one. Update and append modes on
  // a sink get through this test, and the next line turns them away.
  if (!name || (Mode == MSPACK_SYS_OPEN_READ) != (name->Source != nullptr)) return nullptr;
  if (Mode != MSPACK_SYS_OPEN_READ && Mode != MSPACK_SYS_OPEN_WRITE) return nullptr;
  auto* f = static_cast<TMsFile*>(std::calloc(1, sizeof(TMsFile)));
  if (f) f->Name = name;
  return reinterpret_cast<mspack_file*>(f);
}

void MsClose(mspack_file* File)
{
  std::free(File);
}

int MsRead(mspack_file* File, void* Buffer, int Bytes)
{
  auto* f = reinterpret_cast<TMsFile*>(File);
  if (!f->Name->Source || Bytes < 0) return -1;
  // The read is positioned, so the handle's own Pos is the only cursor. A short count is passed on
  // as it is, and 0 tells libmspack that the input has ended.
  const long long n = f->Name->Source->ReadAt(static_cast<unsigned char*>(Buffer), std::size_t(Bytes), f->Pos);
  if (n < 0) return -1;
  f->Pos += std::uint64_t(n);
  return int(n);
}

int MsWrite(mspack_file* File, void* Buffer, int Bytes)
{
  auto* f = reinterpret_cast<TMsFile*>(File);
  TSink* sink = f->Name->Sink;
  if (!sink || Bytes < 0) return -1;
  // The whole block is charged before any of it is stored, even when the cap then keeps only part.
  // A refused charge stores nothing from this block, but earlier blocks stay in the sink.
  if (!sink->Budget->Charge(std::uint64_t(Bytes))) {
    sink->Full = true;
    return -1;
  }
  // With a cap of 100 and 90 bytes held, a block of 32 has room for 10: those 10 are appended,
  // Full is set and -1 makes libmspack stop extracting.
  const std::size_t room = sink->Cap - sink->Bytes.size();
  const std::size_t n = std::min(room, std::size_t(Bytes));
  const auto* p = static_cast<const unsigned char*>(Buffer);
  sink->Bytes.insert(sink->Bytes.end(), p, p + n);
  if (n < std::size_t(Bytes)) {
    sink->Full = true;  // the head is kept; the rest is not needed
    return -1;
  }
  return Bytes;
}

int MsSeek(mspack_file* File, off_t Offset, int Mode)
{
  auto* f = reinterpret_cast<TMsFile*>(File);
  const std::uint64_t size = f->Name->Source ? f->Name->Source->Size : f->Name->Sink->Bytes.size();
  long long to = Offset;
  if (Mode == MSPACK_SYS_SEEK_CUR) to += static_cast<long long>(f->Pos);
  else if (Mode == MSPACK_SYS_SEEK_END) to += static_cast<long long>(size);
  // A position equal to the size is allowed, as seeking to the end needs it; anything beyond fails
  // and leaves Pos unchanged.
  if (to < 0 || std::uint64_t(to) > size) return -1;
  f->Pos = std::uint64_t(to);
  return 0;
}

off_t MsTell(mspack_file* File)
{
  return off_t(reinterpret_cast<TMsFile*>(File)->Pos);
}

// Diagnostics are dropped; callers learn of failures from return values and last_error.
void MsMessage(mspack_file*, const char*, ...) {}

// Zeroed: on a damaged KWAJ header libmspack frees fields of its header
// that it never set.
void* MsAlloc(mspack_system*, size_t Bytes)
{
  return std::calloc(1, Bytes);
}

void MsFree(void* P)
{
  std::free(P);
}

// libmspack passes the source first, memmove takes the destination first.
void MsCopy(void* Src, void* Dest, size_t Bytes)
{
  std::memmove(Dest, Src, Bytes);
}

// The entries are positional and must follow the field order of mspack_system, ending with the
// null pointer. The table holds no state of its own, so all decompressors share it.
mspack_system System = {MsOpen, MsClose, MsRead, MsWrite, MsSeek, MsTell, MsMessage, MsAlloc, MsFree, MsCopy, nullptr};

const char* AsName(const TMsName& Name)
{
  return reinterpret_cast<const char*>(&Name);
}

QString ErrorText(int Error)
{
  switch (Error) {
    case MSPACK_ERR_READ:
    case MSPACK_ERR_SEEK: return QStringLiteral("the file is truncated");
    case MSPACK_ERR_SIGNATURE: return QStringLiteral("not a valid compressed file");
    case MSPACK_ERR_DATAFORMAT: return QStringLiteral("the file is damaged");
    case MSPACK_ERR_CHECKSUM: return QStringLiteral("a checksum does not match");
    case MSPACK_ERR_DECRUNCH: return QStringLiteral("the compressed data is damaged");
    case MSPACK_ERR_NOMEMORY: return QStringLiteral("out of memory");
    default: return QStringLiteral("the file could not be decompressed");
  }
}

// A member decompressed into Sink, handed over from memory (already counted).
bool HandOver(TLevel& Level, const QString& Name, long long Size, bool HaveTime, std::int64_t MTime, TSink& Sink,
              TOutcome& End)
{
  // MsWrite has already charged these bytes to the run's budget; this one, at the largest 64-bit
  // value, keeps them from being counted twice.
  TArchiveBudget uncounted(~std::uint64_t(0));
  std::size_t pos = 0;
  // The reader refers to Sink and pos on this stack frame, so it is usable only during the Member
  // call below. It returns 0 once all bytes are handed out. An unknown Size, -1, is replaced here
  // by the number of bytes held, while Member is still given -1.
  TMemberBytes bytes(
      [&Sink, &pos](unsigned char* Buf, std::size_t Count) -> long long {
        const std::size_t n = std::min(Count, Sink.Bytes.size() - pos);
        if (n == 0) return 0;
        std::memcpy(Buf, Sink.Bytes.data() + pos, n);
        pos += n;
        return static_cast<long long>(n);
      },
      nullptr, Size >= 0 ? Size : static_cast<long long>(Sink.Bytes.size()), uncounted);
  return Level.Member(Name, Size, HaveTime, MTime, bytes, End);
}

// Ties a libmspack decompressor to its scope, so every early return destroys it; a failed creation
// leaves P null and is skipped.
template <typename T>
struct TDestroy {
  void (*Fn)(T*);
  T* P;
  ~TDestroy()
  {
    if (P) Fn(P);
  }
};

}  // namespace

TCabRoute RouteCab(const TSource& Source)
{
  TDestroy<mscab_decompressor> d{mspack_destroy_cab_decompressor, mspack_create_cab_decompressor(&System)};
  if (!d.P) return {TCabRoute::NotRead, QStringLiteral("out of memory")};
  TMsName name{&Source, nullptr};
  mscabd_cabinet* cab = d.P->open(d.P, AsName(name));
  if (!cab) {
    // Headers that end before the counts they give are read no further;
    // what mspack finds wrong otherwise, libarchive may still read.
    const int error = d.P->last_error(d.P);
    if (error == MSPACK_ERR_READ || error == MSPACK_ERR_SEEK || error == MSPACK_ERR_NOMEMORY)
      return {TCabRoute::NotRead, ErrorText(error)};
    return {TCabRoute::Libarchive, QString()};
  }
  bool quantum = false;
  // The low four bits give the method and the higher ones its parameters: 0x1472 & 0x0F is 2,
  // Quantum. One such folder sends the whole cabinet to libmspack.
  for (mscabd_folder* f = cab->folders; f; f = f->next) quantum |= (f->comp_type & 0x0F) == MSCAB_COMP_QUANTUM;
  d.P->close(d.P, cab);
  return {quantum ? TCabRoute::Mspack : TCabRoute::Libarchive, QString()};
}

TOutcome ReadCabWithMspack(TLevel& Level, const TSource& Source)
{
  TRun& run = Level.Run();
  TDestroy<mscab_decompressor> d{mspack_destroy_cab_decompressor, mspack_create_cab_decompressor(&System)};
  if (!d.P) return TOutcome::NotReadFor(QStringLiteral("out of memory"));
  // Has to live as long as the cabinet, because extract opens the source again through this name.
  TMsName name{&Source, nullptr};
  mscabd_cabinet* cab = d.P->open(d.P, AsName(name));
  if (!cab) return TOutcome::NotReadFor(ErrorText(d.P->last_error(d.P)));
  // Declared after the decompressor, so it runs first on return: the cabinet is closed while its
  // decompressor still exists.
  struct TClose {
    mscab_decompressor* D;
    mscabd_cabinet* C;
    ~TClose() { D->close(D, C); }
  } closer{d.P, cab};
  if (cab->prevname || cab->nextname) return TOutcome::NotReadFor(QStringLiteral("part of a multi-volume set"));
  for (mscabd_file* file = cab->files; file; file = file->next) {
    if (run.MustStop()) return Level.Stopped();
    TOutcome end;
    // Counted before extraction, so a refused entry costs no decompression.
    if (!Level.CountEntry(end)) return end;
    // A fresh sink for each member resets the bytes and Full, while the budget runs on across
    // members.
    TSink sink;
    sink.Budget = &run.Budget;
    TMsName out{nullptr, &sink};
    const int error = d.P->extract(d.P, file, AsName(out));
    if (run.MustStop()) return Level.Stopped();
    // An error with Full set came from the sink's own refusal, so the head is still handed over.
    // Any other error ends the cabinet; members before it have already been delivered.
    if (error != MSPACK_ERR_OK && !sink.Full) return TOutcome::NotReadFor(ErrorText(error));
    // Taken as local time. An impossible date, such as month 0, gives an invalid value, and the
    // member is then reported without a time.
    const QDateTime when(QDate(file->date_y, file->date_m, file->date_d),
                         QTime(file->time_h, file->time_m, file->time_s));
    const QString memberName = (file->attribs & MSCAB_ATTRIB_UTF_NAME) ? QString::fromUtf8(file->filename)
                                                                       : platform::DecodeName(file->filename);
    if (!HandOver(Level, memberName, static_cast<long long>(file->length), when.isValid(),
                  when.isValid() ? when.toSecsSinceEpoch() : 0, sink, end))
      return end;
  }
  return TOutcome();
}

TOutcome ReadSzddOrKwaj(TLevel& Level, const TSource& Source, TContainer Kind)
{
  TRun& run = Level.Run();
  TMsName in{&Source, nullptr};
  TSink sink;
  sink.Budget = &run.Budget;
  TMsName out{nullptr, &sink};
  // Fallback name: "setup.ex_" becomes "setup.ex". An SZDD missing character "e" makes it
  // "setup.exe", and a name in a KWAJ header replaces it entirely.
  QString memberName = Source.Name;
  if (memberName.endsWith(u'_')) memberName.chop(1);
  // Stays -1, meaning unknown, for a KWAJ file whose header gives no length.
  long long size = -1;
  int error = MSPACK_ERR_OK;
  TOutcome end;
  if (!Level.CountEntry(end)) return end;
  if (Kind == TContainer::Szdd) {
    TDestroy<msszdd_decompressor> d{mspack_destroy_szdd_decompressor, mspack_create_szdd_decompressor(&System)};
    if (!d.P) return TOutcome::NotReadFor(QStringLiteral("out of memory"));
    msszddd_header* h = d.P->open(d.P, AsName(in));
    if (!h) return TOutcome::NotReadFor(ErrorText(d.P->last_error(d.P)));
    // The name of an SZDD file is its member's with the last letter replaced by "_".
    if (Source.Name.endsWith(u'_') && h->missing_char) memberName = Source.Name.chopped(1) + QChar(h->missing_char);
    size = static_cast<long long>(h->length);
    error = d.P->extract(d.P, h, AsName(out));
    d.P->close(d.P, h);
  } else {
    TDestroy<mskwaj_decompressor> d{mspack_destroy_kwaj_decompressor, mspack_create_kwaj_decompressor(&System)};
    if (!d.P) return TOutcome::NotReadFor(QStringLiteral("out of memory"));
    mskwajd_header* h = d.P->open(d.P, AsName(in));
    if (!h) return TOutcome::NotReadFor(ErrorText(d.P->last_error(d.P)));
    if ((h->headers & MSKWAJ_HDR_HASFILENAME) && h->filename && *h->filename)
      memberName = platform::DecodeName(h->filename);
    if (h->headers & MSKWAJ_HDR_HASLENGTH) size = static_cast<long long>(h->length);
    error = d.P->extract(d.P, h, AsName(out));
    // The name and length were copied out above, since the header is gone after this call.
    d.P->close(d.P, h);
  }
  // Tested before the error, so a stop is reported as a stop and not as a damaged file.
  if (run.MustStop()) return Level.Stopped();
  if (error != MSPACK_ERR_OK && !sink.Full) return TOutcome::NotReadFor(ErrorText(error));
  if (!HandOver(Level, memberName, size, false, 0, sink, end)) return end;
  return TOutcome();
}

}  // namespace archive_detail
