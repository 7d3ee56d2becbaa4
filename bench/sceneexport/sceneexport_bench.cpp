// Converts a generated plant folder ("structure_system.xml", "piping_system.xml",
// "duct_system.xml", "plane.xml") of about 100,000 elements in the mix of a real plant (pipes and
// fittings, ducts, steel members, planes) with the sceneexport program beside this one (binary
// FBX), in a child process, and measures the same work without the converter in another child:
// reading the four files through VxuProjectFile and zlib-writing the arrays the FBX file holds
// (control points and normals as doubles, polygon vertex indices as int32) at the writer's level,
// 4,096 elements' arrays at a time.
// Prints elements per second, both times, their ratio and both peaks of resident memory; exits 1
// when a target is missed: at least 20,000 elements/s, peak below 2 GB, time within 3 times.
//
//   sceneexport_bench [elements]     (default 100000; KEEP=1 keeps the folder and the file)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/vxbase/varnoxbaseenv.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "platform/vxbase/vxuprojectfile.h"

namespace fs = std::filesystem;
using namespace vxbase;

namespace {

// One kind of generated element. The weights of kTemplates add up to 100, so one pass over the
// table gives the mix in percent. A plane's text takes eight %g instead of two, and its file value
// "planes" is a marker that GenerateFolder maps to plane.xml, not a file name.
struct Template {
  const char* file;  // the system file it goes to
  int weight;        // elements of this template per 100
  const char* xml;   // with %d id, %d id, %g x, %g y
};

// Per 100 elements: 40 pipes and fittings, 25 ducts, 30 steel members, 5 planes.
const Template kTemplates[] = {
    {"piping_system.xml", 20,
     R"(<cylinder id="%d" name="P-%d" refPoint="%g %g 3000" axis="2000 0 0" radius="57.15"/>)"},
    {"piping_system.xml", 6,
     R"(<flange id="%d" name="FL-%d" refPoint="%g %g 3000" axis="20 0 0" radius="105" width="20" connection1="-1" connection2="-1"/>)"},
    {"piping_system.xml", 6,
     R"(<elbow id="%d" name="EL-%d" refPoint="%g %g 3000" axis1="152.4 0 0" axis2="0 152.4 0" radius="57.15" majorRadius="152.4"/>)"},
    {"piping_system.xml", 4,
     R"(<tee id="%d" name="TE-%d" refPoint="%g %g 3000" axis1="0 150 0" axis3="150 0 0" axisRatio="1" radius1="57.15" radius3="30.25"/>)"},
    {"piping_system.xml", 2,
     R"(<reducer id="%d" name="RD-%d" refPoint="%g %g 3000" axis="0 120 0" deviation="0 0 -1" radius1="57.15" radius2="44.45" concentric="true"/>)"},
    {"piping_system.xml", 1,
     R"(<valve id="%d" name="V-%d" refPoint="%g %g 3000" axis1="115 0 0" axis2="115 0 0" axisHandle="0 0 320" radius="57.15" radiusHandle="100"/>)"},
    {"piping_system.xml", 1,
     R"(<box id="%d" name="BX-%d" refPoint="%g %g 3000" axis1="100 0 0" axis2="0 100 0" axis3="0 0 100"/>)"},
    {"duct_system.xml", 12,
     R"(<ductStraight id="%d" name="D-%d" refPoint="%g %g 4000" axis="3000 0 0" vecW="0 200 0" vecH="0 0 150" rectangular="true"/>)"},
    {"duct_system.xml", 2,
     R"(<ductStraight id="%d" name="DR-%d" refPoint="%g %g 4000" axis="3000 0 0" vecW="0 150 0" vecH="0 0 150" rectangular="false"/>)"},
    {"duct_system.xml", 5,
     R"(<ductElbow id="%d" name="DE-%d" refPoint="%g %g 4000" axis1="400 0 0" axis2="0 400 0" vecW="0 200 0" vecH="0 0 150" rectangular="true" innerShape="0" outerShape="0"/>)"},
    {"duct_system.xml", 2,
     R"(<ductHopper id="%d" name="DH-%d" refPoint="%g %g 4000" axis="600 0 0" vecDeviation="0 0 0" vecW1="0 200 0" vecH1="0 0 150" vecW2="0 150 0" vecH2="0 0 100" rectangular="true"/>)"},
    {"duct_system.xml", 2,
     R"(<ductScurve id="%d" name="DS-%d" refPoint="%g %g 4000" axis1="300 0 0" axis2="424.26 424.26 0" axis3="300 0 0" vecW="0 150 0" vecH="0 0 100" rectangular="true" shape="0"/>)"},
    {"duct_system.xml", 2,
     R"(<ductConnection id="%d" name="DC-%d" refPoint="%g %g 4000" axis1="300 0 0" axis2="0 300 0" axis3="0 0 300" rectangular="true"/>)"},
    {"structure_system.xml", 12,
     R"(<steelHSection id="%d" name="H-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="4000" b="300" h="300" t1="10" t2="15"><loop uv="-150 -150 150 -150 150 -135 5 -135 5 135 150 135 150 150 -150 150 -150 135 -5 135 -5 -135 -150 -135"/></steelHSection>)"},
    {"structure_system.xml", 6,
     R"(<steelAngle id="%d" name="L-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 0 1" length="1500" a="65" b="65" t1="6" t2="6"><loop uv="-32.5 -32.5 32.5 -32.5 32.5 -26.5 -26.5 -26.5 -26.5 32.5 -32.5 32.5"/></steelAngle>)"},
    {"structure_system.xml", 4,
     R"(<steelChannel id="%d" name="C-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="3000" b="75" h="150" t1="6.5" t2="10"><loop uv="-75 -37.5 -75 37.5 -65 37.5 -65 -31 65 -31 65 37.5 75 37.5 75 -37.5"/></steelChannel>)"},
    {"structure_system.xml", 4,
     R"(<steelFlat id="%d" name="FB-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="800" w="50" t="6"><loop uv="-3 -25 3 -25 3 25 -3 25"/></steelFlat>)"},
    {"structure_system.xml", 2,
     R"(<steelSquarePipe id="%d" name="SQ-%d" refPoint="%g %g 0" dirU="1 0 0" dirV="0 1 0" length="3000" a="100" b="100" t="5"><loop uv="-50 -50 50 -50 50 50 -50 50"/><loop uv="-45 -45 -45 45 45 45 45 -45"/></steelSquarePipe>)"},
    {"structure_system.xml", 2,
     R"(<steelTSection id="%d" name="T-%d" refPoint="%g %g 0" dirU="0 1 0" dirV="1 0 0" length="2000" b="150" h="150" t1="7" t2="10" tSectionShift="2000"><loop uv="-75 -75 75 -75 75 -65 3.5 -65 3.5 75 -3.5 75 -3.5 -65 -75 -65"/></steelTSection>)"},
    {"planes", 5, R"(<plane id="%d" name="PL-%d"><polygon points="%g %g 0 %g %g 0 %g %g 0 %g %g 0"/></plane>)"},
};

// Writes the folder; returns the number of elements written.
int GenerateFolder(const fs::path& folder, int elements) {
  // Creates missing parent folders too, so main needs no separate step for the work folder.
  fs::create_directories(folder);
  struct Out {
    const char* name;
    int modelKind;
    std::string xml;
  };
  // The order is fixed: the choice of target below uses these positions, with planes at index 3.
  Out outs[] = {
      {"piping_system.xml", 3, {}}, {"duct_system.xml", 3, {}}, {"structure_system.xml", 2, {}}, {"plane.xml", 1, {}}};
  for (Out& o : outs)
    o.xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<primitiveFile formatVersion=\"1\">\n<model kind=\"" +
            std::to_string(o.modelKind) + "\">\n<group number=\"1\" name=\"" + o.name + "\">\n";
  char line[1024];
  int id = 0;
  // Whole passes over the table repeat until the count is reached, and the last pass is cut short.
  // With 250 elements there are two full passes and then the first 50 of the table: the 40 pipes
  // and fittings and 10 straight ducts, without steel or planes. Counts that are multiples of 100
  // therefore keep the exact mix.
  while (id < elements) {
    for (const Template& t : kTemplates) {
      for (int k = 0; k < t.weight && id < elements; ++k, ++id) {
        // Lays the elements out in rows of 400, 5000 apart in x and 3000 in y; the division is an
        // integer one. Element 401 lands at x = 5000, y = 3000. The coordinates are multiples of
        // 1000, so the six significant digits of %g lose nothing at these sizes: 1995000 is
        // written as 1.995e+06.
        const double x = (id % 400) * 5000.0, y = (id / 400) * 3000.0;
        Out& o = std::string(t.file) == "planes"              ? outs[3]
                 : std::string(t.file) == "piping_system.xml" ? outs[0]
                 : std::string(t.file) == "duct_system.xml"   ? outs[1]
                                                              : outs[2];
        // The arguments must match the placeholders of the template: a plane gets the four corners
        // of a 4000 x 2000 rectangle, the others one reference point. Ids start at 1. A template
        // with its numbers filled in has to fit in the 1024 characters of line, because snprintf
        // cuts off what is longer and the XML would no longer be well formed.
        if (&o == &outs[3])
          std::snprintf(line, sizeof line, t.xml, id + 1, id + 1, x, y, x + 4000, y, x + 4000, y + 2000, x, y + 2000);
        else
          std::snprintf(line, sizeof line, t.xml, id + 1, id + 1, x, y);
        o.xml += line;
        o.xml += '\n';
      }
    }
  }
  // A system that got no elements is still written, with an empty group, since the reading child
  // opens each of the four files. The temporary stream closes its file at the end of the
  // statement, before the converter starts.
  for (Out& o : outs) {
    o.xml += "</group>\n</model>\n</primitiveFile>\n";
    std::ofstream(folder / o.name, std::ios::binary) << o.xml;
  }
  return id;
}

// The arrays the converter's FBX file holds for one element's draw points.
struct Arrays {
  // Flat x, y, z sequences. polygonIndex counts points rather than doubles, from the start of the
  // current batch.
  std::vector<double> points, normals;
  std::vector<int32_t> polygonIndex;
  // Appends lists of points, each list being one polygon outline when polygon is true and one
  // triangle strip otherwise. A list without a matching normal list adds its points alone.
  void Add(const VxmFloatArrayList& pointList, const VxmFloatArrayList& normalList, bool polygon) {
    for (size_t a = 0; a < pointList.size(); ++a) {
      // Must be taken before the points are appended: it is the index that the first point of this
      // list will have. Each list gets its own base, so several calls for one element do not
      // disturb each other.
      const int32_t base = static_cast<int32_t>(points.size() / 3);
      // Rounds down, so trailing values that do not make a whole point are left out of the copy
      // below.
      const int32_t n = static_cast<int32_t>(pointList[a].size() / 3);
      points.insert(points.end(), pointList[a].begin(), pointList[a].begin() + 3 * n);
      if (a < normalList.size()) normals.insert(normals.end(), normalList[a].begin(), normalList[a].end());
      // FBX marks the last vertex of a polygon by storing its index i as -i - 1. An outline of 4
      // points with base 10 becomes 10, 11, 12, -14.
      if (polygon) {
        for (int32_t j = 0; j < n; ++j) polygonIndex.push_back(j + 1 < n ? base + j : -(base + j) - 1);
      } else {
        // A strip of n points gives n - 2 triangles, each closed by a negative index: with base 0
        // and n = 4 these are 0, 1, -3 and 1, 2, -4. Fewer than 3 points give no triangle.
        for (int32_t k = 0; k + 2 < n; ++k)
          polygonIndex.insert(polygonIndex.end(), {base + k, base + k + 1, -(base + k + 2) - 1});
      }
    }
  }
};

// Elements whose arrays are gathered before they are handed on (as the converter's stretches).
constexpr size_t kGatherElements = 4096;

// The draw points of every element with the converter's arguments, gathered into `arrays` and
// handed to `flush` every kGatherElements elements and at the end; each element's draw points
// are released once gathered, so that the work holds no more than the converter does. False
// when `flush` failed.
template <typename Flush>
bool CollectArrays(VxmFiles& files, Arrays& arrays, Flush flush) {
  const VxbVector3 z(0, 0, 1);
  // Runs on across models and across both element lists, so a batch can span several of the files
  // read.
  size_t gathered = 0;
  // Called once per element after its arrays are copied, since it releases the source. It returns
  // true without flushing unless the count is a multiple of 4096. Emptying `arrays` is left to
  // flush; otherwise each batch would contain the earlier ones again.
  const auto added = [&](VxmPrimitiveElementData& d) {
    d.ReleaseDrawPointArray();
    return ++gathered % kGatherElements != 0 || flush();
  };
  for (VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
    for (VxmPrimitiveElement* e : model->GetPrimitiveElementArray()) {
      VxmPrimitiveElementData& d = *e->GetPrimitiveElementData();
      // The element type decides which data class the cast uses. static_cast does not check this,
      // so each case must name the class that belongs to its type.
      switch (e->GetElementType()) {
        case PRIMITIVE_PLANE: {
          auto& x = static_cast<VxmPrimitiveElementPlaneData&>(d);
          x.RecalcDrawPointArray(true, false);
          // Planes are the one type passed as polygons: four corners give 4 indices, where a strip
          // would give 6.
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), true);
          break;
        }
        case PRIMITIVE_CYLINDER: {
          auto& x = static_cast<VxmPrimitiveElementCylinderData&>(d);
          x.RecalcDrawPointArray(true, 36, z, false);
          // The cylinder has a single strip, so it is wrapped in a list of one entry to suit Add;
          // the reducer does the same.
          arrays.Add({x.GetPointArray()}, {x.GetNormalArray()}, false);
          break;
        }
        case PRIMITIVE_FLANGE: {
          auto& x = static_cast<VxmPrimitiveElementFlangeData&>(d);
          x.RecalcDrawPointArray(true, 36, z, false);
          // Fans go through the same strip loop as the strips. The indices join other points than
          // a fan would, but their number is the same, n - 2 triangles for n points.
          arrays.Add(x.GetFanPointArray(), x.GetFanNormalArray(), false);
          arrays.Add(x.GetStripPointArray(), x.GetStripNormalArray(), false);
          break;
        }
        case PRIMITIVE_ELBOW: {
          auto& x = static_cast<VxmPrimitiveElementElbowData&>(d);
          x.RecalcDrawPointArray(true, 36, 18, z, false);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_TEE: {
          auto& x = static_cast<VxmPrimitiveElementTeeData&>(d);
          x.RecalcDrawPointArray(true, 36, z, false);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_BOX: {
          auto& x = static_cast<VxmPrimitiveElementBoxData&>(d);
          x.RecalcDrawPointArray(true, false);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_REDUCER: {
          auto& x = static_cast<VxmPrimitiveElementReducerData&>(d);
          x.RecalcDrawPointArray(true, 36, z, false);
          arrays.Add({x.GetPointArray()}, {x.GetNormalArray()}, false);
          break;
        }
        case PRIMITIVE_VALVE: {
          auto& x = static_cast<VxmPrimitiveElementValveData&>(d);
          x.RecalcDrawPointArray(true, 36, z, false);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_DUCT_STRAIGHT: {
          auto& x = static_cast<VxmPrimitiveElementDuctStraightData&>(d);
          x.RecalcDrawPointArray(true, 36, z);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_DUCT_ELBOW: {
          auto& x = static_cast<VxmPrimitiveElementDuctElbowData&>(d);
          x.RecalcDrawPointArray(true, 36, 18, z);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_DUCT_HOPPER: {
          auto& x = static_cast<VxmPrimitiveElementDuctHopperData&>(d);
          x.RecalcDrawPointArray(false, 36, z);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_DUCT_SCURVE: {
          auto& x = static_cast<VxmPrimitiveElementDuctScurveData&>(d);
          x.RecalcDrawPointArray(false, 36, 18, z);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        case PRIMITIVE_DUCT_CONNECTION: {
          auto& x = static_cast<VxmPrimitiveElementDuctConnectionData&>(d);
          x.RecalcDrawPointArray(true);
          arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);
          break;
        }
        // Other types add no arrays, but are still released and counted below.
        default: break;
      }
      // A failed flush ends the walk at once, without the final flush.
      if (!added(d)) return false;
    }
    // Steel members come from a list of their own and are not recalculated here: the points their
    // data already holds are used. They share the batch counter with the elements above.
    for (VxmPrimitiveElementSteel* s : model->GetPrimitiveElementSteelArray()) {
      auto& x = static_cast<VxmPrimitiveElementSteelData&>(*s->GetPrimitiveElementData());
      arrays.Add(x.GetPointArray(), x.GetNormalArray(), false);  // fans: as many triangles as a strip
      if (!added(x)) return false;
    }
  }
  // Hands on the incomplete last batch. 100,000 elements make 24 batches of 4096 and a rest of
  // 1,696. After an exact multiple the arrays are empty here, so flush must accept that.
  return flush();
}

// Compresses one array at the FBX writer's level and appends it to the file.
bool WriteCompressed(std::FILE* out, const void* bytes, size_t size) {
  // compressBound gives the worst-case size, so the output buffer cannot be too small. length goes
  // into compress2 as the capacity and comes out as the number of bytes used, which is what gets
  // written.
  std::vector<unsigned char> packed(compressBound(static_cast<uLong>(size)));
  uLongf length = static_cast<uLongf>(packed.size());
  if (compress2(packed.data(), &length, static_cast<const Bytef*>(bytes), static_cast<uLong>(size), Z_BEST_SPEED) !=
      Z_OK)
    return false;
  return std::fwrite(packed.data(), 1, length, out) == length;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The work without the converter, in this (child) process: prints both times; exit code 0 on success.
int ReadAndCompressAlone(const fs::path& folder, const fs::path& output, const fs::path& times) {
  // The four files are read into this one object, and the read time covers them together. The
  // return values 2, 3 and 4 tell a failed read, a failed open and a failed write or close apart.
  VxmFiles files;
  auto start = std::chrono::steady_clock::now();
  for (const char* name : {"duct_system.xml", "piping_system.xml", "plane.xml", "structure_system.xml"}) {
    if (!VxuProjectFile::ReadPrimitiveXmlFile(VarnoxBaseEnv::ConvertStringAcpIntoUCS2((folder / name).string()), files))
      return 2;
  }
  const double read = Seconds(start);
  std::FILE* out = std::fopen(output.c_str(), "wb");
  if (out == nullptr) return 3;
  // Only zlib is timed: the draw points are the converter's own work.
  Arrays arrays;
  double zlib = 0.0;
  size_t points = 0, polygonVertices = 0;
  bool ok = CollectArrays(files, arrays, [&] {
    // Restarted for each batch, so the draw points computed between two flushes stay out of the
    // sum. The fwrite calls are inside the timed part.
    start = std::chrono::steady_clock::now();
    const bool written =
        WriteCompressed(out, arrays.points.data(), arrays.points.size() * sizeof(double)) &&
        WriteCompressed(out, arrays.polygonIndex.data(), arrays.polygonIndex.size() * sizeof(int32_t)) &&
        WriteCompressed(out, arrays.normals.data(), arrays.normals.size() * sizeof(double));
    zlib += Seconds(start);
    // The totals have to be taken before the arrays are replaced below.
    points += arrays.points.size() / 3;
    polygonVertices += arrays.polygonIndex.size();
    // Assigning a new object gives the memory back, where clear() would keep the capacity. It also
    // makes the point indices of the next batch start at 0 again.
    arrays = Arrays();
    return written;
  });
  // fclose stands first so that the file is closed even after a failure, and so that an error in
  // writing out its buffer counts too.
  ok = std::fclose(out) == 0 && ok;
  // The line is left open; the parent completes it once this child has ended.
  std::printf("read alone %.2f s + zlib alone %.2f s (%zu control points, %zu polygon vertices)", read, zlib, points,
              polygonVertices);
  // InChild ends the child with _exit, which does not flush stdio buffers.
  std::fflush(stdout);
  // The parent cannot see this process's variables, so the sum goes back through a file. The
  // temporary stream is closed by the end of the statement, ahead of _exit.
  std::ofstream(times) << read + zlib << "\n";
  return ok ? 0 : 4;
}

// Runs f in a child; its wall time, peak resident set (MB) and whether it succeeded.
template <typename F>
bool InChild(F f, double& seconds, double& peakMb) {
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(stdout);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // The int that f returns becomes the exit code. f works on a copy of the parent's memory, so
  // nothing it assigns reaches the caller.
  if (child == 0) _exit(f());
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would give
  // the largest of the children waited for so far. When fork fails, the wait is skipped, the
  // result is false and the peak stays 0.
  const bool ok =
      child > 0 && wait4(child, &status, 0, &usage) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  seconds = Seconds(start);
  peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  // atoi turns text that is not a number into 0, which is refused below.
  const int requested = argc > 1 ? std::atoi(argv[1]) : 100000;
  if (requested <= 0) {
    std::fprintf(stderr, "usage: sceneexport_bench [elements]\n");
    return 64;
  }
  const char* tmp = std::getenv("TMPDIR");
  // The process id keeps the folders of runs at the same time apart.
  const fs::path work = fs::path(tmp && *tmp ? tmp : "/tmp") / ("sceneexport-bench-" + std::to_string(getpid()));
  const fs::path folder = work / "plant";
  const int elements = GenerateFolder(folder, requested);
  // Follows the link to the real path of this program, so the converter is found from any current
  // directory as long as it lies in the same folder.
  const std::string program = (fs::read_symlink("/proc/self/exe").parent_path() / "sceneexport").string();
  const std::string fbx = (work / "plant.fbx").string();

  double convertSeconds = 0.0, convertPeak = 0.0, aloneSeconds = 0.0, alonePeak = 0.0;
  const bool converted = InChild(
      [&] {
        unsetenv("SCENEEXPORT_CONVERT_LOG");
        // The converter inherits this stdout across execl, so its own output does not mix with the
        // figures.
        if (!std::freopen("/dev/null", "w", stdout)) return 5;
        // Returns only when the program could not be started; the child then exits with 6. The
        // path is passed twice, as the file to run and as argv[0].
        execl(program.c_str(), program.c_str(), folder.c_str(), fbx.c_str(), "0", "1", "0", "0", "0", "0", "0",
              nullptr);
        return 6;
      },
      convertSeconds, convertPeak);
  // file_size throws when the file does not exist, so it is asked only after a successful
  // conversion.
  const double megabytes = converted ? static_cast<double>(fs::file_size(fbx)) / 1e6 : 0.0;
  std::printf("sceneexport %d elements  %.2f s  %.0f elements/s  %.1f MB FBX  peak %.1f MB%s\n", elements,
              convertSeconds, elements / convertSeconds, megabytes, convertPeak, converted ? "" : "  FAILED");
  // Starts after the converter has ended, so the two measurements do not compete for the machine.
  const bool alone = InChild([&] { return ReadAndCompressAlone(folder, work / "arrays.z", work / "alone.txt"); },
                             aloneSeconds, alonePeak);
  std::printf("  (with the untimed draw points %.2f s, peak %.1f MB)%s\n", aloneSeconds, alonePeak,
              alone ? "" : "  FAILED");
  // Stays 0 when the file is missing. The ratio is then set to 0, which would pass the limit of 3,
  // so the verdict below also requires `alone`.
  double readAndZlib = 0.0;
  std::ifstream(work / "alone.txt") >> readAndZlib;
  const double ratio = readAndZlib > 0.0 ? convertSeconds / readAndZlib : 0.0;
  // the figures, from this run and its floors
  const double memoryFloor = 1.5 * megabytes * 1e6 / 1048576.0 + 300.0;
  // The file size is converted from units of 1e6 bytes to MiB, the unit of convertPeak. A 100 MB
  // file gives 1.5 x 95.4 + 300 = 443 MiB. This figure is printed but does not affect the exit
  // code.
  std::printf("peak memory / (1.5 x FBX file + 300 MB): %.2f (target <= 1)\n", convertPeak / memoryFloor);
  std::printf("sceneexport / (read + zlib alone): %.2f (target <= 3)\n", ratio);
  const char* keep = std::getenv("KEEP");
  // Any value of KEEP other than exactly 1 removes the folder, after failed runs as well.
  if (!(keep && std::string(keep) == "1")) fs::remove_all(work);
  // For 100,000 elements the rate allows at most 5 s. The peak must stay below 2048 MiB, and a
  // ratio of exactly 3 still passes.
  const bool met = converted && alone && elements / convertSeconds >= 20000.0 && convertPeak < 2048.0 && ratio <= 3.0;
  return met ? 0 : 1;
}
