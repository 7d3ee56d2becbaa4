// Reads one GiB (or the size given in MiB as the first argument) of archive values from a warm
// file through GtuStdioFile and GtmArchive, and compares with a plain read of the same bytes.
// Target: bulk float arrays within 1.5 times the plain read.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gtl;
using Clock = std::chrono::steady_clock;

namespace {

// 65536 floats take 262144 bytes, so one record with its 4-byte count is 262148 bytes; the writer
// and the reader both divide by that size.
constexpr uint32_t kFloatsPerArray = 1 << 16;
// The string takes 10 of the 34 bytes: a 4-byte length and six characters. This sum must match
// what WriteMixed stores, because ReadMixed works out its number of groups from it.
constexpr uint32_t kMixedGroupBytes = 4 + 8 + 4 + 8 + 4 + 6;  // u32, i64, float, double, string "vertex"

std::string TempPath(const char* name) {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset, and the process id keeps runs going on at the same time from
  // sharing a file.
  return std::string(tmp && *tmp ? tmp : "/tmp") + "/archive-bench-" + std::to_string(::getpid()) + "-" + name;
}

void WriteMixed(const std::string& path, uint64_t bytes) {
  GtuStdioFile file(path.c_str(), "wb");
  GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                GTM_ARCHIVE_DEFAULT_BUFFER, false);
  const std::string text = "vertex";
  // Only whole groups are written: 1 GiB gives 31580641 groups and leaves out the last 30 bytes.
  for (uint64_t i = 0; i < bytes / kMixedGroupBytes; ++i)
    ar << static_cast<uint32_t>(i) << static_cast<int64_t>(i) << static_cast<float>(i) << static_cast<double>(i)
       << text;
  ar.Close();
}

void WriteArrays(const std::string& path, uint64_t bytes) {
  GtuStdioFile file(path.c_str(), "wb");
  GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                GTM_ARCHIVE_DEFAULT_BUFFER, false);
  std::vector<float> floats(kFloatsPerArray, 1.5f);
  // The division rounds down, so 1 GiB holds 4095 records, not 4096: the counts push the last one
  // past the limit.
  for (uint64_t i = 0; i < bytes / (4 + sizeof(float) * kFloatsPerArray); ++i) {
    ar << kFloatsPerArray;
    ar.Write(floats.data(), floats.size() * sizeof(float));
  }
  ar.Close();
}

double PlainRead(const std::string& path, uint64_t& total) {
  std::vector<char> buffer(1 << 20);
  const auto start = Clock::now();
  FILE* f = std::fopen(path.c_str(), "rb");
  total = 0;
  // A read of zero bytes ends the loop. The total is the real file size, which Report then uses
  // for each row on the same file.
  for (size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) total += n;
  std::fclose(f);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ReadMixed(const std::string& path, uint64_t& checksum) {
  const auto start = Clock::now();
  GtuStdioFile file(path.c_str(), "rb");
  GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                GTM_ARCHIVE_DEFAULT_BUFFER, false);
  const uint64_t groups = file.OnGetLength() / kMixedGroupBytes;
  std::string text;
  for (uint64_t i = 0; i < groups; ++i) {
    uint32_t u = 0;
    int64_t l = 0;
    float f = 0;
    double d = 0;
    ar >> u >> l >> f >> d >> text;
    // Puts every value read into a sum that main prints, so the reads have a visible result. Group
    // 3 adds 3 + 3 + 6 + 6 = 18.
    checksum += u + static_cast<uint64_t>(l) + static_cast<uint64_t>(f + d) + text.size();
  }
  ar.Close();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double ReadArrays(const std::string& path, bool perValue, uint64_t& checksum) {
  const auto start = Clock::now();
  GtuStdioFile file(path.c_str(), "rb");
  GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                GTM_ARCHIVE_DEFAULT_BUFFER, false);
  const uint64_t arrays = file.OnGetLength() / (4 + sizeof(float) * kFloatsPerArray);
  std::vector<float> floats;
  for (uint64_t i = 0; i < arrays; ++i) {
    // Takes the count stored ahead of each array, which leaves the archive at the first float.
    const uint32_t count = ar.ReadCheckedCount(sizeof(float));
    floats.resize(count);
    if (perValue) {
      for (float& f : floats) ar >> f;
    } else if (ar.Read(floats.data(), count * sizeof(float)) != count * sizeof(float)) {
      std::fprintf(stderr, "short read\n");
      std::exit(1);
    }
    // One element stands for the whole array: 1.5 is cut to 1, so each array adds 1 to the
    // checksum.
    checksum += static_cast<uint64_t>(floats[count / 2]);
  }
  ar.Close();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// MB here means 10^6 bytes, although the size argument is in MiB. A ratio above 1 is slower than
// the plain read: 0.5 s against 0.25 s prints 2.00.
void Report(const char* name, uint64_t bytes, double seconds, double plainSeconds) {
  std::printf("%-28s %9.1f MB/s   %.2f x plain read\n", name, static_cast<double>(bytes) / 1e6 / seconds,
              seconds / plainSeconds);
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t mebibytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
  const uint64_t bytes = mebibytes << 20;
  const std::string mixedPath = TempPath("mixed");
  const std::string arrayPath = TempPath("arrays");
  WriteMixed(mixedPath, bytes);
  WriteArrays(arrayPath, bytes);
  uint64_t total = 0;
  uint64_t checksum = 0;
  PlainRead(mixedPath, total);  // warm the page cache
  PlainRead(arrayPath, total);

  const double plainMixed = PlainRead(mixedPath, total);
  Report("plain read (mixed file)", total, plainMixed, plainMixed);
  Report("mixed values", total, ReadMixed(mixedPath, checksum), plainMixed);
  // Sets the total anew, since the two files differ slightly in size, and gives the baseline for
  // both array rows.
  const double plainArrays = PlainRead(arrayPath, total);
  Report("plain read (array file)", total, plainArrays, plainArrays);
  const double bulk = ReadArrays(arrayPath, false, checksum);
  Report("bulk float arrays", total, bulk, plainArrays);
  Report("float arrays value by value", total, ReadArrays(arrayPath, true, checksum), plainArrays);
  // A missed target changes only the printed word; the exit code stays 0.
  std::printf("bulk target (<= 1.5 x plain): %s   (checksum %llu)\n", bulk <= 1.5 * plainArrays ? "met" : "MISSED",
              static_cast<unsigned long long>(checksum));
  std::remove(mixedPath.c_str());
  std::remove(arrayPath.c_str());
  return 0;
}
