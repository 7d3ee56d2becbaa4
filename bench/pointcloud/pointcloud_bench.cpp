// Builds point-cloud octrees of 10 M points (uniform in a cube, and clustered around a few
// centres), with colours, from a reader that generates them, once in memory and once out of core
// (in the cloud's file set, with the builder's resident-block limit), and reports points per second
// and peak memory per point against the 16-byte raw point record (3 floats and 4 colour bytes).
// Then, on the built cloud, times 1 M random FindPoint queries and 100,000 inserts with one commit.
// When PCL is installed (Debian's libpcl-dev), the same points from the same reader are also built
// into a pcl::octree::OctreePointCloud whose leaves are as large as ours at the same depth.
// Targets: at least PCL's rate; memory per point within 2 times the raw record. Ends with one line
// per size, distribution and storage: "<figure>: <our time / PCL's time> (target <= 1)".
//   pointcloud_bench [points in millions ...]   (default: 0.1 1 10)
#include "qomall/qom/src/gtl_model/gtmepmospt.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef VARNOX_HAVE_PCL
#include <pcl/octree/octree_pointcloud.h>
#include <pcl/point_cloud.h>
#include <pcl/point_types.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <new>
#include <string>
#include <thread>
#include <vector>

using namespace gtl;
using Clock = std::chrono::steady_clock;

namespace {

class GeneratedReader : public GtmEpPointReader {
public:
  GeneratedReader(uint64_t nPoints, bool bClustered) : m_nPoints(nPoints), m_bClustered(bClustered) {}
  bool HasVectors() override { return false; }
  bool HasColours() override { return true; }
  bool HasLayerNumbers() override { return false; }
  bool HasValue16() override { return false; }
  bool HasPointLayers() override { return false; }
  bool HasNodeLayers() override { return false; }
  int64_t GetPointCount() override { return static_cast<int64_t>(m_nPoints); }
  bool ReadPoints(uint32_t* pCount, float* pCoordinates, float*, uint8_t* pColours, uint8_t*, uint16_t*, uint64_t* pIds,
                  bool* pEnd) override {
    const uint64_t n = std::min<uint64_t>(*pCount, m_nPoints - m_nNext);
    std::uniform_real_distribution<float> unit(0.0f, 100.0f);
    std::normal_distribution<float> spread(0.0f, 0.5f);
    std::uniform_int_distribution<int> cluster(0, 7);
    for (uint64_t k = 0; k < n; ++k) {
      float* p = pCoordinates + 3 * k;
      if (m_bClustered) {
        const int c = cluster(m_random);
        for (int a = 0; a < 3; ++a) p[a] = 20.0f + 60.0f * static_cast<float>((c >> a) & 1) + spread(m_random);
      } else {
        for (int a = 0; a < 3; ++a) p[a] = unit(m_random);
      }
      for (int b = 0; b < 4; ++b) pColours[4 * k + b] = static_cast<uint8_t>(m_random());
      pIds[k] = m_nNext + k;
    }
    m_nNext += n;
    *pCount = static_cast<uint32_t>(n);
    *pEnd = m_nNext == m_nPoints;
    return true;
  }

private:
  uint64_t m_nPoints;
  bool m_bClustered;
  uint64_t m_nNext = 0;
  std::mt19937 m_random{12345};  // fixed seed: every run builds the same clouds
};

// 1 M FindPoint of random indexes, then 100,000 random inserts and one commit.
bool QueriesAndInserts(GtmPointCloud& cloud) {
  if (!cloud.RebuildPointCounts() || cloud.GetPointCount() == 0) return false;
  std::mt19937_64 random(777);
  const uint64_t nCount = cloud.GetPointCount();
  auto t0 = Clock::now();
  uint64_t nSum = 0;
  for (int i = 0; i < 1000000; ++i) {
    GtmPointCloud::NodeIterator it;
    uint32_t nLocal = 0;
    if (!cloud.FindPoint(random() % nCount, &it, &nLocal)) return false;
    nSum += nLocal;
  }
  const double dFind = std::chrono::duration<double>(Clock::now() - t0).count();
  std::uniform_real_distribution<float> unit(0.0f, 100.0f);
  const uint8_t colour[4] = {1, 2, 3, 4};
  t0 = Clock::now();
  for (int i = 0; i < 100000; ++i) {
    const float p[3] = {unit(random), unit(random), unit(random)};
    if (!cloud.InsertPoint(p, nullptr, colour, nullptr, nullptr, nullptr)) return false;
  }
  const bool bCommitted = cloud.CommitEdits(true);
  const double dInsert = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf(
      "          1 M random FindPoint: %.3f s (%.0f ns each, checksum %llu); 100,000 inserts + commit: %.3f s%s\n",
      dFind, dFind * 1e3, static_cast<unsigned long long>(nSum), dInsert, bCommitted ? "" : " (commit FAILED)");
  std::fflush(stdout);  // the child ends with _exit
  return bCommitted && cloud.GetPointCount() == nCount + 100000;
}

// CPU seconds of this process: less moved than the wall time by the other work of a shared machine.
double CpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double PeakBytesPerPoint(uint64_t nPoints) {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(nPoints);
}

// What the parent and the child that runs a build share: the build's wall seconds (written by the
// child) and the peak of the child's anonymous resident memory (written by the parent's sampler).
struct Shared {
  double dBuildSeconds;
  std::atomic<uint64_t> nAnonymousPeak;
};
Shared* g_pShared = nullptr;

// The anonymous resident memory of a process (heap and stacks: resident minus file-backed pages)
// from /proc/<pid>/statm, or 0. ru_maxrss also counts the pages of the mapped storage file of an
// out-of-core cloud, which the system writes back and drops when memory runs short; this is what
// the build itself holds.
uint64_t AnonymousBytes(const std::string& strStatm) {
  unsigned long long nSize = 0, nResident = 0, nShared = 0;
  FILE* pFile = std::fopen(strStatm.c_str(), "r");
  if (pFile == nullptr) return 0;
  uint64_t nBytes = 0;
  if (std::fscanf(pFile, "%llu %llu %llu", &nSize, &nResident, &nShared) == 3 && nResident >= nShared)
    nBytes = (nResident - nShared) * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  std::fclose(pFile);
  return nBytes;
}

// The peak of a child's anonymous resident memory, sampled every millisecond from the parent while
// the child lives: a sampling thread in the child would share its process with the build (and
// with PCL's, which does far fewer unmappings that the other thread's processor must hear of).
class AnonymousPeak {
public:
  explicit AnonymousPeak(pid_t pid)
      : m_strStatm("/proc/" + std::to_string(pid) + "/statm"), m_thread([this] { Sample(); }) {}
  ~AnonymousPeak() {
    m_bStop = true;
    m_thread.join();
  }

private:
  void Sample() {
    while (!m_bStop) {
      const uint64_t nBytes = AnonymousBytes(m_strStatm);
      if (nBytes > g_pShared->nAnonymousPeak) g_pShared->nAnonymousPeak = nBytes;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::string m_strStatm;
  std::atomic<bool> m_bStop{false};
  std::thread m_thread;
};

// In the child: the peak of its anonymous memory so far, per point.
double AnonymousPeakPerPoint(uint64_t nPoints) {
  const uint64_t nPeak = std::max<uint64_t>(g_pShared->nAnonymousPeak, AnonymousBytes("/proc/self/statm"));
  return static_cast<double>(nPeak) / static_cast<double>(nPoints);
}

// Runs one build in a child process, so that its peak memory is its own; its wall seconds, or a
// negative number when it failed.
double InChild(bool (*pBuild)(uint64_t, bool), uint64_t nPoints, bool bClustered) {
  std::fflush(stdout);  // else the child would print the parent's pending lines again
  g_pShared->dBuildSeconds = -1;
  g_pShared->nAnonymousPeak = 0;
  const pid_t pid = fork();
  if (pid == 0) _exit(pBuild(nPoints, bClustered) ? 0 : 1);
  int status = 0;
  {
    const AnonymousPeak sampler(pid);
    waitpid(pid, &status, 0);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? g_pShared->dBuildSeconds : -1;
}

#ifdef VARNOX_HAVE_PCL
// The same points through the same reader into PCL's octree, with the voxel size of our leaves at
// the depth our build reaches (the leaf count is printed to compare).
bool BuildPcl(uint64_t nPoints, bool bClustered) {
  GeneratedReader reader(nPoints, bClustered);
  const auto t0 = Clock::now();
  const double dCpu0 = CpuSeconds();
  pcl::PointCloud<pcl::PointXYZRGBA>::Ptr pPoints(new pcl::PointCloud<pcl::PointXYZRGBA>);
  pPoints->reserve(nPoints);
  std::vector<float> coordinates(3 * 65536);
  std::vector<uint8_t> colours(4 * 65536);
  std::vector<uint64_t> ids(65536);
  bool bEnd = false;
  while (!bEnd) {
    uint32_t n = 65536;
    if (!reader.ReadPoints(&n, coordinates.data(), nullptr, colours.data(), nullptr, nullptr, ids.data(), &bEnd))
      return false;
    for (uint32_t k = 0; k < n; ++k) {
      pcl::PointXYZRGBA p;
      p.x = coordinates[3 * k];
      p.y = coordinates[3 * k + 1];
      p.z = coordinates[3 * k + 2];
      p.r = colours[4 * k];
      p.g = colours[4 * k + 1];
      p.b = colours[4 * k + 2];
      p.a = colours[4 * k + 3];
      pPoints->push_back(p);
    }
  }
  // our leaves hold at most 10000 points: the depth where a uniform cloud's leaves fall below that
  double dResolution = 100.0;
  while (static_cast<double>(nPoints) * std::pow(dResolution / 100.0, 3) > 10000.0) dResolution /= 2;
  pcl::octree::OctreePointCloud<pcl::PointXYZRGBA> octree(dResolution);
  octree.setInputCloud(pPoints);
  octree.addPointsFromInputCloud();
  const double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const double dCpu = CpuSeconds() - dCpu0;
  g_pShared->dBuildSeconds = dSeconds;
  std::printf(
      "%-9s PCL octree (voxel %.3f): %.2f s (cpu %.2f s), %.0f points/s, peak %.1f bytes/point (anonymous %.1f), %zu "
      "leaves, depth %u\n",
      bClustered ? "clustered" : "uniform", dResolution, dSeconds, dCpu, static_cast<double>(nPoints) / dSeconds,
      PeakBytesPerPoint(nPoints), AnonymousPeakPerPoint(nPoints), static_cast<size_t>(octree.getLeafCount()),
      octree.getTreeDepth());
  std::fflush(stdout);  // the child ends with _exit
  return true;
}
#endif

// One build through the builder. In memory: the cloud's blocks never leave memory (the default).
// Out of core: the cloud lives in its file set in a fresh folder under $TMPDIR (storage mode 1, the
// out-of-core flag), and the builder's resident-block limit (300) keeps only so many of the
// cloud's blocks in memory while it fills and commits the octree.
bool BuildOurs(uint64_t nPoints, bool bClustered, bool bOutOfCore) {
  std::string strFolder;
  if (bOutOfCore) {
    const char* acTmp = std::getenv("TMPDIR");
    strFolder = std::string(acTmp != nullptr && *acTmp != 0 ? acTmp : "/tmp") + "/pointcloud_benchXXXXXX";
    if (::mkdtemp(strFolder.data()) == nullptr) return false;
    GtmEpOutOfCoreManager::SetOutOfCoreDefault(true);
    GtmEpOutOfCoreManager::SetWorkDirectory(strFolder.c_str());
    GtmPointCloud::SetDefaultStorageMode(1);
  }
  GtmPointCloud cloud;
  cloud.SetName(bClustered ? "clustered" : "uniform");
  GeneratedReader reader(nPoints, bClustered);
  GtmEpMultiMosptCreator creator;
  const auto t0 = Clock::now();
  const double dCpu0 = CpuSeconds();
  const bool bOk = creator.Create(&reader, &cloud);
  const double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
  g_pShared->dBuildSeconds = dSeconds;
  const double dCpu = CpuSeconds() - dCpu0;
  const double dBytesPerPoint = PeakBytesPerPoint(nPoints);
  const double dAnonymous = AnonymousPeakPerPoint(nPoints);
  const GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(cloud.GetPointKey());
  char acResident[64] = "";
  if (bOutOfCore && pManager != nullptr)
    std::snprintf(acResident, sizeof acResident, ", %d blocks resident", pManager->GetResidentCount());
  std::printf(
      "%-9s %-11s %s: %.2f s (cpu %.2f s), %.0f points/s, peak %.1f bytes/point (raw record 16, target <= 32; "
      "anonymous %.1f), "
      "%zu nodes%s\n",
      bClustered ? "clustered" : "uniform", bOutOfCore ? "out-of-core" : "in memory", bOk ? "built" : "FAILED",
      dSeconds, dCpu, static_cast<double>(nPoints) / dSeconds, dBytesPerPoint, dAnonymous, cloud.GetNodeCount(),
      acResident);
  if (bOutOfCore) {
    std::fflush(stdout);  // the child ends with _exit
    std::error_code error;
    std::filesystem::remove_all(strFolder, error);
    return bOk;
  }
  // What the built octree holds: the leaves' points and the inner nodes' level-of-detail samples
  // (each sample keeps the points of levels 1 to 6 of its children, so a deep tree holds most
  // points more than once).
  uint64_t nInLeaves = 0, nInSamples = 0;
  for (size_t i = 0; i < cloud.GetNodeCount(); ++i) {
    GtmEpMosptNode* pNode = cloud.GetNode(static_cast<int64_t>(i));
    if (pNode == nullptr) continue;
    if (const GtmEpMospt* pLeaf = pNode->GetMospt())
      nInLeaves += static_cast<uint64_t>(pLeaf->GetTotalPointCount());
    else
      nInSamples += pNode->GetSample().GetStoredPointCount();
  }
  std::printf(
      "          held: %llu points in leaves, %llu in samples (%.2f copies of each point, %.1f bytes/point of "
      "records)\n",
      static_cast<unsigned long long>(nInLeaves), static_cast<unsigned long long>(nInSamples),
      static_cast<double>(nInLeaves + nInSamples) / static_cast<double>(nPoints),
      16.0 * static_cast<double>(nInLeaves + nInSamples) / static_cast<double>(nPoints));
  std::fflush(stdout);
  return bOk && QueriesAndInserts(cloud);
}

bool BuildInMemory(uint64_t nPoints, bool bClustered) { return BuildOurs(nPoints, bClustered, false); }
bool BuildOutOfCore(uint64_t nPoints, bool bClustered) { return BuildOurs(nPoints, bClustered, true); }

// One size and distribution: ours in memory and out of core, then PCL's; the figures go to lines.
int RunOne(double dMillions, bool bClustered, std::vector<std::string>& figures) {
  const uint64_t nPoints = static_cast<uint64_t>(dMillions * 1e6);
  const double dInMemory = InChild(&BuildInMemory, nPoints, bClustered);
  const double dOutOfCore = InChild(&BuildOutOfCore, nPoints, bClustered);
  int failures = (dInMemory < 0 ? 1 : 0) + (dOutOfCore < 0 ? 1 : 0);
#ifdef VARNOX_HAVE_PCL
  const double dPcl = InChild(&BuildPcl, nPoints, bClustered);
  failures += dPcl < 0 ? 1 : 0;
  const char* pcDistribution = bClustered ? "clustered" : "uniform";
  char acLine[160];
  for (const auto& [pcStorage, dOurs] : {std::pair{"in memory", dInMemory}, std::pair{"out of core", dOutOfCore}}) {
    if (dOurs < 0 || dPcl <= 0) continue;
    std::snprintf(acLine, sizeof acLine, "octree build %s %gM %s / PCL: %.2f (target <= 1)", pcDistribution, dMillions,
                  pcStorage, dOurs / dPcl);
    figures.emplace_back(acLine);
  }
#else
  static_cast<void>(figures);
  std::printf("%-9s PCL octree: not built (libpcl-dev was not found at configure time)\n",
              bClustered ? "clustered" : "uniform");
#endif
  return failures;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<double> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atof(argv[i]));
  if (sizes.empty()) sizes = {0.1, 1, 10};
  for (double dMillions : sizes) {
    if (!(dMillions > 0) || dMillions > 1000) {
      std::fprintf(stderr, "usage: pointcloud_bench [points in millions, above 0 and up to 1000 ...]\n");
      return 2;
    }
  }
  void* pShared = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (pShared == MAP_FAILED) return 1;
  static_assert(std::atomic<uint64_t>::is_always_lock_free, "the peak is shared between processes");
  g_pShared = new (pShared) Shared{-1, {0}};
  std::vector<std::string> figures;
  int failures = 0;
  for (double dMillions : sizes) {
    std::printf("== %g million points\n", dMillions);
    failures += RunOne(dMillions, false, figures);
    failures += RunOne(dMillions, true, figures);
  }
  for (const std::string& figure : figures) std::printf("%s\n", figure.c_str());
  return failures == 0 ? 0 : 1;
}
