// Writes a mesh-file body of about 1 M triangles (grid sections of 105 x 105 vertices with their
// edges), then reads it through GtuStdioFile and GtmArchive in a child process and compares time
// and peak memory with a plain read of the same file. Targets: within 1.3 times the plain read's
// time, peak memory within 3 times the file size (the last two lines).
//   mesh_bench [triangles in millions, default 1]
#include "bench/mesh/benchmeshfile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace gtl;

namespace {

using benchmesh::BenchMesh;
using benchmesh::InChild;
using benchmesh::WriteMesh;

}  // namespace

int main(int argc, char** argv) {
  const double dMillions = argc > 1 ? std::atof(argv[1]) : 1.0;
  const char* tmp = std::getenv("TMPDIR");
  const std::string path =
      std::string(tmp && *tmp ? tmp : "/tmp") + "/mesh-bench-" + std::to_string(::getpid()) + ".tmsh_vx";
  const uint64_t nFileBytes = WriteMesh(path, static_cast<int64_t>(dMillions * 1e6));
  const auto plain = InChild([&] {
    std::vector<char> buffer(nFileBytes);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr || std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::_Exit(1);
    std::fclose(f);
  });
  const auto mesh = InChild([&] {
    GtuStdioFile file(path.c_str(), "rb");
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    uint32_t version = 0;
    ar >> version;
    BenchMesh m;
    m.Read(ar, true);
    ar.Close();
    if (m.GetTriangleCount(m.GetRootRange()) <= 0) std::_Exit(1);
  });
  std::remove(path.c_str());
  std::printf("file: %.1f MB\n", static_cast<double>(nFileBytes) / 1e6);
  std::printf("plain read: %.3f s, peak %.1f MB\n", plain.first, static_cast<double>(plain.second) / 1e6);
  std::printf("mesh read:  %.3f s, peak %.1f MB\n", mesh.first, static_cast<double>(mesh.second) / 1e6);
  // the figures, from this run and its floor
  std::printf("peak memory / file size: %.2f (target <= 3)\n",
              static_cast<double>(mesh.second) / static_cast<double>(nFileBytes));
  std::printf("mesh read / fread: %.2f (target <= 1.3)\n", mesh.first / plain.first);
  return 0;
}
