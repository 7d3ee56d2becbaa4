// Copies a small mesh file (by default the sample plant's tank) into a folder as many times as
// asked, with a "polygon.txt" that places every copy, and converts the folder with the sceneexport
// program beside this one (`sceneexport <folder> <out.fbx>`, as a user runs it; "binary" adds the
// arguments of a binary file) in child processes, run after run alternating with the same
// conversion under OMP_WAIT_POLICY=passive, whose threads never spin while they wait for work.
// Prints the wall and processor time (user and system) of every run; the figures are the medians
// of the default runs over those of the passive runs (the last two lines).
//   sceneexport_files_bench [copies, default 300] [runs of each, default 3] [binary] [mesh file]
#include "bench/mesh/benchmeshfile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const bool binary = argc > 3 && std::string(argv[3]) == "binary";
  const std::string mesh = argc > 4 ? argv[4] : VARNOX_SAMPLE_MESH;
  const std::string program = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "sceneexport").string();
  const char* tmp = std::getenv("TMPDIR");
  std::string work = std::string(tmp && *tmp ? tmp : "/tmp") + "/sceneexport-files-bench-XXXXXX";
  if (::mkdtemp(work.data()) == nullptr) return 1;
  const std::string folder = work + "/in", out = work + "/out.fbx";
  std::error_code ec;
  std::filesystem::create_directory(folder, ec);
  std::ofstream list(folder + "/polygon.txt");
  for (int k = 0; k < copies; ++k) {
    const std::string name = "tank-" + std::to_string(k) + ".tmsh_vx";
    std::filesystem::copy_file(mesh, folder + "/" + name, ec);
    if (ec) {
      std::printf("cannot copy \"%s\": %s\n", mesh.c_str(), ec.message().c_str());
      return 1;
    }
    list << "FILE=" << name << "\nMATRIX=1 0 0 " << 5000 * k << " 0 1 0 0 0 0 1 0 0 0 0 1\nNAME=TK-" << k << "\n";
  }
  list.close();
  std::printf("%d copies of %s (%ju bytes), %s FBX\n", copies, mesh.c_str(),
              static_cast<std::uintmax_t>(std::filesystem::file_size(mesh, ec)), binary ? "binary" : "ASCII");
  std::fflush(stdout);  // nothing buffered is written again by the children

  const auto convert = [&](bool passive, std::vector<double>& wall, std::vector<double>& cpu) {
    double seconds = 0;
    wall.push_back(benchmesh::InChild(
                       [&] {
                         std::FILE* quiet = std::freopen("/dev/null", "w", stdout);
                         (void)quiet;
                         if (passive) setenv("OMP_WAIT_POLICY", "passive", 1);
                         if (binary)
                           execl(program.c_str(), program.c_str(), folder.c_str(), out.c_str(), "0", "1",
                                 static_cast<char*>(nullptr));
                         else
                           execl(program.c_str(), program.c_str(), folder.c_str(), out.c_str(),
                                 static_cast<char*>(nullptr));
                         std::_Exit(127);
                       },
                       &seconds)
                       .first);
    cpu.push_back(seconds);
    std::printf("%-8s wall %6.2f s, processor %6.2f s\n", passive ? "passive" : "default", wall.back(), cpu.back());
    std::fflush(stdout);
  };
  std::vector<double> wall, cpu, passiveWall, passiveCpu;
  for (int run = 0; run < runs; ++run) {
    convert(false, wall, cpu);
    convert(true, passiveWall, passiveCpu);
  }
  const bool converted = std::filesystem::file_size(out, ec) > 0 && !ec;
  std::filesystem::remove_all(work, ec);
  if (!converted) std::printf("the FBX file was NOT written\n");
  // the figures, from this run and its anchor
  std::printf("sceneexport %d small mesh files, wall / passive wait's: %.2f (target <= 1.2)\n", copies,
              Median(wall) / Median(passiveWall));
  std::printf("sceneexport %d small mesh files, processor time / passive wait's: %.2f (target <= 1.2)\n", copies,
              Median(cpu) / Median(passiveCpu));
  return converted ? 0 : 1;
}
