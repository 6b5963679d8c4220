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
#include "scantree.h"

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

using namespace benchtree;

namespace {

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
