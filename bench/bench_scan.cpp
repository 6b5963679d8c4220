// Scan throughput: the engine (through dravinel-scan, sizes on) against a
// minimal single-threaded walk that does only the system calls a scan needs,
// with a warm page cache and, when the caches can be dropped (superuser),
// with a cold one; then the peak memory of dravinel-scan over a large tree.
//
//   bench_scan --scanner PATH [--files N] [--runs R (at least 5)] [--keep DIR]
//              [--memory-files N (0: no memory run)]
//   bench_scan gen DIR [--files N] [--empty]   generate a tree only
//   bench_scan baseline DIR [all]      one baseline walk (used as a child process);
//                                      "all" classifies every file, as the filter "*"

#include "dropcaches.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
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

namespace {

[[noreturn]] void Die(const std::string& What)
{
  std::fprintf(stderr, "bench_scan: %s: %s\n", What.c_str(), std::strerror(errno));
  std::exit(1);
}

// ---------------------------------------------------------------- the tree

const char* const ExeExts[] = {"exe", "dll", "sys", "ocx", "cpl", "scr", "drv", "efi", "acm", "ax"};
const char* const OtherExts[] = {"txt", "dat", "png", "h", "cpp", "log", "ini", "xml"};

// A PE32/PE32+ image header padded to Size bytes.
std::string PeImage(unsigned Seed, size_t Size)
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

void WriteFile(const std::string& Path, const std::string& Data)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Die("create " + Path);
  if (::write(fd, Data.data(), Data.size()) != ssize_t(Data.size())) Die("write " + Path);
  ::close(fd);
}

void MakeDir(const std::string& Path)
{
  if (::mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) Die("mkdir " + Path);
}

// Files in folders of fifty, two levels deep (and some in the upper level):
// 100,000 files make 2,000 folders. One file in five is an executable image
// with an executable extension. Empty: every file is empty (a tree of a
// million files then takes no data blocks). Returns the number of executables.
long Generate(const std::string& Root, long Files, bool Empty = false)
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

bool HasExeExtension(std::string_view Name)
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

// Each file is opened relative to the descriptor of its folder.
void BaselineWalk(const std::string& Dir, bool All, TBaseline& B)
{
  DIR* d = ::opendir(Dir.c_str());
  if (!d) return;
  const int dfd = ::dirfd(d);
  while (const dirent* e = ::readdir(d)) {
    const char* n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    if (e->d_type == DT_DIR) {
      BaselineWalk(Dir + "/" + n, All, B);
      continue;
    }
    ++B.Files;
    if (!All && !HasExeExtension(n)) continue;
    ++B.Matched;
    const int fd = ::openat(dfd, n, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) continue;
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
  ::closedir(d);
}

// ---------------------------------------------------------------- timing

double Now()
{
  timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs Argv with stdout to OutPath; returns the wall time, or dies on failure.
// PeakKb, when given, receives the child's peak resident memory.
double TimeChild(const std::vector<std::string>& Argv, const char* OutPath, long* PeakKb = nullptr)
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
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_scan: %s failed (status %d)\n", Argv[0].c_str(), status);
    std::exit(1);
  }
  return took;
}

double Median(std::vector<double> v)
{
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

long CountLines(const std::string& Path)
{
  FILE* f = std::fopen(Path.c_str(), "rb");
  if (!f) Die("open " + Path);
  long lines = 0;
  for (int c; (c = std::fgetc(f)) != EOF;) lines += c == '\n';
  std::fclose(f);
  return lines;
}

std::string SelfPath()
{
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) Die("readlink /proc/self/exe");
  return std::string(buf, size_t(n));
}

void RemoveTree(const std::string& Dir)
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
std::string LoadText()
{
  double l[3] = {0, 0, 0};
  if (::getloadavg(l, 3) != 3) return "unknown";
  char t[64];
  std::snprintf(t, sizeof t, "%.2f %.2f %.2f", l[0], l[1], l[2]);
  return t;
}

int Usage()
{
  std::fprintf(stderr,
               "usage: bench_scan --scanner PATH [--files N] [--runs R] [--keep DIR]\n"
               "       bench_scan gen DIR [--files N]\n"
               "       bench_scan baseline DIR\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  long files = 100000;
  long memoryFiles = 1000000;
  bool empty = false;
  int runs = 7;
  std::string scanner, keep;
  std::vector<std::string> rest;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--files" && hasValue) files = std::atol(args[++i].c_str());
    else if (args[i] == "--runs" && hasValue) runs = std::max(5, std::atoi(args[++i].c_str()));
    else if (args[i] == "--scanner" && hasValue) scanner = args[++i];
    else if (args[i] == "--keep" && hasValue) keep = args[++i];
    else if (args[i] == "--memory-files" && hasValue) memoryFiles = std::atol(args[++i].c_str());
    else if (args[i] == "--empty") empty = true;
    else rest.push_back(args[i]);
  }

  if (rest.size() == 2 && rest[0] == "gen") {
    const long exes = Generate(rest[1], files, empty);
    std::printf("%ld files, %ld executables\n", files, exes);
    return 0;
  }
  if ((rest.size() == 2 || (rest.size() == 3 && rest[2] == "all")) && rest[0] == "baseline") {
    TBaseline b;
    BaselineWalk(rest[1], rest.size() == 3, b);
    std::printf("%ld files, %ld matched, %lu\n", b.Files, b.Matched, b.Checksum);
    return 0;
  }
  if (!rest.empty() || scanner.empty()) return Usage();
  if (::access(scanner.c_str(), X_OK) != 0) Die("scanner " + scanner);

  std::string work;
  if (keep.empty()) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_scan.XXXXXX";
    if (!::mkdtemp(templ.data())) Die("mkdtemp");
    work = templ;
  } else {
    work = keep;
    MakeDir(work);
  }
  const std::string tree = work + "/tree";
  const std::string out = work + "/out.txt";

  struct stat st;
  long exes;
  if (::stat(tree.c_str(), &st) == 0) {
    std::printf("using the tree in %s (made with --files %ld)\n", tree.c_str(), files);
    exes = (files + 4) / 5;  // one file in five
  } else {
    std::printf("generating %ld files in %s ...\n", files, tree.c_str());
    std::fflush(stdout);
    exes = Generate(tree, files);
  }

  std::printf("machine: %ld processors online, load average %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              LoadText().c_str());
  // The default-like filter (one file in five classified), then "*" (every file).
  struct TCase {
    const char* Label;
    std::vector<std::string> Engine, Baseline;
    long Expected;
    double Goal = 1.00;
  };
  const TCase cases[] = {
      {"default filter", {scanner, tree}, {SelfPath(), "baseline", tree}, exes},
      {"filter \"*\"", {scanner, "--filter", "*", tree}, {SelfPath(), "baseline", tree, "all"}, files},
      // PE details (machine, subsystem, .NET header) read from each open image.
      {"default filter, --details", {scanner, "--details", tree}, {SelfPath(), "baseline", tree}, exes, 0.60},
  };
  for (const TCase& c : cases) {
    // Warm the cache and check that the engine lists every file it should.
    TimeChild(c.Baseline, "/dev/null");
    TimeChild(c.Engine, out.c_str());
    const long found = CountLines(out);
    if (found != c.Expected) {
      std::fprintf(stderr, "bench_scan: the scanner listed %ld files with the %s, expected %ld\n", found, c.Label,
                   c.Expected);
      return 1;
    }

    std::vector<double> a, b;
    for (int i = 0; i < runs; ++i) {
      a.push_back(TimeChild(c.Engine, "/dev/null"));
      b.push_back(TimeChild(c.Baseline, "/dev/null"));
    }
    const double ma = Median(a), mb = Median(b);
    const double fa = double(files) / ma, fb = double(files) / mb;
    std::printf("scan, %s: %ld files (%ld classified), median of %d alternating runs, warm cache\n", c.Label, files,
                c.Expected, runs);
    std::printf("  (a) dravinel-scan, sizes on   %10.0f files/s   (%.3f s)\n", fa, ma);
    std::printf("  (b) minimal baseline walk     %10.0f files/s   (%.3f s)\n", fb, mb);
    std::printf("  (c) ratio a/b                 %10.2f           (goal >= %.2f)\n", fa / fb, c.Goal);
    std::printf("  load average after the case: %s\n", LoadText().c_str());
    std::fflush(stdout);
  }

  // Cold cache: the caches are dropped before every run of either.
  {
    const TCase& c = cases[0];
    const int coldRuns = 3;
    std::vector<double> a, b, one;
    std::vector<std::string> sequential = c.Engine;
    sequential.insert(sequential.begin() + 1, {"--jobs", "1"});
    bool dropped = true;
    for (int i = 0; i < coldRuns && dropped; ++i) {
      if ((dropped = DropCaches())) a.push_back(TimeChild(c.Engine, "/dev/null"));
      if ((dropped = dropped && DropCaches())) b.push_back(TimeChild(c.Baseline, "/dev/null"));
      if ((dropped = dropped && DropCaches())) one.push_back(TimeChild(sequential, "/dev/null"));
    }
    if (!dropped) {
      std::printf("scan, default filter, cold cache: skipped (the page cache cannot be dropped: needs the superuser)\n");
    } else {
      const double ma = Median(a), mb = Median(b), m1 = Median(one);
      std::printf("scan, default filter: %ld files, median of %d runs, cold cache (dropped before each run)\n", files,
                  coldRuns);
      std::printf("  (a) dravinel-scan              %.3f s\n", ma);
      std::printf("  (b) minimal baseline walk      %.3f s\n", mb);
      std::printf("  (d) dravinel-scan --jobs 1     %.3f s\n", m1);
      std::printf("  (c) ratio b/a                  %.2f            (goal >= 4.00)\n", mb / ma);
      std::printf("  load average after the case: %s\n", LoadText().c_str());
    }
    std::fflush(stdout);
  }

  // Peak memory over a large tree of empty files, for the streamed forms.
  if (memoryFiles > 0) {
    const std::string big = work + "/big";
    std::printf("generating %ld empty files for the memory run ...\n", memoryFiles);
    std::fflush(stdout);
    Generate(big, memoryFiles, true);
    for (const char* form : {"tsv", "json", "csv"}) {
      long peak = 0;
      TimeChild({scanner, "--filter", "*", "--format", form, big}, out.c_str(), &peak);
      const long found = CountLines(out) - (std::string(form) == "csv" ? 1 : 0);
      std::printf("memory, --filter '*' --format %s: %ld files, peak resident %.1f MB (goal < 40 MB)\n", form, found,
                  double(peak) / 1024.0);
      std::fflush(stdout);
    }
    RemoveTree(big);
  }
  if (keep.empty()) RemoveTree(work);
  return 0;
}
