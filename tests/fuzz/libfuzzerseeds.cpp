// The libFuzzer build's start-up: a target that makes seeds of its own (a stream its own writer
// lays down) gets them written into the folder that VARNOX_FUZZ_SEED_OUT names, before libFuzzer
// reads its corpus from that folder.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

extern "C" __attribute__((weak)) void VarnoxFuzzBuiltInSeeds(std::vector<std::string>* seeds);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* acFolder = std::getenv("VARNOX_FUZZ_SEED_OUT");
  if (VarnoxFuzzBuiltInSeeds == nullptr || acFolder == nullptr || *acFolder == '\0') return 0;
  std::vector<std::string> seeds;
  VarnoxFuzzBuiltInSeeds(&seeds);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const std::string path = std::string(acFolder) + "/built-in-" + std::to_string(i);
    std::ofstream out(path, std::ios::binary);
    out << seeds[i];
    if (!out) {
      std::fprintf(stderr, "cannot write the seed %s\n", path.c_str());
      std::exit(2);
    }
  }
  return 0;
}
