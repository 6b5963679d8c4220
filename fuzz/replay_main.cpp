// Replays inputs through a fuzz target's entry function, without libFuzzer:
//   fuzz_replay_NAME FILE_OR_FOLDER...
// A folder stands for every file in it. A crash or a failed property check
// (abort) fails the run.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, size_t Size);

namespace {

int Replay(const std::filesystem::path& File)
{
  std::ifstream In(File, std::ios::binary);
  if (!In) {
    std::fprintf(stderr, "cannot read %s\n", File.c_str());
    return 1;
  }
  const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
  // A copy of its own, so that reads past the end are seen by the sanitizers too.
  std::vector<std::uint8_t> Data(Bytes.begin(), Bytes.end());
  LLVMFuzzerTestOneInput(Data.data(), Data.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  int Failures = 0;
  long Count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path Arg(argv[i]);
    std::error_code Ec;
    if (std::filesystem::is_directory(Arg, Ec)) {
      for (const auto& Entry : std::filesystem::directory_iterator(Arg)) {
        if (!Entry.is_regular_file()) continue;
        Failures += Replay(Entry.path());
        ++Count;
      }
    } else if (std::filesystem::exists(Arg, Ec)) {
      Failures += Replay(Arg);
      ++Count;
    }
  }
  std::printf("%ld inputs replayed\n", Count);
  return Failures == 0 ? 0 : 1;
}
