#pragma once
// What the scan benchmarks share: generated trees, the minimal walks that do
// only the system calls a scan needs (the limit a scan is measured against),
// and running a child process with a clock.

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace benchtree {

// A child's wall-clock time and the processor time it spent in user and system mode.
struct TUsage {
  double Wall = 0, User = 0, System = 0;
  double DeviceMB = 0;  // read from the storage device, below the page cache
};

[[noreturn]] inline void Die(const std::string& What)
{
  std::fprintf(stderr, "bench: %s: %s\n", What.c_str(), std::strerror(errno));
  std::exit(1);
}

// ---------------------------------------------------------------- the tree

// ---------------------------------------------------------------- timing

inline double Now()
{
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs Argv with stdout to OutPath; returns the wall time, or dies on failure.
// PeakKb, when given, receives the child's peak resident memory.
inline double TimeChild(const std::vector<std::string>& Argv, const char* OutPath, long* PeakKb = nullptr,
                 TUsage* Usage = nullptr)
{
  std::vector<char*> args;
  for (const std::string& a : Argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, OutPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const double start = Now();
  pid_t pid;
  if (posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) != 0) Die("start " + Argv[0]);
  int status = 0;
  struct rusage usage {};
  if (::wait4(pid, &status, 0, &usage) < 0) Die("wait");
  if (PeakKb) *PeakKb = usage.ru_maxrss;
  const double took = Now() - start;
  if (Usage) {
    Usage->User = double(usage.ru_utime.tv_sec) + double(usage.ru_utime.tv_usec) / 1e6;
    Usage->System = double(usage.ru_stime.tv_sec) + double(usage.ru_stime.tv_usec) / 1e6;
    Usage->Wall = took;
    Usage->DeviceMB = double(usage.ru_inblock) * 512 / 1e6;
  }
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed (status %d)\n", Argv[0].c_str(), status);
    std::exit(1);
  }
  return took;
}

inline double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline long CountLines(const std::string& Path)
{
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) Die("open " + Path);
  long lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

inline std::string SelfPath()
{
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) Die("readlink /proc/self/exe");
  return std::string(buf, size_t(n));
}

inline void RemoveTree(const std::string& Dir)
{
  DIR* d = ::opendir(Dir.c_str());
  if (!d) return;
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    const std::string p = Dir + "/" + n;
    if (e->d_type == DT_DIR) RemoveTree(p);
    else ::unlink(p.c_str());
  }
  ::closedir(d);
  ::rmdir(Dir.c_str());
}

// The load averages, for the record of a run on a shared machine.
inline std::string LoadText()
{
  double l[3] = {0, 0, 0};
  if (::getloadavg(l, 3) != 3) return "unknown";
  char t[64];
  std::snprintf(t, sizeof t, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return t;
}

const char* const ExeExts[] = {"exe", "dll", "sys", "ocx", "cpl", "scr", "drv", "efi", "acm", "ax"};
const char* const OtherExts[] = {"txt", "dat", "png", "h", "cpp", "log", "ini", "xml"};

// A PE32/PE32+ image header padded to Size bytes.
inline std::string PeImage(unsigned Seed, size_t Size)
{
  std::string b(Size, '\0');
  auto put16 = [&b](size_t at, unsigned v) { b[at] = char(v & 0xFF); b[at + 1] = char((v >> 8) & 0xFF); };
  const unsigned pages = unsigned((Size + 511) / 512);
  b[0] = 'M';
  b[1] = 'Z';
  put16(2, unsigned(Size % 512));
  put16(4, pages);
  put16(24, 0x40);
  put16(60, 0x80);
  b[0x80] = 'P';
  b[0x81] = 'E';
  put16(0x84, (Seed & 1) ? 0x8664 : 0x14C);
  put16(0x84 + 16, (Seed & 1) ? 0xF0 : 0xE0);
  put16(0x84 + 18, (Seed & 2) ? 0x2102 : 0x0102);
  put16(0x98, (Seed & 1) ? 0x20B : 0x10B);
  return b;
}

inline void WriteFile(const std::string& Path, const std::string& Data)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + Path);
  if (::write(fd, Data.data(), Data.size()) != ssize_t(Data.size())) Die("write " + Path);
  ::close(fd);
}

inline void MakeDir(const std::string& Path)
{
  if (::mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + Path);
}

// Files in folders of fifty, two levels deep (and some in the upper level):
// 100,000 files make 2,000 folders. One file in five is an executable image
// with an executable extension. Empty: every file is empty (a tree of a
// million files then takes no data blocks). Returns the number of executables.
inline long Generate(const std::string& Root, long Files, bool Empty = false)
{
  MakeDir(Root);
  unsigned long rnd = 12345;
  auto next = [&rnd] { rnd = rnd * 6364136223846793005UL + 1442695040888963407UL; return unsigned(rnd >> 33); };
  const std::string other(300, 'x');
  long exes = 0;
  for (long i = 0; i < Files; ++i) {
    const long folder = i / 50;
    std::string dir = Root + "/g" + std::to_string(folder / 10);
    if (i % 50 == 0) MakeDir(dir);
    if (folder % 10 != 0) {
      dir += "/f" + std::to_string(folder % 10);
      if (i % 50 == 0) MakeDir(dir);
    }
    const unsigned r = next();
    if (i % 5 == 0) {
      WriteFile(dir + "/m" + std::to_string(i) + "." + ExeExts[r % 10],
                Empty ? std::string() : PeImage(r, 1024 + (r % 8) * 512));
      ++exes;
    } else {
      WriteFile(dir + "/o" + std::to_string(i) + "." + OtherExts[r % 8], Empty ? std::string() : other);
    }
  }
  return exes;
}

// ---------------------------------------------------------------- baseline

struct TBaseline {
  long Files = 0;
  long Matched = 0;
  unsigned long Checksum = 0;  // keeps the reads from being optimised away
};

inline bool HasExeExtension(std::string_view Name)
{
  const size_t dot = Name.rfind('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view ext = Name.substr(dot + 1);
  for (const char* e : ExeExts) {
    const size_t n = std::strlen(e);
    if (ext.size() != n) continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) same = (ext[k] | 0x20) == e[k];
    if (same) return true;
  }
  return false;
}

// The header reads of one file: the first 64 bytes, the 26 bytes of the PE
// header they point at, and its size and time.
inline void ReadHead(int DirFd, const char* Name, TBaseline& B)
{
  const int fd = ::openat(DirFd, Name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return;
  unsigned char head[64];
  if (::read(fd, head, sizeof head) == ssize_t(sizeof head)) {
    unsigned off = head[60] | head[61] << 8 | head[62] << 16 | unsigned(head[63]) << 24;
    unsigned char pe[26];
    if (::pread(fd, pe, sizeof pe, off) > 0) B.Checksum += pe[0] + pe[25];
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) B.Checksum += unsigned(st.st_size + st.st_mtime);
  ::close(fd);
}

// Lists one folder: its files are read, its subfolders handed to Sub.
template <class TSub>
void LimitFolder(const std::string& Dir, bool All, TBaseline& B, TSub&& Sub)
{
  DIR* d = ::opendir(Dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (e->d_type == DT_DIR) {
      Sub(Dir + "/" + n);
      continue;
    }
    ++B.Files;
    if (!All && !HasExeExtension(n)) continue;
    ++B.Matched;
    ReadHead(dfd, n, B);
  }
  ::closedir(d);
}

// Each file is opened relative to the descriptor of its folder; depth first,
// with a stack on the heap (a chain of thousands of folders is walked too).
inline void BaselineWalk(const std::string& Top, bool All, TBaseline& B)
{
  std::vector<std::string> todo{Top};
  while (!todo.empty()) {
    const std::string dir = std::move(todo.back());
    todo.pop_back();
    const size_t at = todo.size();
    LimitFolder(dir, All, B, [&](std::string&& Sub) { todo.push_back(std::move(Sub)); });
    std::reverse(todo.begin() + long(at), todo.end());
  }
}

// The same system calls on Threads threads, each folder listed by one of them,
// in no particular order: what the file system gives to that many requests.
inline void ParallelLimitWalk(const std::string& Top, bool All, int Threads, TBaseline& Total)
{
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> todo{Top};
  int busy = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t) {
    threads.emplace_back([&] {
      TBaseline b;
      std::unique_lock lock(m);
      for (;;) {
        cv.wait(lock, [&] { return !todo.empty() || busy == 0; });
        if (todo.empty()) break;
        std::string dir = std::move(todo.back());
        todo.pop_back();
        ++busy;
        lock.unlock();
        std::vector<std::string> found;
        LimitFolder(dir, All, b, [&](std::string&& Sub) { found.push_back(std::move(Sub)); });
        lock.lock();
        --busy;
        for (std::string& f : found) todo.push_back(std::move(f));
        cv.notify_all();
      }
      Total.Files += b.Files;
      Total.Matched += b.Matched;
      Total.Checksum += b.Checksum;
    });
  }
  for (std::thread& t : threads) t.join();
}

// ---------------------------------------------------------------- more trees

// Folders holding a few files each: Folders folders of three files (one an
// executable image) under Folders / 100 parents.
inline void GenerateSmallFolders(const std::string& Root, long Folders)
{
  MakeDir(Root);
  const std::string other(200, 'x');
  for (long i = 0; i < Folders; ++i) {
    const std::string parent = Root + "/p" + std::to_string(i / 100);
    if (i % 100 == 0) MakeDir(parent);
    const std::string dir = parent + "/s" + std::to_string(i % 100);
    MakeDir(dir);
    WriteFile(dir + "/m.exe", PeImage(unsigned(i), 1024));
    WriteFile(dir + "/a.txt", other);
    WriteFile(dir + "/b.dat", other);
  }
}

// One folder of Files files, one in five an executable image.
inline void GenerateFlat(const std::string& Root, long Files)
{
  MakeDir(Root);
  const std::string other(200, 'x');
  for (long i = 0; i < Files; ++i) {
    if (i % 5 == 0) WriteFile(Root + "/m" + std::to_string(i) + ".dll", PeImage(unsigned(i), 1024));
    else WriteFile(Root + "/o" + std::to_string(i) + ".txt", other);
  }
}

// A chain of Depth folders, each with an executable image and another file.
inline void GenerateChain(const std::string& Root, int Depth)
{
  std::string dir = Root;
  MakeDir(dir);
  for (int i = 0; i < Depth; ++i) {
    WriteFile(dir + "/m.exe", PeImage(unsigned(i), 1024));
    WriteFile(dir + "/a.txt", "x");
    dir += "/d";
    MakeDir(dir);
  }
}

}  // namespace benchtree
