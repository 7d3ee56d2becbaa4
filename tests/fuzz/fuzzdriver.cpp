// Stand-alone driver for a fuzz target: reads the seed files named on the command line, then
// feeds the target the seeds and N mutations of them (byte flips, cuts, deletions, chunks copied
// from one place or seed to another), all from one fixed seed, so that a failing input repeats.
//   <target> [--iterations=N] [--seed=S] [--write-failing=PATH] SEED...
// The target signals a fault by crashing or aborting (sanitizers report it).

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A target may make seeds of its own (a stream its own writer lays down); they come after the
// seed files.
extern "C" __attribute__((weak)) void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds);

namespace {

std::string Mutate(const std::vector<std::string>& seeds, std::mt19937_64& random) {
  auto pick = [&random](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(random() % n); };
  std::string text = seeds[pick(seeds.size())];
  for (int steps = 1 + static_cast<int>(pick(4)); steps > 0; --steps) {
    if (text.empty()) break;
    const size_t at = pick(text.size());
    switch (pick(5)) {
      case 0:  // flip one byte
        text[at] = static_cast<char>(random());
        break;
      case 1:  // cut the rest
        text.resize(at);
        break;
      case 2:  // delete a run
        text.erase(at, 1 + pick(64));
        break;
      case 3: {  // copy a chunk of this text elsewhere
        const std::string chunk = text.substr(pick(text.size()), 1 + pick(200));
        text.insert(pick(text.size() + 1), chunk);
        break;
      }
      default: {  // splice in a chunk of another seed
        const std::string& other = seeds[pick(seeds.size())];
        if (!other.empty()) text.insert(at, other.substr(pick(other.size()), 1 + pick(400)));
        break;
      }
    }
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  long iterations = 10000;
  unsigned long long seed = 20261215;
  std::string failingPath;
  std::vector<std::string> seeds;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--iterations=", 0) == 0) {
      iterations = std::atol(arg.c_str() + 13);
    } else if (arg.rfind("--seed=", 0) == 0) {
      seed = std::strtoull(arg.c_str() + 7, nullptr, 10);
    } else if (arg.rfind("--write-failing=", 0) == 0) {
      failingPath = arg.substr(16);
    } else {
      std::ifstream in(arg, std::ios::binary);
      if (!in) {
        std::fprintf(stderr, "cannot read seed %s\n", arg.c_str());
        return 2;
      }
      seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  if (VarnoxFuzzBuiltInSeeds) VarnoxFuzzBuiltInSeeds(&seeds);
  if (seeds.empty()) {
    std::fprintf(stderr, "no seed files given\n");
    return 2;
  }
  auto run = [&failingPath](const std::string& input) {
    if (!failingPath.empty()) {  // kept until the input passes, so a crash leaves it behind
      std::ofstream(failingPath, std::ios::binary) << input;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.data()), input.size());
  };
  for (const std::string& s : seeds) run(s);
  std::mt19937_64 random(seed);
  for (long i = 0; i < iterations; ++i) run(Mutate(seeds, random));
  if (!failingPath.empty()) std::remove(failingPath.c_str());
  std::printf("%ld inputs passed (seed %llu)\n", iterations + static_cast<long>(seeds.size()), seed);
  return 0;
}
