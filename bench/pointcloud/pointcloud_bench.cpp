// Builds point-cloud octrees of 10 M points (uniform in a cube, and clustered around a few
// centres), with colours, from a reader that generates them, and reports points per second and
// peak memory per point against the 16-byte raw point record (3 floats and 4 colour bytes).
// Then, on the built cloud, times 1 M random FindPoint queries and 100,000 inserts with one commit.
// Targets: memory per point within 2 times the raw record.
//   pointcloud_bench [points in millions, default 10]
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>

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
    bool ReadPoints(uint32_t* pCount, float* pCoordinates, float*, uint8_t* pColours, uint8_t*, uint16_t*, uint64_t* pIds, bool* pEnd) override
    {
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
    std::mt19937 m_random{12345}; // fixed seed: every run builds the same clouds
};

// 1 M FindPoint of random indexes, then 100,000 random inserts and one commit.
bool QueriesAndInserts(GtmPointCloud& cloud)
{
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
    std::printf("          1 M random FindPoint: %.3f s (%.0f ns each, checksum %llu); 100,000 inserts + commit: %.3f s%s\n", dFind,
                dFind * 1e3, static_cast<unsigned long long>(nSum), dInsert, bCommitted ? "" : " (commit FAILED)");
    std::fflush(stdout); // the child ends with _exit
    return bCommitted && cloud.GetPointCount() == nCount + 100000;
}

// Builds one cloud in a child process, so that its peak memory is its own.
int RunOne(uint64_t nPoints, bool bClustered)
{
    const pid_t pid = fork();
    if (pid == 0) {
        GtmPointCloud cloud;
        GeneratedReader reader(nPoints, bClustered);
        GtmEpMultiMosptCreator creator;
        const auto t0 = Clock::now();
        const bool bOk = creator.Create(&reader, &cloud);
        const double dSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const double dBytesPerPoint = static_cast<double>(usage.ru_maxrss) * 1024.0 / static_cast<double>(nPoints);
        std::printf("%-9s %s: %.2f s, %.0f points/s, peak %.1f bytes/point (raw record 16, target <= 32), %zu nodes\n",
                    bClustered ? "clustered" : "uniform", bOk ? "built" : "FAILED", dSeconds, static_cast<double>(nPoints) / dSeconds,
                    dBytesPerPoint, cloud.GetNodeCount());
        std::fflush(stdout);
        const bool bQueries = bOk && QueriesAndInserts(cloud);
        _exit(bOk && bQueries ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

} // namespace

int main(int argc, char** argv)
{
    const double dMillions = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!(dMillions > 0) || dMillions > 1000) {
        std::fprintf(stderr, "usage: pointcloud_bench [points in millions, 0 to 1000]\n");
        return 2;
    }
    const uint64_t nPoints = static_cast<uint64_t>(dMillions * 1e6);
    int failures = RunOne(nPoints, false);
    failures += RunOne(nPoints, true);
    return failures == 0 ? 0 : 1;
}
