#pragma once
// Classification of executable modules from their header bytes alone.

#include <QString>

#include <cstddef>

#include <sys/stat.h>

namespace platform {
class TDescriptorFolder;
}

struct TPeDetails;
namespace peimage {
class TByteSource;
}

enum class TExeKind : int {
  ekUnknown = 0,  // not an MZ executable, inconsistent lengths (unless a PE header follows), unknown PE magic
  ekError = 1,    // could not be opened (or is not a regular file), or a read failed
  ekDOS = 2,
  ekEXE32 = 3,
  ekEXE16 = 4,
  ekDLL32 = 5,
  ekDLL16 = 6,
  ekVXD = 7,
  ekEXE64 = 8,
  ekDLL64 = 9,
  ekROM = 10,
};

// Classifies the file at FileName (a decoded path, see platform/fsname.h).
// Opens it read-only, never writes it, never blocks on FIFOs or devices and never throws.
TExeKind GetExeKind(const QString& FileName) noexcept;

// Classifies an already opened regular file of the given size (the engine of GetExeKind).
TExeKind GetExeKindFd(int fd, long long fileSize) noexcept;
// Classifies a file's contents in memory, as GetExeKindFd classifies the file.
TExeKind GetExeKindBuffer(const unsigned char* Data, std::size_t Size) noexcept;
// Classifies the bytes behind any source of the image reader.
TExeKind GetExeKindSource(const peimage::TByteSource& Source) noexcept;

// Result of one open of a file for the scanner: its kind and, when the file
// could be opened and is a regular file, its fstat data (following links).
struct TClassifyResult {
  TExeKind Kind = TExeKind::ekError;
  bool HaveStat = false;
  struct stat Stat {};
  int Error = 0;  // the system's error number when a regular file could not be opened
};
// When Details is given and the file is a PE image (EXE32, DLL32, EXE64, DLL64
// or ROM), its details (classify/pedetails.h) are read from the same open file;
// otherwise they are left empty. Without Details nothing more is read.
// Further readers of the open file: called for every regular file opened,
// with its descriptor, size and kind, after the details. They read with
// positioned reads and must not throw.
struct TFileVisitor {
  void (*Visit)(void* Context, int Fd, long long Size, TExeKind Kind) noexcept = nullptr;
  void* Context = nullptr;
};
TClassifyResult ClassifyFile(const QString& FileName, TPeDetails* Details = nullptr,
                             const TFileVisitor* Visitor = nullptr) noexcept;
// The same for the entry Name (bytes, as listed) of the open folder DirFd;
// Fds, when given, is the calling thread's descriptor folder (platform/safeopen.h).
TClassifyResult ClassifyFile(int DirFd, const char* Name, TPeDetails* Details = nullptr,
                             const TFileVisitor* Visitor = nullptr,
                             const platform::TDescriptorFolder* Fds = nullptr) noexcept;

// The kinds of PE images (EXE32, DLL32, EXE64, DLL64, ROM) and of 16-bit NE modules.
bool IsPeImageKind(TExeKind Kind) noexcept;
bool IsNeModuleKind(TExeKind Kind) noexcept;

// The kind text shown in the "Bits" column; empty for ekUnknown and ekError.
QString KindText(TExeKind kind);
QString ExeKindText(const QString& FileName);

// Extension of the last path component without its dot, ASCII letters upper-cased.
QString ExtensionText(const QString& FileName);
