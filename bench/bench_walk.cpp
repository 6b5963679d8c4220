// The walk's threads: dravinel-scan by default and with --jobs 1, beside the
// minimal walk on one thread and on 32, over four trees (12,000 small
// folders, 100,000 files, one folder of 200,000 files, a chain 2,000 deep),
// with a warm page cache and with a cold one (dropped before each run; needs
// the superuser). Each figure is a median of runs taken in turn, printed with
// the load of the machine and the time spent in user and system mode.
//
//   bench_walk --scanner PATH [--work DIR] [--runs R] [--cold-runs C] [--trees a,b,...]
//   bench_walk limit DIR THREADS [all]   one minimal walk (used as a child process)

#include "dropcaches.h"
#include "scantree.h"

#include <map>

using namespace benchtree;

namespace {

struct TTree {
  const char* Name;
  const char* Text;
  void (*Make)(const std::string& Root);
  bool Star;  // also measured with the filter "*"
};

const TTree Trees[] = {
    {"folders", "12,000 small folders", [](const std::string& R) { GenerateSmallFolders(R, 12000); }, false},
    {"files", "100,000 files", [](const std::string& R) { Generate(R, 100000); }, true},
    {"flat", "one folder of 200,000 files", [](const std::string& R) { GenerateFlat(R, 200000); }, false},
    {"chain", "a chain 2,000 deep", [](const std::string& R) { GenerateChain(R, 2000); }, false},
};

struct TConfig {
  const char* Label;
  std::vector<std::string> Argv;
  std::vector<TUsage> Runs;
};

TUsage MedianOf(const std::vector<TUsage>& Runs)
{
  std::vector<double> w, u, s, d;
  for (const TUsage& r : Runs) {
    w.push_back(r.Wall);
    u.push_back(r.User);
    s.push_back(r.System);
    d.push_back(r.DeviceMB);
  }
  return TUsage{Median(w), Median(u), Median(s), Median(d)};
}

bool SameFiles(const std::string& A, const std::string& B)
{
  FILE* a = std::fopen(A.c_str(), "rb");
  FILE* b = std::fopen(B.c_str(), "rb");
  bool same = a && b;
  while (same) {
    const int ca = std::fgetc(a), cb = std::fgetc(b);
    same = ca == cb;
    if (ca == EOF) break;
  }
  if (a) std::fclose(a);
  if (b) std::fclose(b);
  return same;
}

// Runs the configurations in turn, Runs times; Cold drops the caches before each run.
bool Measure(std::vector<TConfig>& Configs, int Runs, bool Cold)
{
  for (int i = 0; i < Runs; ++i) {
    for (TConfig& c : Configs) {
      if (Cold && !DropCaches()) return false;
      TUsage u;
      TimeChild(c.Argv, "/dev/null", nullptr, &u);
      c.Runs.push_back(u);
    }
  }
  return true;
}

void Report(const char* What, const std::vector<TConfig>& Configs, int Runs, bool Cold)
{
  std::printf("  %s, %s cache, median of %d runs taken in turn (load %s)\n", What, Cold ? "cold" : "warm", Runs,
              LoadText().c_str());
  std::map<std::string, double> wall;
  for (const TConfig& c : Configs) {
    const TUsage m = MedianOf(c.Runs);
    wall[c.Label] = m.Wall;
    // Waiting: the part of the wall-clock time not spent on a processor (for one thread).
    // A warm run that reads from the device had its cache emptied by other work on the machine.
    std::printf("    %-18s %7.3f s  user %6.3f s  system %6.3f s  off-processor %6.3f s  device %6.1f MB\n", c.Label,
                m.Wall, m.User, m.System, std::max(0.0, m.Wall - m.User - m.System), m.DeviceMB);
  }
  const double def = wall["default"];
  std::printf("    speed of the default / --jobs 1:          %5.2f   (goal >= 0.90)\n", wall["--jobs 1"] / def);
  std::printf("    speed of the default / limit, 1 thread:   %5.2f\n", wall["limit, 1 thread"] / def);
  std::printf("    speed of the default / limit, 32 threads: %5.2f%s\n", wall["limit, 32 threads"] / def,
              Cold ? "   (goal >= 0.80)" : "");
  std::fflush(stdout);
}

int Usage()
{
  std::fprintf(stderr,
               "usage: bench_walk --scanner PATH [--work DIR] [--runs R] [--cold-runs C] [--trees a,b,...]\n"
               "       bench_walk limit DIR THREADS [all]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  if ((args.size() == 3 || (args.size() == 4 && args[3] == "all")) && args[0] == "limit") {
    TBaseline b;
    const int threads = std::atoi(args[2].c_str());
    if (threads <= 1) BaselineWalk(args[1], args.size() == 4, b);
    else ParallelLimitWalk(args[1], args.size() == 4, threads, b);
    std::printf("%ld files, %ld matched, %lu\n", b.Files, b.Matched, b.Checksum);
    return 0;
  }
  std::string scanner, work, only;
  int runs = 5, coldRuns = 2;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == "--scanner" && hasValue) scanner = args[++i];
    else if (args[i] == "--work" && hasValue) work = args[++i];
    else if (args[i] == "--runs" && hasValue) runs = std::max(1, std::atoi(args[++i].c_str()));
    else if (args[i] == "--cold-runs" && hasValue) coldRuns = std::max(0, std::atoi(args[++i].c_str()));
    else if (args[i] == "--trees" && hasValue) only = "," + args[++i] + ",";
    else return Usage();
  }
  if (scanner.empty()) return Usage();
  if (::access(scanner.c_str(), X_OK) != 0) Die("scanner " + scanner);
  const bool temporary = work.empty();
  if (temporary) {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_walk.XXXXXX";
    if (!::mkdtemp(templ.data())) Die("mkdtemp");
    work = templ;
  }
  MakeDir(work);
  std::printf("machine: %ld processors online, load average %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
              LoadText().c_str());

  for (const TTree& t : Trees) {
    if (!only.empty() && only.find("," + std::string(t.Name) + ",") == std::string::npos) continue;
    const std::string root = work + "/" + t.Name;
    struct stat st;
    if (::stat(root.c_str(), &st) != 0) {
      std::printf("generating %s in %s ...\n", t.Text, root.c_str());
      std::fflush(stdout);
      t.Make(root);
    }
    std::printf("== %s\n", t.Text);
    for (const bool star : {false, true}) {
      if (star && !t.Star) continue;
      auto filtered = [&](std::vector<std::string> A) {
        if (star) A.insert(A.begin() + 1, {"--filter", "*"});
        return A;
      };
      auto limit = [&](const char* Threads) {
        std::vector<std::string> a{SelfPath(), "limit", root, Threads};
        if (star) a.push_back("all");
        return a;
      };
      // The default walk writes exactly what the walk on one thread writes.
      const std::string one = work + "/one.txt", def = work + "/default.txt";
      TimeChild(filtered({scanner, "--jobs", "1", root}), one.c_str());
      TimeChild(filtered({scanner, root}), def.c_str());
      if (!SameFiles(one, def)) {
        std::fprintf(stderr, "bench_walk: the default walk and --jobs 1 wrote different output on %s\n", t.Text);
        return 1;
      }
      const char* what = star ? "filter \"*\"" : "default filter";
      for (const bool cold : {false, true}) {
        if (cold && coldRuns == 0) continue;
        std::vector<TConfig> configs{{"default", filtered({scanner, root}), {}},
                                     {"--jobs 1", filtered({scanner, "--jobs", "1", root}), {}},
                                     {"limit, 1 thread", limit("1"), {}},
                                     {"limit, 32 threads", limit("32"), {}}};
        if (!Measure(configs, cold ? coldRuns : runs, cold)) {
          std::printf("  cold cache: skipped (the page cache cannot be dropped: needs the superuser)\n");
          continue;
        }
        Report(what, configs, cold ? coldRuns : runs, cold);
      }
    }
  }
  if (temporary) RemoveTree(work);
  return 0;
}
