// xmlreader_bench [elements]: generates a primitive XML file of mixed kinds (100,000 elements by
// default) in $TMPDIR, then times VxuProjectFile::ReadPrimitiveXmlFile against pugixml's bare parse
// (load_file) of the same file, best of five runs each, and measures the reader's peak heap use
// (every operator new and every pugixml allocation counted). Ends with both ratios as
// "<figure>: <ratio> (target <= <t>)"; exits 1 when the time ratio is above 2 or the peak memory
// above 4 times the file size. The reader frees each
// part of the parsed document once it is read, so its memory is reused while it runs and it may
// well finish before the bare parse, which touches the whole document's memory afresh.
// KEEP=1 keeps the generated file.

#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxuprojectfile.h"

#include <pugixml.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

namespace {

// ---- Heap accounting: a size header in front of every block --------------------------------
size_t g_current = 0;
size_t g_peak = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void* CountedAllocate(size_t size) {
  auto* block = static_cast<char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  *reinterpret_cast<size_t*>(block) = size;
  g_current += size;
  g_peak = std::max(g_peak, g_current);
  return block + kHeader;
}

void CountedFree(void* p) {
  if (p == nullptr) return;
  char* block = static_cast<char*>(p) - kHeader;
  g_current -= *reinterpret_cast<size_t*>(block);
  std::free(block);
}

}  // namespace

void* operator new(size_t size) {
  if (void* p = CountedAllocate(size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }

namespace {

// One line per element, kinds in turn, numbers with the digits real models carry.
void WriteElement(std::FILE* out, int id) {
  const double x = id * 137.25, y = (id % 97) * 41.5, z = 1500.0 + (id % 13) * 12.125;
  switch (id % 8) {
    case 0:
      std::fprintf(out,
                   "<cylinder id=\"%d\" name=\"P-%d\" refPoint=\"%.3f %.3f %.3f\" axis=\"%.3f 0 0\" radius=\"57.15\" "
                   "connection1=\"%d\" connection2=\"%d\"/>\n",
                   id, id, x, y, z, 1200.5 + id % 300, id - 1, id + 1);
      break;
    case 1:
      std::fprintf(out,
                   "<flange id=\"%d\" name=\"FL-%d\" refPoint=\"%.3f %.3f %.3f\" axis=\"20 0 0\" radius=\"105\" "
                   "width=\"20\" connection1=\"%d\" connection2=\"%d\"/>\n",
                   id, id, x, y, z, id - 1, id + 1);
      break;
    case 2:
      std::fprintf(out,
                   "<elbow id=\"%d\" name=\"EL-%d\" refPoint=\"%.3f %.3f %.3f\" axis1=\"152.4 0 0\" axis2=\"0 152.4 "
                   "0\" radius=\"57.15\" majorRadius=\"152.4\" connection1=\"%d\" connection2=\"%d\"/>\n",
                   id, id, x, y, z, id - 1, id + 1);
      break;
    case 3:
      std::fprintf(out,
                   "<tee id=\"%d\" name=\"TE-%d\" refPoint=\"%.3f %.3f %.3f\" axis1=\"0 150 0\" axis3=\"150 0 0\" "
                   "axisRatio=\"1\" radius1=\"57.15\" radius3=\"30.25\" connection1=\"%d\" connection2=\"%d\" "
                   "connection3=\"%d\"/>\n",
                   id, id, x, y, z, id - 1, id + 1, id + 2);
      break;
    case 4:
      std::fprintf(
          out,
          "<reducer id=\"%d\" name=\"RD-%d\" refPoint=\"%.3f %.3f %.3f\" axis=\"0 120 0\" deviation=\"0 0 -1\" "
          "radius1=\"57.15\" radius2=\"44.45\" concentric=\"true\" connection1=\"%d\" connection2=\"%d\"/>\n",
          id, id, x, y, z, id - 1, id + 1);
      break;
    case 5:
      std::fprintf(
          out,
          "<ductStraight id=\"%d\" name=\"SA-%d\" refPoint=\"%.3f %.3f %.3f\" axis=\"%.3f 0 0\" vecW=\"0 200 0\" "
          "vecH=\"0 0 150\" thickness=\"0.8\" rectangular=\"true\" connection1=\"%d\" connection2=\"%d\"/>\n",
          id, id, x, y, z, 2500.25 + id % 100, id - 1, id + 1);
      break;
    case 6:
      std::fprintf(out,
                   "<ductElbow id=\"%d\" name=\"SE-%d\" refPoint=\"%.3f %.3f %.3f\" axis1=\"400 0 0\" axis2=\"0 400 "
                   "0\" vecW=\"0 200 0\" vecH=\"0 0 150\" thickness=\"0.8\" rectangular=\"true\" innerShape=\"0\" "
                   "outerShape=\"0\" connection1=\"%d\" connection2=\"%d\"/>\n",
                   id, id, x, y, z, id - 1, id + 1);
      break;
    default:
      std::fprintf(out,
                   "<steelHSection id=\"%d\" name=\"H-300x300 %d\" refPoint=\"%.3f %.3f %.3f\" dirU=\"1 0 0\" dirV=\"0 "
                   "1 0\" length=\"4000\" b=\"300\" h=\"300\" t1=\"10\" t2=\"15\">"
                   "<loop uv=\"-150 -150 150 -150 150 -135 5 -135 5 135 150 135 150 150 -150 150 -150 135 -5 135 -5 "
                   "-135 -150 -135\"/></steelHSection>\n",
                   id, id, x, y, z);
      break;
  }
}

std::string Generate(int elements) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/xmlreader_bench_" +
                           std::to_string(::getpid()) + ".xml";
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) {
    std::perror(path.c_str());
    std::exit(2);
  }
  std::fprintf(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n<model kind=\"3\" "
               "defaultTargetCad=\"0\">\n");
  for (int id = 1; id <= elements; ++id) {
    if (id % 50 == 1)
      std::fprintf(out, "<group number=\"%d\" name=\"系統 %d\" color=\"0.2 0.4 0.6\">\n", id / 50, id / 50);
    WriteElement(out, id);
    if (id % 50 == 0 || id == elements) std::fprintf(out, "</group>\n");
  }
  std::fprintf(out, "</model>\n</primitiveFile>\n");
  if (std::fclose(out) != 0) {
    std::perror(path.c_str());
    std::exit(2);
  }
  return path;
}

template <class F>
double BestSeconds(F&& run) {
  double best = 1e30;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    run();
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const int elements = argc > 1 ? std::atoi(argv[1]) : 100000;
  pugi::set_memory_management_functions(CountedAllocate, CountedFree);
  const std::string path = Generate(elements);
  const std::u16string path16 = vxbase::VarnoxBaseEnv::ConvertStringUTF8IntoUCS2(path);
  std::ifstream sizeProbe(path, std::ios::binary | std::ios::ate);
  const double fileSize = static_cast<double>(sizeProbe.tellg());

  // The bare parse reads the file as the reader does and parses it in place with the same options.
  size_t barePeak = 0;
  const double bare = BestSeconds([&] {
    const size_t before = g_current;
    g_peak = g_current;
    std::FILE* in = std::fopen(path.c_str(), "rb");
    const size_t size = static_cast<size_t>(fileSize);
    char* buffer = static_cast<char*>(CountedAllocate(size + 1));
    if (in == nullptr || buffer == nullptr || std::fread(buffer, 1, size, in) != size) std::exit(2);
    std::fclose(in);
    pugi::xml_document document;
    if (!document.load_buffer_inplace_own(buffer, size, pugi::parse_default, pugi::encoding_utf8)) std::exit(2);
    barePeak = std::max(barePeak, g_peak - before);
  });
  size_t readerPeak = 0;
  const double reader = BestSeconds([&] {
    const size_t before = g_current;
    g_peak = g_current;
    vxbase::VxmFiles files;
    vxbase::VxuProjectFile::ReadPrimitiveXmlFile(path16, files);
    readerPeak = std::max(readerPeak, g_peak - before);
  });
  if (std::getenv("KEEP") == nullptr) std::remove(path.c_str());

  const double timeRatio = reader / bare;
  const double memoryRatio = static_cast<double>(readerPeak) / fileSize;
  std::printf("file: %d elements, %.1f MB\n", elements, fileSize / 1e6);
  std::printf("pugixml bare parse: %.3f s; primitive XML reader: %.3f s\n", bare, reader);
  std::printf("pugixml bare parse peak heap / file size: %.2f\n", static_cast<double>(barePeak) / fileSize);
  std::printf("xml reader / bare parse, %d elements: %.2f (target <= 2)\n", elements, timeRatio);
  std::printf("xml reader peak heap / file size, %d elements: %.2f (target <= 4)\n", elements, memoryRatio);
  return timeRatio <= 2.0 && memoryRatio <= 4.0 ? 0 : 1;
}
