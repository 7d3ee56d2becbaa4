// Builds a faceted B-rep of about 5 million instances (a triangulated grid: points, poly loops,
// face outer bounds, faces, closed shells of 1000 faces) and writes it as IFC4. Prints the peak
// memory per instance (target: at most 250 bytes) and the write speed (target: at least 100 MB/s),
// then the write's time against its floor: the same bytes (read back into memory first) written to
// a file of the same folder in 64 KiB writes. Ends with "<figure>: <ratio> (target <= 2)".
// usage: rose_bench [output directory (default $TMPDIR or /tmp)] [grid size (default 845)]
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/rose/rose.h"

namespace {

long PeakRssBytes() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss * 1024L;
}

// The floor of a save: the saved file's bytes, read into memory first, written to a new file
// beside it in 64 KiB writes and closed.
double RawWriteSeconds(const std::string& saved) {
  std::string bytes;
  {
    std::ifstream in(saved, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string copy = saved + ".raw";
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return -1;
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + at, std::min<size_t>(bytes.size() - at, 65536));
    if (n <= 0) break;
    at += static_cast<size_t>(n);
  }
  ::close(fd);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::remove(copy.c_str());
  return seconds;
}

long CurrentRssBytes() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * sysconf(_SC_PAGESIZE);
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = argc > 1 ? argv[1] : (tmp && *tmp ? tmp : "/tmp");
  const int n = argc > 2 ? std::atoi(argv[2]) : 845;
  if (n < 2) {
    std::fprintf(stderr, "rose_bench: grid size must be at least 2\n");
    return 64;
  }

  IfclibInitialize();
  const long rssBefore = CurrentRssBytes();
  auto start = std::chrono::steady_clock::now();
  auto* design = new RoseDesign("bench");
  design->InitializeHeader();
  std::vector<IfcCartesianPoint*> points;
  points.reserve(static_cast<size_t>(n) * n);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      auto* p = IfcCartesianPoint::NewInDesign(design);
      p->Coordinates()->Append(i * 10.0);
      p->Coordinates()->Append(j * 10.0);
      p->Coordinates()->Append(0.001 * ((i * 7 + j * 13) % 1000));
      points.push_back(p);
    }
  }
  IfcClosedShell* shell = nullptr;
  size_t facesInShell = 0;
  auto addTriangle = [&](IfcCartesianPoint* a, IfcCartesianPoint* b, IfcCartesianPoint* c) {
    auto* loop = IfcPolyLoop::NewInDesign(design);
    loop->Polygon()->Append(a);
    loop->Polygon()->Append(b);
    loop->Polygon()->Append(c);
    auto* bound = IfcFaceOuterBound::NewInDesign(design);
    bound->Bound(loop);
    bound->Orientation(true);
    auto* face = IfcFace::NewInDesign(design);
    face->Bounds()->AddUnique(bound);
    if (!shell || facesInShell == 1000) {
      shell = IfcClosedShell::NewInDesign(design);
      IfcFacetedBrep::NewInDesign(design)->Outer(shell);
      facesInShell = 0;
    }
    shell->CfsFaces()->AddUnique(face);
    ++facesInShell;
  };
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = 0; j + 1 < n; ++j) {
      IfcCartesianPoint* p00 = points[i * n + j];
      IfcCartesianPoint* p01 = points[i * n + j + 1];
      IfcCartesianPoint* p10 = points[(i + 1) * n + j];
      IfcCartesianPoint* p11 = points[(i + 1) * n + j + 1];
      addTriangle(p00, p10, p11);
      addTriangle(p00, p11, p01);
    }
  }
  std::vector<IfcCartesianPoint*>().swap(points);
  const double buildSeconds = Seconds(start);
  const size_t instances = design->InstanceCount();
  const long rssBuilt = CurrentRssBytes();
  const double bytesPerInstance = static_cast<double>(rssBuilt - rssBefore) / static_cast<double>(instances);

  RoseP21Writer::SetLineWidth(0);
  design->SetDirectory(dir.c_str());
  design->SetPath("rose_bench.ifc");
  start = std::chrono::steady_clock::now();
  bool saved = design->Save();
  const double writeSeconds = Seconds(start);
  const std::string file = design->GetSavePath();
  if (!saved) {
    std::fprintf(stderr, "rose_bench: save failed: %s\n", design->LastError().c_str());
    delete design;
    return 1;
  }
  std::error_code ec;
  const double megabytes = static_cast<double>(std::filesystem::file_size(file, ec)) / 1e6;
  double rawSeconds = RawWriteSeconds(file);  // the best of three: the floor is what the disk allows
  for (int i = 0; i < 2; ++i) rawSeconds = std::min(rawSeconds, RawWriteSeconds(file));
  std::filesystem::remove(file, ec);
  const double perInstancePeak = static_cast<double>(PeakRssBytes() - rssBefore) / static_cast<double>(instances);
  delete design;
  RoseShutdown();

  const double speed = megabytes / writeSeconds;
  std::printf("instances            %zu\n", instances);
  std::printf("build                %.2f s\n", buildSeconds);
  std::printf("memory per instance  %.1f bytes after building, %.1f bytes at peak (target <= 250) %s\n",
              bytesPerInstance, perInstancePeak, perInstancePeak <= 250 ? "ok" : "MISSED");
  std::printf("write                %.1f MB in %.2f s: %.1f MB/s (target >= 100) %s\n", megabytes, writeSeconds, speed,
              speed >= 100 ? "ok" : "MISSED");
  std::printf("raw 64 KiB writes   %.2f s\n", rawSeconds);
  std::printf("ifc writer save / raw 64 KiB writes of its bytes: %.2f (target <= 2)\n", writeSeconds / rawSeconds);
  return 0;
}
