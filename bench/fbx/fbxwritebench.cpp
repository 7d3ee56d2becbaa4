// Writes a scene of 10 million triangles in 300 mesh nodes (or one node: a large array is
// compressed in parts side by side) with the binary writer and prints MB per second, seconds
// and peak memory, against two targets: peak memory under 2 times the scene's own arrays, and
// write time at most 0.35 times the time that zlib alone takes to compress and write the same
// arrays on one thread (the floor), on 8 cores (the writer compresses on the OpenMP threads:
// OMP_NUM_THREADS sets how many). The last two lines are the figures.
//   fbx_write_bench [triangles] [nodes] [output folder]
#include <fcntl.h>
#include <unistd.h>
#include <omp.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fbx/fbxsdk.h"
#include "tests/fixtures/fbxwavystrips.h"

using namespace fbxsdk;

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A field of /proc/self/status in MB ("VmRSS", "VmHWM").
double StatusMb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size() + 1) / 1024.0;
  }
  return 0.0;
}

// Starts a new peak of the resident set (VmHWM) from the current size.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

using varnox::testing::WavyNormal;
using varnox::testing::WavyPoint;

// Compresses `bytes` as the writer does and appends it to `fd`.
void CompressAndWrite(int fd, const void* bytes, size_t size) {
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(size)));
  uLongf length = static_cast<uLongf>(packed.size());
  compress2(packed.data(), &length, static_cast<const Bytef*>(bytes), static_cast<uLong>(size), Z_BEST_SPEED);
  if (write(fd, packed.data(), length) != static_cast<ssize_t>(length)) std::perror("write");
}

// zlib alone on the arrays the file holds (vertices, polygon vertex indices, normals).
double ZlibAloneSeconds(int triangles, int nodes, const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  double seconds = 0.0;
  for (int k = 0; k < nodes; ++k) {
    const int n = triangles / nodes + 2;
    std::vector<double> vertices, normals;
    std::vector<int> indices;
    for (int i = 0; i < n; ++i) {
      const FbxVector4 p = WavyPoint(k, i), q = WavyNormal(i);
      vertices.insert(vertices.end(), {p[0], p[1], p[2]});
      normals.insert(normals.end(), {q[0], q[1], q[2]});
    }
    for (int t = 0; t + 2 < n; ++t) indices.insert(indices.end(), {t, t + 1, -(t + 2) - 1});
    const auto start = Clock::now();
    CompressAndWrite(fd, vertices.data(), vertices.size() * sizeof(double));
    CompressAndWrite(fd, indices.data(), indices.size() * sizeof(int));
    CompressAndWrite(fd, normals.data(), normals.size() * sizeof(double));
    seconds += Seconds(start);
  }
  const auto start = Clock::now();
  fsync(fd);
  close(fd);
  seconds += Seconds(start);
  unlink(path.c_str());
  return seconds;
}

// The scene; returns the bytes of its own arrays.
double BuildScene(FbxScene* scene, int triangles, int nodes) {
  double bytes = 0.0;
  for (int k = 0; k < nodes; ++k) {
    const int n = triangles / nodes + 2;
    varnox::testing::AddWavyStripNode(scene, k, n);
    // control points and normals: 4 doubles each; polygons: 3 indices and a start each
    bytes += n * 2.0 * sizeof(FbxVector4) + (n - 2) * 4.0 * sizeof(int);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const int triangles = argc > 1 ? std::atoi(argv[1]) : 10000000;
  const int nodes = argc > 2 ? std::atoi(argv[2]) : 300;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = argc > 3 ? argv[3] : (tmp && *tmp ? tmp : "/tmp");
  const std::string path = folder + "/fbx_write_bench.fbx";

  const double zlibSeconds = ZlibAloneSeconds(triangles, nodes, folder + "/fbx_write_bench.zlib");

  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "Bench");
  const double arraysMb = BuildScene(scene, triangles, nodes) / 1048576.0;
  const double sceneRssMb = StatusMb("VmRSS");
  ResetPeak();
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  const auto start = Clock::now();
  bool ok = exporter->Initialize(path.c_str(), manager->GetIOPluginRegistry()->GetNativeWriterFormat()) &&
            exporter->SetFileExportVersion("FBX202000") && exporter->Export(scene);
  const double seconds = Seconds(start);
  const double peakMb = StatusMb("VmHWM");
  if (!ok) {
    std::printf("export failed: %s\n", exporter->GetStatus().GetErrorString());
    return 1;
  }
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  const double fileMb = static_cast<double>(file.tellg()) / 1048576.0;
  unlink(path.c_str());
  manager->Destroy();

  std::printf("scene: %d triangles in %d nodes, own arrays %.0f MB, resident %.0f MB\n", triangles, nodes, arraysMb,
              sceneRssMb);
  std::printf("binary FBX 7700: %.0f MB in %.2f s = %.1f MB/s (of scene arrays: %.1f MB/s)\n", fileMb, seconds,
              fileMb / seconds, arraysMb / seconds);
  std::printf("peak memory while writing: %.0f MB = %.2f x the scene's arrays (target < 2)\n", peakMb,
              peakMb / arraysMb);
  std::printf(
      "floor, zlib alone on one thread on the same arrays: %.2f s; writer on %d threads (%ld cores) / floor = %.2f "
      "(target <= 0.35 on 8 cores)\n",
      zlibSeconds, omp_get_max_threads(), sysconf(_SC_NPROCESSORS_ONLN), seconds / zlibSeconds);
  // the figures, from this run and its floor
  std::printf("peak memory / scene arrays: %.2f (target <= 2)\n", peakMb / arraysMb);
  std::printf("write time / single-thread zlib: %.2f (target <= 0.35)\n", seconds / zlibSeconds);
  return 0;
}
