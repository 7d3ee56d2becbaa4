// A mesh file of about n triangles written through the kernel's mesh writer, for the benchmarks:
// grid sections of 105 x 105 vertices with their edges, one section per grid, a version-1 header;
// and the timing of work in a child process.
#pragma once

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepmultisection.h"
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <utility>

namespace benchmesh {

using namespace gtl;

constexpr int kGrid = 105;  // vertices per side: 21632 triangles and 32656 edges per section

class BenchMesh : public GtmEpMultiSection {
public:
  bool OnPrepareNewSections(int64_t, int64_t) override { return true; }
  bool IsValid() override { return true; }
};

inline void FillGrid(GtmEpSection& s, int64_t iSection, float z) {
  const auto v = [](int i, int j) { return static_cast<uint32_t>(j * kGrid + i); };
  s.m_vertices.resize(kGrid * kGrid);
  s.m_floatCoords.resize(3 * s.m_vertices.size());
  for (int j = 0; j < kGrid; ++j)
    for (int i = 0; i < kGrid; ++i) {
      const size_t k = v(i, j);
      s.m_floatCoords[3 * k] = static_cast<float>(i);
      s.m_floatCoords[3 * k + 1] = static_cast<float>(j);
      s.m_floatCoords[3 * k + 2] = z;
      s.m_vertices[k].iIncidentEdge = iSection * 32768;
    }
  // Per cell: edges right, up and diagonal of its lower-left corner, two triangles.
  for (int j = 0; j + 1 < kGrid; ++j)
    for (int i = 0; i + 1 < kGrid; ++i) {
      const auto e = static_cast<int16_t>(s.m_edges.size());
      for (auto [a, b] :
           {std::pair{v(i, j), v(i + 1, j)}, std::pair{v(i, j), v(i, j + 1)}, std::pair{v(i + 1, j), v(i, j + 1)}}) {
        s.m_edges.emplace_back();
        s.m_edges.back().iFirstTriangle = static_cast<int16_t>(s.m_triangles.size());
        s.m_edges.back().iSecondTriangle = GTM_EP_REF_NONE;
        s.m_edgeSlots.insert(s.m_edgeSlots.end(), {a | 0x10000u, b});
      }
      for (int t = 0; t < 2; ++t) {
        GtmEpTriangleRecord r;
        r.aEdges = {e, static_cast<int16_t>(e + 1), static_cast<int16_t>(e + 2)};
        s.m_triangles.push_back(r);
      }
      s.m_triangleSlots.insert(s.m_triangleSlots.end(), {v(i, j) | 0x10000u, v(i + 1, j), v(i, j + 1)});
      s.m_triangleSlots.insert(s.m_triangleSlots.end(), {v(i + 1, j + 1) | 0x10000u, v(i, j + 1), v(i + 1, j)});
    }
  s.RecountLivePrimitives(iSection);
  s.RecomputeBoundingBox();
}

// Writes the mesh file; its size in bytes.
inline uint64_t WriteMesh(const std::string& path, int64_t nTriangles) {
  const int64_t nPerSection = 2 * (kGrid - 1) * (kGrid - 1);
  const int64_t nSections = (nTriangles + nPerSection - 1) / nPerSection;
  uint32_t nRootBits = 0;
  while ((int64_t{1} << nRootBits) < nSections) ++nRootBits;
  BenchMesh mesh;
  mesh.Initialize(nRootBits, true);
  for (int64_t i = 0; i < nSections; ++i) FillGrid(*mesh.GetSection(i), i, static_cast<float>(i));
  mesh.m_bFixed = true;
  GtuStdioFile file(path.c_str(), "wb");
  GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                GTM_ARCHIVE_DEFAULT_BUFFER, false);
  ar << uint32_t{1};
  mesh.Write(ar, true);
  ar.Close();
  file.Close();
  std::printf("mesh: %lld triangles in %lld sections\n",
              static_cast<long long>(mesh.GetTriangleCount(mesh.GetRootRange())), static_cast<long long>(nSections));
  FILE* f = std::fopen(path.c_str(), "rb");
  std::fseek(f, 0, SEEK_END);
  const auto n = static_cast<uint64_t>(std::ftell(f));
  std::fclose(f);
  return n;
}

// Runs the work in a child; its time in seconds and its peak resident memory in bytes (and, when
// asked, the processor time of its threads, user and system, in seconds).
template <class Work>
std::pair<double, uint64_t> InChild(Work work, double* cpuSeconds = nullptr) {
  const pid_t pid = fork();
  if (pid == 0) {
    work();
    std::_Exit(0);
  }
  int status = 0;
  rusage usage{};
  const auto start = std::chrono::steady_clock::now();
  wait4(pid, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::printf("child failed\n");
  const auto timeOf = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  if (cpuSeconds != nullptr) *cpuSeconds = timeOf(usage.ru_utime) + timeOf(usage.ru_stime);
  return {seconds, static_cast<uint64_t>(usage.ru_maxrss) * 1024};
}

}  // namespace benchmesh
