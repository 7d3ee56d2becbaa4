// Writes a folder with a mesh file of about 1 M triangles and its "polygon.txt", runs sceneexport
// on it (binary FBX) in a child process, and compares its time and peak memory with the least a
// converter must do: read the file plainly and zlib-write the arrays of the mesh node (control
// points as doubles, polygon vertex indexes and colour indexes as 32-bit integers) at the level
// the FBX writer uses. Target: at most the baseline's time (the last line).
//   sceneexport_mesh_bench [triangles in millions, default 1] [sceneexport program, default beside this one]
#include "bench/mesh/benchmeshfile.h"

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// The arrays' bytes deflated at level 1 into the file; false when it cannot be written.
bool DeflateInto(FILE* out, const void* data, size_t size) {
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(size)));
  uLongf packedSize = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &packedSize, static_cast<const Bytef*>(data), static_cast<uLong>(size), 1) != Z_OK)
    return false;
  return std::fwrite(packed.data(), 1, packedSize, out) == packedSize;
}

}  // namespace

int main(int argc, char** argv) {
  const double dMillions = argc > 1 ? std::atof(argv[1]) : 1.0;
  const std::string program =
      argc > 2 ? std::string(argv[2])
               : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sceneexport").string();
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/sceneexport-bench-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) return 1;
  const std::string mesh = folder + "/scan.tmsh_vx";
  const uint64_t nFileBytes = benchmesh::WriteMesh(mesh, static_cast<int64_t>(dMillions * 1e6));
  std::ofstream(folder + "/polygon.txt") << "FILE=scan.tmsh_vx\nCOLOR=200 200 200 255\nNAME=Scan\n";
  const std::string out = folder + ".fbx";
  const std::string log = folder + ".log";
  std::fflush(stdout);  // nothing buffered is written again by the children

  const auto baseline = benchmesh::InChild([&] {
    std::vector<char> buffer(nFileBytes);
    FILE* f = std::fopen(mesh.c_str(), "rb");
    if (f == nullptr || std::fread(buffer.data(), 1, buffer.size(), f) != buffer.size()) std::_Exit(1);
    std::fclose(f);
    // The node's arrays: as many doubles as the file has float coordinates, three indexes a triangle twice.
    const size_t nTriangles = static_cast<size_t>(dMillions * 1e6);
    std::vector<double> points(3 * nTriangles / 2);
    for (size_t i = 0; i < points.size(); ++i) points[i] = static_cast<double>(i % 105);
    std::vector<int32_t> corners(3 * nTriangles);
    for (size_t i = 0; i < corners.size(); ++i) corners[i] = static_cast<int32_t>(i / 2) ^ (i % 3 == 2 ? -1 : 0);
    std::vector<int32_t> colours(3 * nTriangles, 0);
    FILE* o = std::fopen(out.c_str(), "wb");
    if (o == nullptr || !DeflateInto(o, points.data(), points.size() * sizeof(double)) ||
        !DeflateInto(o, corners.data(), corners.size() * sizeof(int32_t)) ||
        !DeflateInto(o, colours.data(), colours.size() * sizeof(int32_t)) || std::fclose(o) != 0)
      std::_Exit(1);
  });
  const auto run = benchmesh::InChild([&] {
    std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
    (void)quiet;
    setenv("SCENEEXPORT_CONVERT_LOG", log.c_str(), 1);
    execl(program.c_str(), program.c_str(), folder.c_str(), out.c_str(), "0", "1", "1", "0",
          static_cast<char*>(nullptr));
    std::_Exit(127);
  });
  std::error_code ec;
  const uint64_t nOutBytes = std::filesystem::file_size(out, ec);
  std::ifstream logFile(log);
  const std::string logText((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
  const bool converted = logText.find("/AddPolygonToScene/ end.") != std::string::npos;
  std::filesystem::remove(log, ec);
  std::filesystem::remove_all(folder, ec);
  std::filesystem::remove(out, ec);
  std::printf("mesh file: %.1f MB; FBX file: %.1f MB; mesh node %s\n", static_cast<double>(nFileBytes) / 1e6,
              static_cast<double>(nOutBytes) / 1e6, converted ? "written" : "NOT written");
  std::printf("read + zlib-write: %.3f s, peak %.1f MB\n", baseline.first, static_cast<double>(baseline.second) / 1e6);
  std::printf("sceneexport:       %.3f s, peak %.1f MB\n", run.first, static_cast<double>(run.second) / 1e6);
  std::printf("peak memory / mesh file size %.2f\n", static_cast<double>(run.second) / static_cast<double>(nFileBytes));
  // the figure, from this run and its floor
  std::printf("sceneexport / (read + zlib-write): %.2f (target <= 1)\n", run.first / baseline.first);
  return converted ? 0 : 1;
}
