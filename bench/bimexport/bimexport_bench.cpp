// Converts a generated plant of mixed element kinds (pipes, fittings, valves, ducts, steel) to
// IFC, once with swept solids and once with faceted B-reps for every pipe and duct kind that
// can take them, each in a child process of its own. Prints elements per second, output MB per
// second, the processor time and the peak resident memory of each run.
//
//   bimexport_bench [elements [swept|faceted]]     (default 100000, both)
//
// Each run is printed beside its floor, the same work as the timed part without the conversion:
// writing the bytes of the IFC file it made to a file of the same name, in 1 MiB writes, measured
// in the same child. The floor reads the made file 1 MiB at a time (the reading untimed), so that
// its memory stays small however large the file. Reading the XML is not timed on either side. Targets: at least 60,000
// elements per second with swept shapes; at least 30,000 elements per second and peak memory under 1 GB with faceted
// shapes; each run within 3 times its floor, with a peak under 0.6 KB per element (the conversion's own: the highest
// resident size less the size before it, which holds the read model). Ends with one line per figure:
// "<figure>: <value> (target <= <t>)".

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "bimexport/ifcbuilder.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxuprojectfile.h"

namespace {

// One element of each kind whose shape kind the facet settings choose (the kinds that are
// faceted under every setting - reducer, valve, duct elbow, hopper and S-curve - would make a
// swept run measure faceted shapes), at the position, in the primitive XML format.
const char* const kElementTemplates[] = {
    R"(<cylinder id="%d" name="P-%d" refPoint="%g %g 0" axis="1000 0 0" radius="50"/>)",
    R"(<flange id="%d" name="FL-%d" refPoint="%g %g 0" axis="20 0 0" radius="90" width="20"/>)",
    R"(<elbow id="%d" name="EL-%d" refPoint="%g %g 0" axis1="150 0 0" axis2="0 150 0" radius="50" majorRadius="150"/>)",
    R"(<tee id="%d" name="TE-%d" refPoint="%g %g 0" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="50" radius3="30"/>)",
    R"(<box id="%d" name="BX-%d" refPoint="%g %g 0" axis1="100 0 0" axis2="0 100 0" axis3="0 0 100"/>)",
    R"(<ductStraight id="%d" name="D-%d" refPoint="%g %g 0" axis="0 1000 0" vecW="200 0 0" vecH="0 0 150" rectangular="true"/>)",
    R"(<ductConnection id="%d" name="DC-%d" refPoint="%g %g 0" axis1="300 0 0" axis2="0 300 0" axis3="0 0 300" rectangular="true"/>)",
};
constexpr int kPipingKinds = sizeof kElementTemplates / sizeof kElementTemplates[0];
const char* const kSteelTemplates[] = {
    R"(<steelHSection id="%d" name="H-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="4000" b="200" h="400" t1="8" t2="13">)"
    R"(<loop uv="-100 -200 100 -200 100 -187 4 -187 4 187 100 187 100 200 -100 200 -100 187 -4 187 -4 -187 -100 -187"/></steelHSection>)",
    R"(<steelAngle id="%d" name="L-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 0 1" length="1500" a="65" b="65" t1="6" t2="6">)"
    R"(<loop uv="0 0 65 0 65 6 6 6 6 65 0 65"/></steelAngle>)",
    R"(<steelFlat id="%d" name="FB-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6">)"
    R"(<loop uv="0 0 50 0 50 6 0 6"/></steelFlat>)",
};
constexpr int kSteelKinds = sizeof kSteelTemplates / sizeof kSteelTemplates[0];
constexpr int kGroupSize = 50;

// A plant of about `elements` elements: every sixth a steel member, the rest piping and duct
// kinds in turn, 50 to a group, spread over a grid so that few points repeat.
std::string GeneratePlant(int elements) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n";
  const int steel = elements / 6;
  const int piping = elements - steel;
  char line[1024];
  auto appendElements = [&](int count, int firstId, bool steelKinds) {
    for (int i = 0; i < count; ++i) {
      if (i % kGroupSize == 0) {
        if (i) xml += "</group>\n";
        std::snprintf(line, sizeof line, "<group number=\"%d\" name=\"G-%d\">\n", firstId + i, firstId + i);
        xml += line;
      }
      const int id = firstId + i;
      const double x = (i % 300) * 2500.0, y = (i / 300) * 2500.0;
      const char* pattern = steelKinds ? kSteelTemplates[i % kSteelKinds] : kElementTemplates[i % kPipingKinds];
      std::snprintf(line, sizeof line, pattern, id, id, x, y);
      xml += line;
      xml += '\n';
    }
    if (count) xml += "</group>\n";
  };
  xml += "<model kind=\"3\" defaultTargetCad=\"0\">\n";
  appendElements(piping, 1, false);
  xml += "</model>\n<model kind=\"2\" defaultTargetCad=\"0\">\n";
  appendElements(steel, 1000000, true);
  xml += "</model>\n</primitiveFile>\n";
  return xml;
}

// Processor time of this process (user and system), which a busy machine disturbs less than the
// elapsed time.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The resident size of this process now, in KiB.
double ResidentKiB() {
  unsigned long long size = 0, resident = 0;
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return 0;
  if (std::fscanf(file, "%llu %llu", &size, &resident) != 2) resident = 0;
  std::fclose(file);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The floor of a conversion: writing the bytes of the file it made (at `made`) to `output`, in
// 1 MiB writes; each part is read from `made` before the clock runs for its write. Negative when
// a file cannot be read or written.
double FloorSeconds(const std::filesystem::path& made, const std::filesystem::path& output) {
  FILE* in = std::fopen(made.c_str(), "rb");
  FILE* out = in ? std::fopen(output.c_str(), "wb") : nullptr;
  std::vector<char> part(std::size_t{1} << 20);
  std::chrono::steady_clock::duration spent{};
  bool failed = out == nullptr;
  while (!failed) {
    const std::size_t n = std::fread(part.data(), 1, part.size(), in);
    if (n == 0) break;
    const auto start = std::chrono::steady_clock::now();
    failed = std::fwrite(part.data(), 1, n, out) != n;
    spent += std::chrono::steady_clock::now() - start;
  }
  failed = failed || std::ferror(in);
  if (out != nullptr) {
    const auto start = std::chrono::steady_clock::now();
    failed = std::fclose(out) != 0 || failed;
    spent += std::chrono::steady_clock::now() - start;
  }
  if (in != nullptr) std::fclose(in);
  std::filesystem::remove(output);
  return failed ? -1 : std::chrono::duration<double>(spent).count();
}

// What a child reports to the parent: the conversion's and its floor's seconds.
struct RunTimes {
  double seconds = -1;
  double floor = -1;
  double growthKiB = -1;  // the conversion's own peak: the highest resident size less the size before it
  double peakKiB = -1;    // the highest resident size up to the end of the conversion (not its floor)
};
RunTimes* g_pTimes = nullptr;

// Runs one conversion in this (child) process and prints its line; returns the exit code.
int ConvertOnce(const std::string& xml, int elements, bool faceted, const std::filesystem::path& output) {
  setenv("CVN_IFC_PRIORITIZE_FACET_PIPE", faceted ? "1" : "0", 1);
  setenv("CVN_IFC_PRIORITIZE_FACET_DUCT", faceted ? "1" : "0", 1);
  vxbase::VxmFiles files;
  vxbase::VxuProjectFile::ReadPrimitiveXmlText(xml, "generated.xml", files);

  const double residentBefore = ResidentKiB();
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = CpuSeconds();
  int32_t result = 0;
  {
    IfcBuilder builder(&files);
    builder.Initialize();
    result = builder.Write(output.string(), CVIfcArgumentParameter(), 0);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = CpuSeconds() - cpuStart;
  // The conversion's peak, taken before the floor runs.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  g_pTimes->growthKiB = static_cast<double>(usage.ru_maxrss) - residentBefore;  // ru_maxrss is in KiB
  g_pTimes->peakKiB = static_cast<double>(usage.ru_maxrss);
  std::error_code error;
  const double megabytes = static_cast<double>(std::filesystem::file_size(output, error)) / 1e6;
  std::filesystem::path made = output;
  made += ".made";
  std::filesystem::rename(output, made, error);
  const double floor = error ? -1 : FloorSeconds(made, output);
  std::filesystem::remove(made, error);
  if (floor < 0) {
    std::fprintf(stderr, "bimexport_bench: the floor could not copy %s\n", made.c_str());
    return 1;
  }
  g_pTimes->seconds = seconds;
  g_pTimes->floor = floor;
  std::printf(
      "%-7s %8d elements  %7.2f s  %9.0f elements/s (target %s)  cpu %5.2f s  %8.1f MB  %7.1f MB/s  floor %5.2f s = "
      "%9.0f elements/s",
      faceted ? "faceted" : "swept", elements, seconds, elements / seconds, faceted ? ">= 30000" : ">= 60000", cpu,
      megabytes, megabytes / seconds, floor, elements / floor);
  std::fflush(stdout);
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (elements <= 0) {
    std::fprintf(stderr, "usage: bimexport_bench [elements [swept|faceted]]\n");
    return 64;
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::filesystem::path folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
  setenv("XDG_CONFIG_HOME", (folder / "bimexport-bench-no-config").c_str(), 1);  // no user configuration
  for (const char* name :
       {"CVN_IFC_DEBUG_LEVEL", "CVN_IFC_OUTPUT_LOG", "CVN_IFC_TARGET_CAD", "CVN_IFC_CONVERT_BEBRIDGE"}) {
    unsetenv(name);
  }
  const std::string only = argc > 2 ? argv[2] : "";
  const std::string xml = GeneratePlant(elements);

  void* shared = mmap(nullptr, sizeof(RunTimes), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return 1;
  g_pTimes = new (shared) RunTimes;
  std::vector<std::string> figures;
  char figure[160];
  int failures = 0;
  for (bool faceted : {false, true}) {
    if (!only.empty() && only != (faceted ? "faceted" : "swept")) continue;
    std::fflush(stdout);  // the child must not write the parent's buffered text again
    const std::filesystem::path output = folder / ("bimexport-bench-" + std::to_string(getpid()) + ".ifc");
    const pid_t child = fork();
    if (child == 0) _exit(ConvertOnce(xml, elements, faceted, output));
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::printf("  FAILED\n");
      ++failures;
      continue;
    }
    // The conversion's peak (the floor's part buffer comes after it).
    std::printf("  peak %7.1f MB%s\n", g_pTimes->peakKiB / 1024.0, faceted ? " (target < 1000 MB)" : "");
    const char* kind = faceted ? "faceted" : "swept";
    std::snprintf(figure, sizeof figure, "bimexport %s %d elements / floor: %.2f (target <= 3)", kind, elements,
                  g_pTimes->seconds / g_pTimes->floor);
    figures.emplace_back(figure);
    std::snprintf(figure, sizeof figure, "bimexport %s %d elements peak KB per element: %.2f (target <= 0.6)", kind,
                  elements, g_pTimes->growthKiB * 1024.0 / 1000.0 / elements);
    figures.emplace_back(figure);
  }
  for (const std::string& line : figures) std::printf("%s\n", line.c_str());
  return failures ? 1 : 0;
}
