// The point cloud's files: the basic and primitive information, gathered groups and previews,
// the layer-number file, link files, Open / Save in storage mode 1 (the writer and the reader in
// different processes), read-only refusals, the archive form in both storage modes, a full disk
// during a save, and damaged records of every kind. Expected bytes are laid by hand here.
#include "fixtures/pointoctree.h"
#include "fixtures/failingoutofcorestorage.h"

#include "qomall/qom/src/gtl_model/gtmepbyterecord.h"
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <tuple>

using namespace gtl;
using namespace octreetest;
using archivetest::ByteWriter;

namespace {

namespace fs = std::filesystem;
constexpr const char* kSourceKey = "_OrgFileName_GtmEpPointCloud";

// One point with every attribute, compared as a whole.
struct Row {
    float x, y, z, nx, ny, nz;
    uint8_t r, g, b, a, layer;
    uint16_t value;
    auto Key() const { return std::tie(x, y, z, nx, ny, nz, r, g, b, a, layer, value); }
    bool operator<(const Row& o) const { return Key() < o.Key(); }
    bool operator==(const Row& o) const { return Key() == o.Key(); }
};

// nPerOctant points in each octant of [0, 8]^3 with a unit vector, a colour, layer number i % 5
// (all 0 with bZeroLayers) and the 16-bit value 1000 + i.
std::vector<Row> MakeRows(size_t nPerOctant, bool bZeroLayers = false)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(0.5f, 3.5f);
    std::vector<Row> rows;
    for (int o = 0; o < 8; ++o)
        for (size_t k = 0; k < nPerOctant; ++k) {
            const size_t i = rows.size();
            const float x = (o & 4 ? 4.0f : 0.0f) + u(rng), y = (o & 2 ? 4.0f : 0.0f) + u(rng),
                        z = (o & 1 ? 4.0f : 0.0f) + u(rng);
            rows.push_back({x, y, z, 0.6f, 0.0f, 0.8f, static_cast<uint8_t>(i), static_cast<uint8_t>(i / 3), 7, 255,
                            static_cast<uint8_t>(bZeroLayers ? 0 : i % 5), static_cast<uint16_t>(1000 + i)});
        }
    return rows;
}

class RowReader : public GtmEpPointReader {
public:
    RowReader(std::vector<Row> rows, std::string strName, bool bGather, bool bLayersAndValues, bool bVectors = true)
        : m_rows(std::move(rows)), m_strName(std::move(strName)), m_bGather(bGather),
          m_bLayersAndValues(bLayersAndValues), m_bVectors(bVectors)
    {
    }
    bool HasVectors() override { return m_bVectors; }
    bool HasColours() override { return true; }
    bool HasLayerNumbers() override { return m_bLayersAndValues; }
    bool HasValue16() override { return m_bLayersAndValues; }
    bool HasPointLayers() override { return false; }
    bool HasNodeLayers() override { return false; }
    bool UsesGatheredNodeData() override { return m_bGather; }
    const char* GetSourceName() override { return m_strName.c_str(); }
    int64_t GetPointCount() override { return static_cast<int64_t>(m_rows.size()); }
    bool ReadPoints(uint32_t* pCount, float* pC, float* pN, uint8_t* pCol, uint8_t* pL, uint16_t* pV, uint64_t* pIds,
                    bool* pEnd) override
    {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(*pCount, m_rows.size() - m_nNext));
        for (uint32_t k = 0; k < n; ++k) {
            const Row& row = m_rows[m_nNext + k];
            const float c[3] = {row.x, row.y, row.z}, v[3] = {row.nx, row.ny, row.nz};
            const uint8_t col[4] = {row.r, row.g, row.b, row.a};
            std::copy_n(c, 3, pC + 3 * k);
            if (pN != nullptr) std::copy_n(v, 3, pN + 3 * k);
            std::copy_n(col, 4, pCol + 4 * k);
            if (pL != nullptr) pL[k] = row.layer;
            if (pV != nullptr) pV[k] = row.value;
            pIds[k] = m_nNext + k;
        }
        m_nNext += n;
        *pCount = n;
        *pEnd = m_nNext == m_rows.size();
        return true;
    }

private:
    std::vector<Row> m_rows;
    std::string m_strName;
    bool m_bGather;
    bool m_bLayersAndValues;
    bool m_bVectors;
    size_t m_nNext = 0;
};

std::vector<Row> Sorted(std::vector<Row> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Every point of the cloud with its attributes, sorted; an unreadable point gives a row of zeros.
std::vector<Row> CloudRows(GtmPointCloud& cloud)
{
    std::vector<Row> rows(cloud.GetPointCount());
    for (size_t i = 0; i < rows.size(); ++i) {
        Row& row = rows[i];
        float p[3] = {}, v[3] = {};
        uint8_t c[4] = {};
        const bool bOk = cloud.GetPoint(i, p) && cloud.GetVector(i, v) && cloud.GetColour(i, c)
            && cloud.GetLayerNumber(i, &row.layer) && cloud.GetValue16(i, &row.value);
        if (!bOk) return {};
        row = {p[0], p[1], p[2], v[0], v[1], v[2], c[0], c[1], c[2], c[3], row.layer, row.value};
    }
    return Sorted(rows);
}

// 600 more points along a line in one leaf (its point block moves, its record changes), each
// appended to rows too.
void InsertLineOfPoints(GtmPointCloud& cloud, std::vector<Row>& rows)
{
    for (int k = 0; k < 600; ++k) {
        const Row row{1.0f + k * 0.004f, 1.5f, 2.0f, 0.0f, 0.0f, 1.0f, 1, 2, 3, 4, 3, static_cast<uint16_t>(k)};
        const float p[3] = {row.x, row.y, row.z}, v[3] = {row.nx, row.ny, row.nz};
        const uint8_t c[4] = {row.r, row.g, row.b, row.a};
        ASSERT_TRUE(cloud.InsertPoint(p, v, c, &row.layer, &row.value, nullptr));
        rows.push_back(row);
    }
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A new file each time (replacing by truncation makes some file systems flush on close).
void WriteFile(const fs::path& path, const Bytes& bytes)
{
    std::error_code error;
    fs::remove(path, error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t U32At(const Bytes& b, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.at(at + i)) << (8 * i);
    return v;
}

// Runs f in a forked child; its answer is the child's exit status (a crash or signal: 200 +).
int InChild(const std::function<int()>& f)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = 99;
        try {
            rc = f();
        } catch (...) {
            rc = 98;
        }
        std::_Exit(rc);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return 250;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Each test gets a folder of its own as the work directory, storage mode 1 and the out-of-core
// flag (test switches: the system's settings never reach its own file set).
class FileSetTest : public ::testing::Test {
public:
    void SetUp() override
    {
        HookCalls() = 0;
        GtmEpFailureHook = &CountingHook;
        const char* acTmp = std::getenv("TMPDIR");
        std::string strTemplate = std::string(acTmp != nullptr && *acTmp ? acTmp : "/tmp") + "/pcfilesXXXXXX";
        ASSERT_NE(::mkdtemp(strTemplate.data()), nullptr);
        dir = strTemplate;
        Switch();
    }
    void TearDown() override
    {
        GtmPointCloud::SetDefaultStorageMode(0);
        GtmEpOutOfCoreManager::ResetAll();
        GtmEpFailureHook = nullptr;
        std::error_code error;
        fs::remove_all(dir, error);
    }
    // The switches, set again after a reset of the out-of-core tables.
    void Switch()
    {
        GtmEpOutOfCoreManager::ResetAll();
        GtmEpOutOfCoreManager::SetOutOfCoreDefault(true);
        GtmEpOutOfCoreManager::SetWorkDirectory(dir.c_str());
        GtmPointCloud::SetDefaultStorageMode(1);
    }
    // The folder's files copied aside (to "<dir>-pristine"), and copied back over them.
    fs::path KeepPristine()
    {
        const fs::path pristine = fs::path(dir + "-pristine");
        fs::create_directories(pristine);
        for (const auto& e : fs::directory_iterator(dir)) fs::copy_file(e.path(), pristine / e.path().filename());
        return pristine;
    }
    void RestorePristine(const fs::path& pristine)
    {
        for (const auto& e : fs::directory_iterator(pristine))
            fs::copy_file(e.path(), fs::path(dir) / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    // A save under the failing storage: true when it went through without a refused write. The
    // layer-number file is a file of its own, written (without failures) after a save that went
    // through, as a caller does.
    static bool SaveUnderFailures(GtmPointCloud& cloud)
    {
        bool bSaved = false;
        try {
            bSaved = cloud.Save(false, false);
        } catch (const GtuException&) {
            bSaved = false;
        }
        if (bSaved) {
            failing_storage::Shared().failAt = 0;
            EXPECT_TRUE(cloud.WriteLayerNumberFileInFolder());
        }
        return bSaved && failing_storage::Shared().failures == 0;
    }
    std::unique_ptr<GtmPointCloud> Build(const std::vector<Row>& rows, const std::string& strName, bool bGather,
                                         bool bLayersAndValues = true)
    {
        auto pCloud = std::make_unique<GtmPointCloud>();
        RowReader reader(rows, strName, bGather, bLayersAndValues);
        EXPECT_TRUE(pCloud->BuildFromReader(&reader));
        return pCloud;
    }
    // Archive bytes of a cloud after the implementation kind 1, as a multi-point element writes it.
    Bytes Archive(GtmPointCloud& cloud, uint32_t nMode = 9)
    {
        archivetest::MemoryFile file;
        {
            GtmArchive ar(&file, nMode, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER,
                          false);
            ar << static_cast<uint32_t>(GTM_MULTIPOINT_IMPL_POINT_CLOUD) << cloud;
            ar.Close();
        }
        return file.Content();
    }
    void Unarchive(const Bytes& bytes, GtmPointCloud& cloud, uint32_t nMode = 10)
    {
        archivetest::MemoryFile file(bytes);
        GtmArchive ar(&file, nMode, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        uint32_t nKind = 0;
        ar >> nKind;
        ASSERT_EQ(nKind, 1u);
        ar >> cloud;
    }
    GtmEpOutOfCoreManager& PointManager(GtmPointCloud& cloud)
    {
        return *GtmEpOutOfCoreManager::Find(cloud.GetPointKey());
    }
    std::string dir;
};

// ---- basic and primitive information against the table

TEST_F(FileSetTest, BasicAndPrimitiveInformationAreTheByteRecordsOfTheTable)
{
    auto pCloud = Build(MakeRows(10), "cloud", false); // 80 points: node 0 over one leaf
    GtmPointCloud& cloud = *pCloud;
    ASSERT_EQ(cloud.GetNodeCount(), 1u);
    uint32_t nId = 0;
    ASSERT_TRUE(cloud.AddPointLayer("intensity", 1, &nId));
    ASSERT_TRUE(cloud.SetSourceFileName("scans/site-7.e57"));
    ASSERT_NE(cloud.PreparePrimitiveStorage(false, false), nullptr);
    cloud.SetPrimitiveRecords({{"pipe", 7}, {"", 0xFFFFFFFFFFull}});
    ASSERT_TRUE(cloud.Save(false, false));
    ASSERT_EQ(cloud.GetStoredProperties().size(), 1u);

    GtmEpMosptNode& node = *cloud.GetNode(0);
    GtmEpMospt& leaf = *cloud.GetMospt(0);
    ByteWriter expected;
    expected.u64(5)
        .u64(5)
        .u64(1)
        .u32(1)
        .u64(node.GetStorageId())
        .u64(node.GetStoredSize())
        .u64(node.GetStoredCapacity());
    expected.u64(1).u32(1).u64(leaf.GetStorageId()).u64(leaf.GetStoredSize()).u64(leaf.GetStoredCapacity());
    expected.u32(1).u32(1).u32(1).u32(1).u32(0); // vectors, colours, layers, values, not gathered
    expected.u64(1).u64(9).text("intensity").u32(0); // one point layer
    expected.u64(1).u64(80); // running totals
    expected.u32(0); // irregular cells
    expected.u64(1).u64(28).text(kSourceKey).u64(cloud.GetStoredProperties()[0].nStorageId);
    EXPECT_EQ(node.GetStoredSize(), 128u);
    EXPECT_EQ(leaf.GetStoredSize(), 176u);
    Bytes info;
    ASSERT_TRUE(PointManager(cloud).ReadStorageUserData(info));
    EXPECT_EQ(info, expected.get());

    Bytes property;
    ASSERT_TRUE(PointManager(cloud).ReadStorageFileContent(cloud.GetStoredProperties()[0].nStorageId, property));
    EXPECT_EQ(property, ByteWriter().u64(16).text("scans/site-7.e57").get());

    Bytes primitive;
    GtmEpOutOfCoreManager* pPrimitive = GtmEpOutOfCoreManager::Find(cloud.GetPrimitiveKeyOwner()->GetKey());
    ASSERT_NE(pPrimitive, nullptr);
    ASSERT_TRUE(pPrimitive->ReadStorageUserData(primitive));
    EXPECT_EQ(primitive, ByteWriter().u64(2).u64(4).text("pipe").u64(7).u64(0).u64(0xFFFFFFFFFFull).get());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "cloud_primitive"));
    EXPECT_EQ(HookCalls(), 0);
}

// ---- storage mode 1: saved by one process, opened by another

TEST_F(FileSetTest, SavedThroughTheArchiveAndOpenedInAnotherProcessGivesTheSameCloud)
{
    const std::vector<Row> rows = MakeRows(1500); // 12000 points: node 0 and eight leaf nodes
    const fs::path model = fs::path(dir) / "model.bin";
    ASSERT_EQ(InChild([&] {
                  auto pCloud = Build(rows, "cloud", true);
                  if (pCloud->GetNodeCount() != 9 || !pCloud->SetSourceFileName("scans/site-7.e57")) return 1;
                  if (pCloud->PreparePrimitiveStorage(false, false) == nullptr) return 2;
                  pCloud->SetPrimitiveRecords({{"pipe", 7}});
                  WriteFile(model, Archive(*pCloud));
                  return 0;
              }),
              0);
    EXPECT_TRUE(fs::exists(fs::path(dir) / "cloud"));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "cloud_layer"));
    EXPECT_TRUE(fs::exists(fs::path(dir) / "cloud_primitive"));

    GtmPointCloud cloud;
    Unarchive(ReadFile(model), cloud);
    EXPECT_EQ(cloud.GetNodeCount(), 9u);
    EXPECT_EQ(cloud.GetOpenedName(), "cloud");
    EXPECT_EQ(cloud.GetStorageDirectory(), dir);
    EXPECT_TRUE(cloud.IsPrimitiveReadOnly()); // the archive reader opens the primitive storage read-only
    EXPECT_EQ(cloud.GetSourceFileName(), "scans/site-7.e57");
    EXPECT_EQ(cloud.GetPrimitiveRecords(), (std::vector<GtmPointCloudPrimitiveRecord>{{"pipe", 7}}));
    EXPECT_TRUE(cloud.UsesGatheredNodeData());
    EXPECT_EQ(CloudRows(cloud), Sorted(rows));
    uint64_t histogram[5] = {};
    for (const Row& row : rows) ++histogram[row.layer];
    for (int l = 0; l < 5; ++l) EXPECT_EQ(cloud.GetLayerNumberHistogram()[l], histogram[l]) << l;
    EXPECT_TRUE(cloud.IsValid());
    EXPECT_EQ(HookCalls(), 0);

    // the layer numbers come through "_layer": without it every point has layer number 0; without
    // a primitive file the cloud has no primitive storage and is not primitive-read-only
    fs::remove(fs::path(dir) / "cloud_layer");
    fs::remove(fs::path(dir) / "cloud_primitive");
    GtmPointCloud without;
    Unarchive(ReadFile(model), without);
    EXPECT_FALSE(without.IsPrimitiveReadOnly());
    EXPECT_EQ(without.GetPrimitiveKeyOwner(), nullptr);
    EXPECT_TRUE(without.GetPrimitiveRecords().empty());
    const std::vector<Row> got = CloudRows(without);
    ASSERT_EQ(got.size(), rows.size());
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](const Row& r) { return r.layer == 0; }));
}

TEST_F(FileSetTest, ArchiveNamingAMissingFileLeavesTheCloudEmptyAndAPathIsRefused)
{
    const Bytes named = ByteWriter().u32(1).u32(7).text("nothing").get();
    GtmPointCloud cloud;
    Unarchive(named, cloud);
    EXPECT_EQ(cloud.GetNodeCount(), 0u);
    EXPECT_EQ(HookCalls(), 0);
    for (const char* acName : {"../cloud", "a/b", "..", ""}) {
        SCOPED_TRACE(acName);
        const std::string s = acName;
        GtmPointCloud other;
        EXPECT_THROW(Unarchive(ByteWriter().u32(1).u32(static_cast<uint32_t>(s.size())).text(s).get(), other),
                     GtmArchiveException);
    }
}

TEST_F(FileSetTest, ReadOnlyOpenRefusesEditsAndItsSaveWritesNothing)
{
    {
        auto pCloud = Build(MakeRows(10), "cloud", false);
        ASSERT_TRUE(pCloud->Save(false, false));
    }
    const Bytes before = ReadFile(fs::path(dir) / "cloud");
    GtmPointCloud cloud;
    cloud.OpenInFolder("cloud", true, false);
    ASSERT_TRUE(cloud.IsReadOnly());
    ASSERT_EQ(cloud.GetPointCount(), 80u);
    const double p[3] = {1, 1, 1};
    const float f[3] = {1, 1, 1};
    uint32_t nId = 0;
    struct Edit {
        const char* name;
        std::function<bool()> run;
    };
    const std::vector<Edit> edits = {
        {"AddPoint",
         [&] {
             cloud.AddPoint(p);
             return cloud.GetPointCount() != 80;
         }},
        {"InsertPoint", [&] { return cloud.InsertPoint(f, f, nullptr, nullptr, nullptr, nullptr); }},
        {"MovePoint", [&] { return cloud.MovePoint(0, f); }},
        {"RemovePoint", [&] { return cloud.RemovePoint(0); }},
        {"AddPointLayer", [&] { return cloud.AddPointLayer("x", 1, &nId); }},
        {"SetSourceFileName", [&] { return cloud.SetSourceFileName("x"); }},
        {"SetStoredProperty", [&] { return cloud.SetStoredProperty("k", {1}); }},
        {"Transform",
         [&] {
             const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
             return cloud.Transform(0, m) != nullptr;
         }},
    };
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        HookCalls() = 0;
        EXPECT_FALSE(edit.run());
        EXPECT_GT(HookCalls(), 0);
    }
    EXPECT_TRUE(cloud.Save(true, true)); // format 5: succeeds, writes nothing
    EXPECT_EQ(ReadFile(fs::path(dir) / "cloud"), before);
    EXPECT_EQ(cloud.GetPointCount(), 80u);
    // a read-only cloud of node format 0 cannot be saved
    GtmPointCloud format0;
    format0.SetStorageMode(0);
    format0.SetReadOnly(true);
    HookCalls() = 0;
    EXPECT_FALSE(format0.Save(false, false));
    EXPECT_EQ(HookCalls(), 1);
}

// ---- link files

TEST_F(FileSetTest, LinkFileRedirectsToTheTargetPocInTheLinkDirectory)
{
    const fs::path links = fs::path(dir) / "links", store = fs::path(dir) / "store";
    fs::create_directory(links);
    fs::create_directory(store);
    const std::vector<Row> rows = MakeRows(10, true); // no layer-number file beside the link: layer numbers 0
    GtmEpOutOfCoreManager::SetWorkDirectory(store.c_str());
    {
        auto pCloud = Build(rows, "site7.poc", false);
        ASSERT_TRUE(pCloud->Save(false, false));
    }
    WriteFile(links / "site", ByteWriter().text("LINK_TO:5:site7").get());
    GtmEpOutOfCoreManager::SetExtraPathSetting(store.c_str());
    GtmEpOutOfCoreManager::SetWorkDirectory(links.c_str());
    GtmPointCloud cloud;
    cloud.OpenInFolder("site", false, false);
    EXPECT_EQ(cloud.GetOpenedName(), "site7.poc");
    EXPECT_EQ(cloud.GetStorageDirectory(), store.string());
    EXPECT_EQ(cloud.GetName(), "site");
    EXPECT_EQ(cloud.GetFolder(), links.string());
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), links.string()); // restored after Open
    EXPECT_EQ(CloudRows(cloud), Sorted(rows));

    // mended: saving keeps the name, so the archive still names the link file and reopens it
    const Bytes archive = Archive(cloud);
    EXPECT_EQ(cloud.GetName(), "site");
    GtmPointCloud again;
    Unarchive(archive, again);
    EXPECT_EQ(CloudRows(again), Sorted(rows));
}

TEST_F(FileSetTest, LinkFilesWithBadLengthsOrPathsAreNoLinks)
{
    struct Case {
        const char* name;
        std::string content;
        std::string target; // empty: no link
    };
    const std::vector<Case> cases = {
        {"five characters", "LINK_TO:5:site7", "site7"},
        {"more bytes after the path", "LINK_TO:3:abcdef", "abc"},
        {"length 0", "LINK_TO:0:site7", ""},
        {"path shorter than announced", "LINK_TO:9:site7", ""},
        {"negative length", "LINK_TO:-5:site7", ""},
        {"blank before the length", "LINK_TO: 5:site7", ""},
        {"huge length", "LINK_TO:99999999999999999999999:x", ""},
        {"no colon", "LINK_TO:5", ""},
        {"no length", "LINK_TO::site7", ""},
        {"other head", "LINK_XX:5:site7", ""},
        {"head only", "LINK_TO:", ""},
        {"short head", "LINK", ""},
        {"target leaves the directory", "LINK_TO:8:../site7", ""},
        {"target with a slash", "LINK_TO:7:a/site7", ""},
        {"target with a NUL", std::string("LINK_TO:3:a\0b", 13), ""},
    };
    const fs::path path = fs::path(dir) / "link";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, Bytes(c.content.begin(), c.content.end()));
        std::string strTarget = "old";
        EXPECT_EQ(GtmPointCloud::ReadLinkFile(path.string(), strTarget), !c.target.empty());
        EXPECT_EQ(strTarget, c.target);
    }
    std::string strTarget;
    EXPECT_FALSE(GtmPointCloud::ReadLinkFile((fs::path(dir) / "missing").string(), strTarget));
    // every truncation of a good link file
    const std::string good = "LINK_TO:12:site7-north1";
    for (size_t n = 0; n < good.size(); ++n) {
        WriteFile(path, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_FALSE(GtmPointCloud::ReadLinkFile(path.string(), strTarget)) << n;
    }
}

// ---- gathered groups and previews

TEST_F(FileSetTest, GatheredGroupsAndPreviewsAreWrittenAsTheTablesSayAndReusedInPlace)
{
    auto pCloud = Build(MakeRows(1500), "cloud", true);
    GtmPointCloud& cloud = *pCloud;
    ASSERT_EQ(cloud.GetNodeCount(), 9u);
    ASSERT_TRUE(cloud.Save(false, false));
    const GtmPointCloudGatheredIndex index = cloud.GetGatheredIndex();
    // a two-level tree: group 0 and chunk 0 hold all nine nodes and eight leaves
    EXPECT_EQ(index.nodeGroups, std::vector<int32_t>(9, 0));
    std::vector<int32_t> leavesInGroup0;
    std::vector<uint32_t> leavesInOrder; // the leaves of nodes 1 ... 8
    size_t nLeafEntryBytes = 0;
    for (uint32_t i = 0; i < cloud.GetMosptCount(); ++i) {
        leavesInGroup0.push_back(cloud.GetMospt(i) != nullptr ? 0 : -1);
        nLeafEntryBytes += cloud.GetMospt(i) != nullptr ? 28 : 4;
    }
    for (uint32_t i = 1; i < 9; ++i) leavesInOrder.push_back(static_cast<uint32_t>(cloud.GetNode(i)->GetMosptIndex()));
    EXPECT_EQ(index.leafGroups, leavesInGroup0);
    EXPECT_EQ(index.nodeChunks, std::vector<int32_t>(9, 0));
    ASSERT_EQ(index.nodeGroupIds.size(), 1u);
    ASSERT_EQ(index.leafGroupIds.size(), 1u);
    ASSERT_EQ(index.nodeChunkPointIds.size(), 1u);
    ASSERT_EQ(index.nodeChunkValueIds.size(), 1u);
    ASSERT_EQ(index.leafChunkValueIds.size(), 1u);

    // group block: i32 count, {i32 index, i32 length, the node's record}
    ByteWriter nodeGroup;
    nodeGroup.i32(9);
    for (int32_t i = 0; i < 9; ++i) {
        Bytes record;
        ASSERT_TRUE(cloud.GetNode(i)->WriteRecord(&record));
        nodeGroup.i32(i).i32(128).bytes(record);
    }
    Bytes block;
    ASSERT_TRUE(PointManager(cloud).ReadStorageFileContent(index.nodeGroupIds[0], block));
    EXPECT_EQ(block, nodeGroup.get());
    // preview block: u32 count, {u32 index, u32 length, the leaf's encoding}
    ByteWriter values;
    values.u32(8);
    for (uint32_t i : leavesInOrder) {
        Bytes encoded;
        ASSERT_TRUE(cloud.GetMospt(i)->EncodeValue16(encoded));
        values.u32(i).u32(static_cast<uint32_t>(encoded.size())).bytes(encoded);
    }
    ASSERT_TRUE(PointManager(cloud).ReadStorageFileContent(index.leafChunkValueIds[0], block));
    EXPECT_EQ(block, values.get());
    // the index in the basic information: after the flags of the two lists (field 11 = 1)
    Bytes info;
    ASSERT_TRUE(PointManager(cloud).ReadStorageUserData(info));
    const size_t nAt = 8 + 8 + 8 + 9 * 28 + 8 + nLeafEntryBytes + 16;
    EXPECT_EQ(U32At(info, nAt), 1u);
    EXPECT_EQ(U32At(info, nAt + 4), 9u);
    EXPECT_EQ(U32At(info, nAt + 8), 0u);

    // Saved again, with and without regathering: the same groups and chunks. The blocks of a saved
    // state are never rewritten in place (a failed save would leave the file set mixed): each save
    // writes them anew and removes the earlier ones once its basic information is written.
    const auto sameMembership = [](const GtmPointCloudGatheredIndex& a, const GtmPointCloudGatheredIndex& b) {
        return a.nodeGroups == b.nodeGroups && a.leafGroups == b.leafGroups && a.nodeChunks == b.nodeChunks
            && a.leafChunks == b.leafChunks && a.nodeGroupIds.size() == b.nodeGroupIds.size()
            && a.leafGroupIds.size() == b.leafGroupIds.size()
            && a.nodeChunkPointIds.size() == b.nodeChunkPointIds.size()
            && a.leafChunkValueIds.size() == b.leafChunkValueIds.size();
    };
    ASSERT_TRUE(cloud.Save(false, false));
    EXPECT_TRUE(sameMembership(cloud.GetGatheredIndex(), index));
    ASSERT_TRUE(cloud.Save(true, true));
    EXPECT_TRUE(sameMembership(cloud.GetGatheredIndex(), index));
    const GtmPointCloudGatheredIndex last = cloud.GetGatheredIndex();
    EXPECT_EQ(HookCalls(), 0);

    // opened again, the nodes and leaves come from the groups
    pCloud.reset();
    GtmPointCloud opened;
    opened.OpenInFolder("cloud", true, false);
    EXPECT_EQ(opened.GetGatheredIndex(), last);
    EXPECT_TRUE(opened.IsValid());
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(FileSetTest, GatheringACloudWhoseRootIsALeafMakesOneGroupOfEachKind)
{
    auto pCloud = Build(MakeRows(10), "cloud", true);
    ASSERT_TRUE(pCloud->Save(false, false));
    const GtmPointCloudGatheredIndex& index = pCloud->GetGatheredIndex();
    EXPECT_EQ(index.nodeGroups, std::vector<int32_t>{0});
    EXPECT_EQ(index.leafGroups, std::vector<int32_t>{0});
    EXPECT_EQ(index.nodeGroupIds.size(), 1u);
    EXPECT_EQ(index.leafGroupIds.size(), 1u);
    EXPECT_EQ(index.nodeChunks, std::vector<int32_t>{0});
    EXPECT_EQ(index.leafChunks, std::vector<int32_t>{0});
    EXPECT_EQ(HookCalls(), 0);
}

TEST_F(FileSetTest, EditedCloudSavedWithoutRegatherOpensWithTheEditsNotTheOldGroups)
{
    std::vector<Row> rows = MakeRows(1500);
    {
        auto pCloud = Build(rows, "cloud", true);
        ASSERT_TRUE(pCloud->Save(false, false));
        ASSERT_TRUE(pCloud->WriteLayerNumberFileInFolder());
    }
    {
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", false, false);
        InsertLineOfPoints(cloud, rows);
        ASSERT_TRUE(cloud.CommitEdits(true));
        ASSERT_TRUE(cloud.Save(false, false));
        ASSERT_TRUE(cloud.WriteLayerNumberFileInFolder());
    }
    GtmPointCloud opened;
    opened.OpenInFolder("cloud", false, false);
    EXPECT_EQ(CloudRows(opened), Sorted(rows));
    EXPECT_TRUE(opened.IsValid());
}

// Edits right after opening: the removal flags, which are not stored, are made when needed.
TEST_F(FileSetTest, EditsOfACloudJustOpenedFromItsFilesTakeEffect)
{
    const std::vector<Row> rows = MakeRows(1500); // node 0 and eight leaf nodes
    {
        GtmPointCloud built;
        RowReader reader(rows, "cloud", false, true, false); // no vectors: small transforms stay in place
        ASSERT_TRUE(built.BuildFromReader(&reader));
        ASSERT_TRUE(built.Save(false, false));
        ASSERT_TRUE(built.WriteLayerNumberFileInFolder());
    }
    const auto points = [](GtmPointCloud& cloud) {
        std::vector<std::array<float, 3>> v(cloud.GetPointCount());
        for (size_t i = 0; i < v.size(); ++i) EXPECT_TRUE(cloud.GetPoint(i, v[i].data()));
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<std::array<float, 3>> original;
    for (const Row& row : rows) original.push_back({row.x, row.y, row.z});
    std::sort(original.begin(), original.end());
    const std::array<double, 16> shift = {1, 0, 0, 0.01, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const char* edits[] = {"remove", "move", "transform"};
    for (const char* edit : edits) {
        SCOPED_TRACE(edit);
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", false, false);
        ASSERT_EQ(cloud.GetPointCount(), rows.size());
        std::vector<std::array<float, 3>> expected = original;
        std::array<float, 3> p{};
        ASSERT_TRUE(cloud.GetPoint(10, p.data()));
        const auto at = std::find(expected.begin(), expected.end(), p);
        ASSERT_NE(at, expected.end());
        if (std::string(edit) == "remove") {
            ASSERT_TRUE(cloud.RemovePoint(10));
            expected.erase(at);
        } else if (std::string(edit) == "move") {
            const std::array<float, 3> to{7.5f, 7.5f, 0.5f};
            ASSERT_TRUE(cloud.MovePoint(10, to.data()));
            *at = to;
        } else {
            ASSERT_EQ(cloud.Transform(1e-12, shift.data()), &cloud);
            for (auto& q : expected) q[0] = static_cast<float>(q[0] + 0.01);
        }
        ASSERT_TRUE(cloud.CommitEdits(true));
        EXPECT_TRUE(cloud.IsValid());
        const auto got = points(cloud);
        ASSERT_EQ(got.size(), expected.size());
        std::sort(expected.begin(), expected.end());
        for (size_t i = 0; i < got.size(); ++i)
            for (int a = 0; a < 3; ++a) ASSERT_NEAR(got[i][a], expected[i][a], 1e-5) << i;
    }
    EXPECT_EQ(HookCalls(), 0);
}

// A save that fails at any one write (or from any write on: a full device) leaves the file set
// as it was before the save or as the save meant to leave it, never a mixture of both.
TEST_F(FileSetTest, SaveFailingAtAnyWriteLeavesTheFilesAsBeforeOrAsAfter)
{
    const std::vector<Row> before = MakeRows(1500); // node 0 and eight leaf nodes
    {
        auto pCloud = Build(before, "cloud", false);
        ASSERT_TRUE(pCloud->Save(false, false));
        ASSERT_TRUE(pCloud->WriteLayerNumberFileInFolder());
    }
    const fs::path pristine = KeepPristine();
    const auto restore = [&] { RestorePristine(pristine); };
    const auto rowOf = [](GtmPointCloud& cloud, uint64_t i) {
        float p[3] = {}, v[3] = {};
        uint8_t c[4] = {}, layer = 0;
        uint16_t value = 0;
        EXPECT_TRUE(cloud.GetPoint(i, p) && cloud.GetVector(i, v) && cloud.GetColour(i, c)
                    && cloud.GetLayerNumber(i, &layer) && cloud.GetValue16(i, &value));
        return Row{p[0], p[1], p[2], v[0], v[1], v[2], c[0], c[1], c[2], c[3], layer, value};
    };
    // The edits: a removal, a move into another octant and 600 points more in one leaf.
    const auto edit = [&](GtmPointCloud& cloud, std::vector<Row>& rows) {
        const Row removed = rowOf(cloud, 5);
        Row moved = rowOf(cloud, 7);
        ASSERT_TRUE(cloud.RemovePoint(5));
        const float to[3] = {7.5f, 7.5f, 0.5f};
        ASSERT_TRUE(cloud.MovePoint(7, to));
        rows.erase(std::find(rows.begin(), rows.end(), removed));
        auto at = std::find(rows.begin(), rows.end(), moved);
        ASSERT_NE(at, rows.end());
        moved.x = to[0], moved.y = to[1], moved.z = to[2];
        *at = moved;
        InsertLineOfPoints(cloud, rows);
        ASSERT_TRUE(cloud.CommitEdits(true));
    };
    std::vector<Row> after;
    for (bool bKeepFailing : {false, true}) {
        bool bSaved = false;
        for (int n = 1; n <= 400 && !bSaved; ++n) {
            SCOPED_TRACE(std::string(bKeepFailing ? "full from write " : "failing write ") + std::to_string(n));
            restore();
            Switch();
            after = before;
            failing_storage::Install(n, bKeepFailing);
            {
                GtmPointCloud cloud;
                cloud.OpenInFolder("cloud", false, false);
                ASSERT_EQ(cloud.GetPointCount(), before.size());
                edit(cloud, after);
                bSaved = SaveUnderFailures(cloud);
            }
            failing_storage::Uninstall();
            Switch();
            GtmPointCloud opened;
            opened.OpenInFolder("cloud", false, false);
            const std::vector<Row> got = CloudRows(opened);
            if (bSaved) {
                EXPECT_EQ(got, Sorted(after));
            } else {
                EXPECT_TRUE(got == Sorted(before) || got == Sorted(after)) << got.size() << " points";
            }
            EXPECT_TRUE(opened.IsValid());
        }
        EXPECT_TRUE(bSaved); // every write of the save was tried
    }
    std::error_code error;
    fs::remove_all(pristine, error);
}

// Mended: the primitive information lives in a storage of its own and was written after the
// points' basic information (the commit point): a failure there left the new points with the old
// layer-number file, and the files were refused. A save that fails at any one write leaves the
// points and the primitive records of one and the same state, before the save or after it; on a
// full device (every write from the n-th on fails) the files open, the points are of one state.
TEST_F(FileSetTest, SaveFailingAtAnyWriteKeepsThePrimitiveRecordsWithTheirPoints)
{
    using Records = std::vector<GtmPointCloudPrimitiveRecord>;
    const std::vector<Row> before = MakeRows(1500);
    const Records beforeRecords = {{"pipe", 7}}, afterRecords = {{"pipe", 8}, {"duct", 9}};
    {
        auto pCloud = Build(before, "cloud", false);
        ASSERT_NE(pCloud->PreparePrimitiveStorage(false, false), nullptr);
        pCloud->SetPrimitiveRecords(beforeRecords);
        ASSERT_TRUE(pCloud->Save(false, false));
        ASSERT_TRUE(pCloud->WriteLayerNumberFileInFolder());
    }
    const fs::path pristine = KeepPristine();
    for (bool bKeepFailing : {false, true}) {
        bool bSaved = false;
        for (int n = 1; n <= 200 && !bSaved; ++n) {
            SCOPED_TRACE(std::string(bKeepFailing ? "full from write " : "failing write ") + std::to_string(n));
            RestorePristine(pristine);
            Switch();
            std::vector<Row> after = before;
            failing_storage::Install(n, bKeepFailing);
            {
                GtmPointCloud cloud;
                cloud.OpenInFolder("cloud", false, false);
                ASSERT_EQ(cloud.GetPrimitiveRecords(), beforeRecords);
                float p[3] = {};
                ASSERT_TRUE(cloud.GetPoint(5, p));
                after.erase(std::find_if(after.begin(), after.end(),
                                         [&](const Row& r) { return r.x == p[0] && r.y == p[1] && r.z == p[2]; }));
                ASSERT_TRUE(cloud.RemovePoint(5));
                ASSERT_TRUE(cloud.CommitEdits(true));
                cloud.SetPrimitiveRecords(afterRecords);
                bSaved = SaveUnderFailures(cloud);
            }
            failing_storage::Uninstall();
            Switch();
            GtmPointCloud opened;
            try {
                opened.OpenInFolder("cloud", false, false);
            } catch (const GtuException&) {
                ADD_FAILURE() << "the files are refused";
                continue;
            }
            const std::vector<Row> got = CloudRows(opened);
            const bool bAfter = got.size() == after.size();
            EXPECT_EQ(got, Sorted(bAfter ? after : before));
            // On a full device the primitive information of the new state stays when the commit
            // fails right after it: writing the old one back is refused too.
            const Records records = opened.GetPrimitiveRecords();
            if (bKeepFailing) {
                EXPECT_TRUE(records == beforeRecords || records == afterRecords);
            } else {
                EXPECT_EQ(records, bAfter ? afterRecords : beforeRecords);
            }
            EXPECT_TRUE(bAfter || !bSaved);
        }
        EXPECT_TRUE(bSaved); // every write of the save was tried
    }
    std::error_code error;
    fs::remove_all(pristine, error);
}

// ---- the layer-number file

TEST_F(FileSetTest, LayerNumberFileIsTheTableWithItsOffsetsPatchedAndAllZeroHistogram)
{
    auto pCloud = Build(MakeRows(10, true), "cloud", false); // every layer number 0
    GtmPointCloud& cloud = *pCloud;
    ASSERT_TRUE(cloud.Save(false, false));
    ASSERT_TRUE(cloud.WriteLayerNumberFileInFolder());
    EXPECT_EQ(cloud.GetNodeDataFileName(), "cloud_layer");
    const Bytes file = ReadFile(fs::path(dir) / "cloud_layer");
    uint32_t nCount = 0;
    uint8_t nBits = 0;
    const Bytes leafBytes = cloud.GetMospt(0)->GetPointData().GetCompressedLayerNumbers(nCount, nBits);
    EXPECT_EQ(nBits, 0);
    const uint32_t nLeafCount = nCount;
    const Bytes nodeBytes = cloud.GetNode(0)->GetSample().GetCompressedLayerNumbers(nCount, nBits);
    ByteWriter expected;
    expected.u64(2).bytes(Bytes(1024, 0));
    const uint64_t nLeafRecord = 1048 + 8 + 8; // 1048 + 8m + 8n
    const uint64_t nNodeRecord = nLeafRecord + 13 + leafBytes.size() + 4;
    expected.u64(1).u64(nLeafRecord).u64(1).u64(nNodeRecord);
    expected.u32(0).u32(nLeafCount).u8(0).u32(static_cast<uint32_t>(leafBytes.size())).bytes(leafBytes).u32(0xFFFFFFFF);
    expected.u32(0).u32(nCount).u8(nBits).u32(static_cast<uint32_t>(nodeBytes.size())).bytes(nodeBytes).u32(0xFFFFFFFF);
    expected.u64(80);
    for (int i = 1; i < 256; ++i) expected.u64(0);
    EXPECT_EQ(file, expected.get());
    // no temporary file is left beside it
    size_t nFiles = 0;
    for (const auto& e : fs::directory_iterator(dir))
        nFiles += e.path().filename().string().rfind("cloud_layer", 0) == 0;
    EXPECT_EQ(nFiles, 1u);
}

TEST_F(FileSetTest, LayerNumberFilesOfOlderVersionsAndDamagedOnesAreReadAsTheTableSays)
{
    auto pCloud = Build(MakeRows(10), "cloud", false);
    GtmPointCloud& cloud = *pCloud;
    const fs::path path = fs::path(dir) / "hand_layer";
    // leaf 0: 80 layer numbers as they are (8 bits, zlib of the bytes is the point data's own form)
    uint32_t nCount = 0;
    uint8_t nBits = 0;
    const Bytes leafBytes = cloud.GetMospt(0)->GetPointData().GetCompressedLayerNumbers(nCount, nBits);
    const auto head = [&](uint64_t nVersion) {
        ByteWriter w;
        w.u64(nVersion).bytes(Bytes(1024, 0)).u64(1).u64(0).u64(1).u64(0);
        w.u32(0)
            .u32(nCount)
            .u8(nBits)
            .u32(static_cast<uint32_t>(leafBytes.size()))
            .bytes(leafBytes)
            .u32(0xFFFFFFFF)
            .u32(0x80000000);
        return w;
    };
    ByteWriter v0 = head(0);
    ByteWriter v1 = head(1);
    for (int i = 0; i < 256; ++i) v1.i32(i == 3 ? -2 : i);
    ByteWriter v2 = head(2);
    for (int i = 0; i < 256; ++i) v2.u64(1000 + i);
    // The same record damaged: its zlib check value, or a stream one packed byte short.
    ASSERT_GT(nBits, 0);
    Bytes damagedBytes = leafBytes;
    damagedBytes.back() ^= 0x5A;
    const auto withRecord = [&](uint32_t nValues, uint8_t nValueBits, const Bytes& record) {
        ByteWriter w;
        w.u64(0).bytes(Bytes(1024, 0)).u64(1).u64(0).u64(1).u64(0);
        w.u32(0)
            .u32(nValues)
            .u8(nValueBits)
            .u32(static_cast<uint32_t>(record.size()))
            .bytes(record)
            .u32(0xFFFFFFFF)
            .u32(0x80000000);
        return w.get();
    };
    const auto deflated = [](const Bytes& packed) {
        uLongf n = compressBound(static_cast<uLong>(packed.size()));
        Bytes out(n);
        EXPECT_EQ(compress(out.data(), &n, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
        out.resize(n);
        return out;
    };
    const size_t nPacked = (size_t{nCount} * nBits + 7) / 8;
    const Bytes shortBytes = deflated(Bytes(nPacked - 1, 0x11));
    const auto nFitting = static_cast<uint32_t>((nPacked - 1) * 8 / nBits);
    const Bytes shortBytes8 = deflated(Bytes(nCount - 1, 3));
    struct Case {
        const char* name;
        Bytes bytes;
        bool bRead;
        uint64_t nCounter3; // histogram[3] after the read
    };
    const uint64_t kNone = ~uint64_t{0};
    const std::vector<Case> cases = {
        {"version 0: no histogram", v0.get(), true, kNone},
        {"version 1: 32-bit counters widened with their sign", v1.get(), true, static_cast<uint64_t>(int64_t{-2})},
        {"version 2", v2.get(), true, 1003},
        {"leaf beyond the list",
         ByteWriter().u64(0).bytes(Bytes(1024, 0)).u64(0).u64(0).u32(5).u32(0).u8(0).u32(0).get(), false, kNone},
        {"length beyond the file",
         ByteWriter().u64(0).bytes(Bytes(1024, 0)).u64(0).u64(0).u32(0).u32(0).u8(0).u32(1000).get(), false, kNone},
        {"damaged compressed record", withRecord(nCount, nBits, damagedBytes), false, kNone},
        {"compressed record one packed byte short", withRecord(nCount, nBits, shortBytes), false, kNone},
        {"compressed record of all its values", withRecord(nFitting, nBits, shortBytes), true, kNone},
        {"8-bit record one value short", withRecord(nCount, 8, shortBytes8), false, kNone},
        {"8-bit record of all its values", withRecord(nCount - 1, 8, shortBytes8), true, kNone},
        {"bits 3", ByteWriter().u64(0).bytes(Bytes(1024, 0)).u64(0).u64(0).u32(0).u32(0).u8(3).u32(0).get(), false,
         kNone},
        {"more values than points",
         ByteWriter().u64(0).bytes(Bytes(1024, 0)).u64(0).u64(0).u32(0).u32(0xFFFFFFFF).u8(0).u32(0).get(), false,
         kNone},
        {"bits 3 in a whole file", withRecord(0, 3, {}), false, kNone},
        {"8-bit record of one value more than the leaf's points",
         withRecord(nCount + 1, 8, deflated(Bytes(nCount + 1, 3))), false, kNone},
        {"8-bit record of as many values as the leaf's points", withRecord(nCount, 8, deflated(Bytes(nCount, 3))), true,
         kNone},
        {"leaf count beyond the file", ByteWriter().u64(2).bytes(Bytes(1024, 0)).u64(1ull << 60).get(), false, kNone},
        {"node count beyond the file", ByteWriter().u64(2).bytes(Bytes(1024, 0)).u64(0).u64(~0ull).get(), false, kNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(path, c.bytes);
        std::memset(const_cast<uint64_t*>(cloud.GetLayerNumberHistogram()), 0xFF, 256 * 8);
        EXPECT_EQ(cloud.ReadLayerNumberFile(path.string()), c.bRead);
        if (c.bRead) { EXPECT_EQ(cloud.GetLayerNumberHistogram()[3], c.nCounter3); }
    }
    // every truncation of the version-2 file fails, short of the whole (inside the histogram at
    // its first and last counters and at every 7th byte between)
    const Bytes whole = v2.get();
    const size_t nHistogram = whole.size() - 2048;
    for (size_t n = 0; n < whole.size(); n += n < nHistogram + 16 || n + 16 >= whole.size() ? 1 : 7) {
        WriteFile(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)));
        EXPECT_FALSE(cloud.ReadLayerNumberFile(path.string())) << n;
        if (n < nHistogram) continue;
        // a short histogram leaves no counts, not the ones read before
        for (int i = 0; i < 256; ++i) ASSERT_EQ(cloud.GetLayerNumberHistogram()[i], kNone) << n << " counter " << i;
        WriteFile(path, whole);
        ASSERT_TRUE(cloud.ReadLayerNumberFile(path.string()));
        ASSERT_EQ(cloud.GetLayerNumberHistogram()[0], 1000u);
    }
    EXPECT_TRUE(cloud.ReadLayerNumberFile((fs::path(dir) / "missing").string()));
}

// ---- damaged basic information

// A basic information laid by hand: format 5, no nodes and no leaves, no gathering.
ByteWriter EmptyInfo(uint64_t nFormat = 5, uint64_t nNeeded = 5)
{
    ByteWriter w;
    w.u64(nFormat).u64(nNeeded).u64(0).u64(0).u32(0).u32(0).u32(0).u32(0);
    if (nFormat >= 4) w.u32(0);
    return w;
}

TEST_F(FileSetTest, BasicInformationThatIsShortOrLiesIsRefused)
{
    {
        auto pCloud = Build(MakeRows(1500), "cloud", true);
        uint32_t nId = 0;
        ASSERT_TRUE(pCloud->AddPointLayer("intensity", 1, &nId));
        ASSERT_TRUE(pCloud->SetSourceFileName("scan"));
        ASSERT_NE(pCloud->PreparePrimitiveStorage(false, false), nullptr);
        pCloud->SetPrimitiveRecords({{"pipe", 7}, {"duct", 9}});
        ASSERT_TRUE(pCloud->Save(false, false));
    }
    GtmPointCloud cloud;
    cloud.OpenInFolder("cloud", false, false);
    ASSERT_EQ(cloud.GetPrimitiveRecords().size(), 2u);
    GtmEpOutOfCoreManager& manager = PointManager(cloud);
    Bytes good;
    ASSERT_TRUE(manager.ReadStorageUserData(good));
    GtmEpOutOfCoreManager::SetDiscarding(cloud.GetPointKey()); // the records stay while the lists are rebuilt
    const auto read = [&](const Bytes& info) {
        EXPECT_TRUE(manager.WriteStorageUserData(info));
        cloud.ReadBasicInfoAndCreateMospt();
    };
    // every truncation of a gathered basic information with a layer and a property
    for (size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW(read(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))), GtmArchiveException)
            << n;
    EXPECT_NO_THROW(read(good));
    EXPECT_EQ(cloud.GetNodeCount(), 9u);
    // the presence word of the first node entry (after format, format needed and node count)
    Bytes presence2 = good;
    ASSERT_EQ(U32At(presence2, 24), 1u);
    presence2[24] = 2;
    EXPECT_THROW(read(presence2), GtmArchiveException);

    // every truncation of the primitive information (none at all is no record)
    GtmEpOutOfCoreManager& primitive = *GtmEpOutOfCoreManager::Find(cloud.GetPrimitiveKeyOwner()->GetKey());
    Bytes goodPrimitive;
    ASSERT_TRUE(primitive.ReadStorageUserData(goodPrimitive));
    for (size_t n = 1; n < goodPrimitive.size(); ++n) {
        ASSERT_TRUE(primitive.WriteStorageUserData(
            Bytes(goodPrimitive.begin(), goodPrimitive.begin() + static_cast<std::ptrdiff_t>(n))));
        EXPECT_THROW(read(good), GtmArchiveException) << n;
    }
    ASSERT_TRUE(primitive.WriteStorageUserData(ByteWriter().u64(1ull << 59).get()));
    EXPECT_THROW(read(good), GtmArchiveException);
    ASSERT_TRUE(primitive.WriteStorageUserData(goodPrimitive));
    // every truncation of the stored source-file name: no name, the hook tells
    uint64_t nProperty = cloud.GetStoredProperties()[0].nStorageId;
    const Bytes name = ByteWriter().u64(4).text("scan").get();
    for (size_t n = 0; n < name.size(); ++n) {
        // a contained file of the saved state is written anew (never in place): the basic
        // information, whose last word is the property's id, is pointed at the new one
        ASSERT_TRUE(manager.WriteStorageFileContent(
            nProperty, Bytes(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(n))));
        Bytes pointed = good;
        for (size_t k = 0; k < 8; ++k) pointed[pointed.size() - 8 + k] = static_cast<uint8_t>(nProperty >> (8 * k));
        read(pointed);
        HookCalls() = 0;
        EXPECT_EQ(cloud.GetSourceFileName(), "") << n;
        EXPECT_EQ(HookCalls(), 1) << n;
    }

    struct Case {
        const char* name;
        Bytes bytes;
        bool bAccepted;
    };
    const auto tail
        = [](ByteWriter w) { return w.u64(0).u64(0).u32(0).u64(0).get(); }; // layers, totals, irregular, properties
    const std::vector<Case> cases = {
        {"empty cloud", tail(EmptyInfo()), true},
        {"format 6 read by format 5", tail(EmptyInfo(6, 5)), true},
        {"format needed 6", tail(EmptyInfo(5, 6)), false},
        {"format 3: no gathered flag", tail(EmptyInfo(3, 3)), true},
        {"format beyond i64", tail(EmptyInfo(~0ull, 5)), false},
        {"node count beyond the record", ByteWriter().u64(5).u64(5).u64(1ull << 62).get(), false},
        {"presence 2", ByteWriter().u64(5).u64(5).u64(1).u32(2).bytes(Bytes(60, 0)).get(), false},
        {"leaf count beyond the record", ByteWriter().u64(5).u64(5).u64(0).u64(~0ull).get(), false},
        {"layer count beyond the record", ByteWriter(EmptyInfo()).u64(1ull << 61).get(), false},
        {"layer name longer than the record", ByteWriter(EmptyInfo()).u64(1).u64(1ull << 40).text("abc").u32(0).get(),
         false},
        {"layer id not its position", ByteWriter(EmptyInfo()).u64(1).u64(1).text("a").u32(4).u64(0).u32(0).u64(0).get(),
         false},
        {"total count beyond the record", ByteWriter(EmptyInfo()).u64(0).u64(1ull << 61).get(), false},
        {"property count beyond the record", ByteWriter(EmptyInfo()).u64(0).u64(0).u32(0).u64(1ull << 60).get(), false},
        {"property key longer than the record",
         ByteWriter(EmptyInfo()).u64(0).u64(0).u32(0).u64(1).u64(99).text("k").u64(1).get(), false},
        {"gathered array count beyond the record",
         ByteWriter().u64(5).u64(5).u64(0).u64(0).u32(0).u32(0).u32(0).u32(0).u32(1).u32(0x40000000).get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.bAccepted)
            EXPECT_NO_THROW(read(c.bytes));
        else
            EXPECT_THROW(read(c.bytes), GtmArchiveException);
    }

    // each attribute flag in its own place: the four words after the node and leaf entries
    // (u32 presence, then three u64 when present) of the saved record, where all four are 1
    size_t at = 16;
    for (int list = 0; list < 2; ++list) {
        const uint64_t n = U32At(good, at) | uint64_t{U32At(good, at + 4)} << 32;
        at += 8;
        for (uint64_t i = 0; i < n; ++i) at += U32At(good, at) == 1 ? 28 : 4;
    }
    const char* flagNames[] = {"vectors", "colours", "layer numbers", "16-bit values"};
    for (size_t flag = 0; flag < 4; ++flag) {
        SCOPED_TRACE(flagNames[flag]);
        Bytes one = good;
        ASSERT_EQ(U32At(one, at + 4 * flag), 1u);
        one[at + 4 * flag] = 0;
        read(one);
        EXPECT_EQ(cloud.HasVectors(), flag != 0);
        EXPECT_EQ(cloud.HasColours(), flag != 1);
        EXPECT_EQ(cloud.HasLayerNumbers(), flag != 2);
        EXPECT_EQ(cloud.HasValue16(), flag != 3);
    }
    // format 4 has the gathered flag too, before the point layers
    read(ByteWriter(EmptyInfo(4, 4)).u64(1).u64(1).text("a").u32(0).u64(0).u32(0).u64(0).get());
    ASSERT_EQ(cloud.GetPointLayers().size(), 1u);
    EXPECT_EQ(cloud.GetPointLayers()[0].name, "a");
}

TEST_F(FileSetTest, DamagedGroupBlocksAndPropertiesFallBackOrFailWithoutACrash)
{
    GtmPointCloudGatheredIndex index;
    uint64_t nProperty = 0;
    {
        auto pCloud = Build(MakeRows(1500), "cloud", true);
        ASSERT_TRUE(pCloud->SetSourceFileName("scan"));
        ASSERT_TRUE(pCloud->Save(false, false));
        index = pCloud->GetGatheredIndex();
        nProperty = pCloud->GetStoredProperties()[0].nStorageId;
    }
    Bytes group;
    {
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", false, false);
        ASSERT_TRUE(PointManager(cloud).ReadStorageFileContent(index.nodeGroupIds[0], group));
    }
    // every truncation of the node group: the nodes it no longer holds are read from their own
    // records (the hook tells), and the cloud is whole
    for (size_t n = 0; n < group.size(); n += 37) {
        SCOPED_TRACE(n);
        {
            // damaged in place on disk, through the storage itself (a cloud's own writes never
            // touch the blocks of its saved state in place)
            std::unique_ptr<GtmEpOutOfCoreMemoryStorage> pStorage;
            ASSERT_EQ(st_CreateOutOfCoreMemoryStorage(dir, true, "cloud", 2, pStorage), 0);
            uint64_t nId = index.nodeGroupIds[0];
            pStorage->WriteFileContent(nId, Bytes(group.begin(), group.begin() + static_cast<std::ptrdiff_t>(n)));
            ASSERT_EQ(nId, index.nodeGroupIds[0]);
            ByteWriter lying;
            lying.u64(1ull << 40).text("scan"); // a source-file name longer than its value
            uint64_t nP = nProperty;
            pStorage->WriteFileContent(nP, lying.get());
            pStorage->Flush();
        }
        HookCalls() = 0;
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", true, false);
        EXPECT_GT(HookCalls(), 0);
        EXPECT_EQ(cloud.GetPointCount(), 12000u);
        EXPECT_TRUE(cloud.IsValid());
        EXPECT_EQ(cloud.GetSourceFileName(), "");
    }
}

// ---- records whose sizes and counts lie

// A small file set (no gathered groups; a point layer, so that the leaves keep data) whose first
// leaf record, or the record of the first node with a sample, is patched by hand. Every lie is
// refused when the set is opened (hook, GtmArchiveException), at once and without allocating
// what the record claims; the set opens again once the record is restored.
TEST_F(FileSetTest, RecordsWhoseSizesOrCountsLieAreRefusedBeforeAnythingIsAllocated)
{
    {
        auto pCloud = Build(MakeRows(1500), "cloud", false);
        uint32_t nLayer = 0;
        ASSERT_TRUE(pCloud->AddPointLayer("intensity", 1, &nLayer));
        ASSERT_TRUE(pCloud->Save(false, false));
    }
    // leaf record: point-data place at 48 (id, size at 56, capacity at 64), point count at 72,
    // kept-data place at 132 (size at 140, capacity at 148); node record: sample place at 40
    // (size at 48, capacity at 56), point count at 64
    struct Field {
        size_t at;
        uint64_t value;
        size_t nBytes;
    };
    struct Case {
        const char* name;
        bool bLeaf;
        std::vector<Field> fields;
    };
    const std::vector<Case> cases = {
        {"kept data of 3 GiB in a short block", true, {{140, 3ull << 30, 8}, {148, 3ull << 30, 8}}},
        {"kept-data size 2^62", true, {{140, 1ull << 62, 8}, {148, 1ull << 62, 8}}},
        {"point count beyond the point data", true, {{72, 0xFFFFFFA0u, 4}}},
        {"point-data size of 1 GiB", true, {{56, 1ull << 30, 8}, {64, 1ull << 30, 8}}},
        {"point-data size beyond its capacity", true, {{64, 16, 8}}},
        {"node sample size 2^55", false, {{48, 1ull << 55, 8}, {56, 1ull << 55, 8}}},
    };
    const auto u64At = [](const Bytes& b, size_t at) {
        return static_cast<uint64_t>(U32At(b, at)) | static_cast<uint64_t>(U32At(b, at + 4)) << 32;
    };
    // The record's storage id and bytes (the first leaf, or the last node with a sample, else node 0).
    const auto record = [&](GtmPointCloud& cloud, bool bLeaf, Bytes& bytes) {
        for (size_t i = bLeaf ? 0 : cloud.GetNodeCount(); i-- > 0;) {
            const uint64_t nId = cloud.GetNode(static_cast<int64_t>(i))->GetStorageId();
            EXPECT_TRUE(PointManager(cloud).ReadStorageFileContent(nId, bytes));
            if (u64At(bytes, 48) != 0 || i == 0) return nId;
        }
        for (size_t i = 0; i < cloud.GetMosptCount(); ++i) {
            const GtmEpMospt* pLeaf = cloud.GetMospt(static_cast<int64_t>(i));
            if (pLeaf == nullptr) continue;
            EXPECT_TRUE(PointManager(cloud).ReadStorageFileContent(pLeaf->GetStorageId(), bytes));
            return pLeaf->GetStorageId();
        }
        ADD_FAILURE() << "no leaf";
        return uint64_t{0};
    };
    const auto store = [&](bool bLeaf, const std::function<void(Bytes&)>& patch) {
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", false, false);
        Bytes bytes;
        uint64_t nId = record(cloud, bLeaf, bytes);
        if (bLeaf) { EXPECT_GT(u64At(bytes, 140), 0u) << "the leaf keeps data"; }
        patch(bytes);
        const uint64_t nOld = nId;
        ASSERT_TRUE(PointManager(cloud).WriteStorageFileContent(nId, bytes));
        if (nId != nOld) { // stored anew: the basic information's entry names the new place
            Bytes info;
            ASSERT_TRUE(PointManager(cloud).ReadStorageUserData(info));
            Bytes oldId(8), newId(8);
            for (size_t k = 0; k < 8; ++k) {
                oldId[k] = static_cast<uint8_t>(nOld >> (8 * k));
                newId[k] = static_cast<uint8_t>(nId >> (8 * k));
            }
            const auto at = std::search(info.begin(), info.end(), oldId.begin(), oldId.end());
            ASSERT_NE(at, info.end());
            std::copy(newId.begin(), newId.end(), at);
            ASSERT_TRUE(PointManager(cloud).WriteStorageUserData(info));
        }
        PointManager(cloud).FlushStorage();
    };
    const fs::path saved = dir + "-saved";
    fs::copy(dir, saved, fs::copy_options::recursive);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(c.bLeaf, [&](Bytes& bytes) {
            for (const Field& f : c.fields)
                for (size_t k = 0; k < f.nBytes; ++k) bytes.at(f.at + k) = static_cast<uint8_t>(f.value >> (8 * k));
        });
        HookCalls() = 0;
        const auto start = std::chrono::steady_clock::now();
        {
            GtmPointCloud cloud;
            EXPECT_THROW(cloud.OpenInFolder("cloud", true, false), GtmArchiveException);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_GT(HookCalls(), 0);
        for (const auto& entry : fs::directory_iterator(saved)) // the set as it was saved
            fs::copy(entry.path(), fs::path(dir) / entry.path().filename(), fs::copy_options::overwrite_existing);
        GtmPointCloud cloud;
        EXPECT_NO_THROW(cloud.OpenInFolder("cloud", true, false));
        EXPECT_EQ(cloud.GetPointCount(), 12000u);
    }
    std::error_code error;
    fs::remove_all(saved, error);
}

// ---- storage mode 0: the octree in the model archive

TEST_F(FileSetTest, StorageMode0ArchiveHoldsTheNodesFlagsAndLayersAndRoundTrips)
{
    GtmPointCloud::SetDefaultStorageMode(0);
    GtmEpOutOfCoreManager::SetOutOfCoreDefault(false);
    auto pCloud = Build(MakeRows(1500), "cloud", false, false); // no layer numbers, no 16-bit values in this form
    GtmPointCloud& cloud = *pCloud;
    uint32_t nId = 0;
    ASSERT_TRUE(cloud.AddPointLayer("intensity", 1, &nId));
    const Bytes archive = Archive(cloud);
    // u32 kind, i64 node count, the nodes, u32 vectors, u32 colours, i64 layer count, {string, u32}, u32 irregular
    ByteWriter expected;
    expected.u32(1).i64(9);
    for (uint32_t i = 0; i < 9; ++i)
        expected.bytes(archivetest::Stored([&](GtmArchive& ar) { ar << *cloud.GetNode(i); }));
    expected.u32(1).u32(1).i64(1).str("intensity").u32(0).u32(0);
    EXPECT_EQ(archive, expected.get());
    EXPECT_FALSE(fs::exists(fs::path(dir) / "cloud"));

    GtmPointCloud read;
    Unarchive(archive, read);
    EXPECT_TRUE(read.IsEqual(cloud));
    EXPECT_TRUE(read.IsValid());
    EXPECT_EQ(read.GetPointCount(), 12000u);
    // every truncation inside the cloud's own fields (the head and the tail after the nodes) is
    // refused, and a sample of those inside the nodes (whose bodies have their own tests)
    const size_t nTail = 4 + 4 + 8 + 9 + 4 + 4;
    for (size_t n = 4; n < archive.size(); n += n < 4 + 8 + 64 || n + nTail + 8 >= archive.size() ? 1 : 4099) {
        GtmPointCloud other;
        EXPECT_THROW(Unarchive(Bytes(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(n)), other),
                     GtmArchiveException)
            << n;
    }
    // lying counts
    GtmPointCloud other;
    EXPECT_THROW(Unarchive(ByteWriter().u32(1).i64(1ll << 40).get(), other), GtmArchiveException);
    EXPECT_THROW(Unarchive(ByteWriter().u32(1).i64(-1).get(), other), GtmArchiveException);
    EXPECT_THROW(Unarchive(ByteWriter().u32(1).i64(0).u32(0).u32(0).i64(1ll << 40).get(), other), GtmArchiveException);
    EXPECT_THROW(Unarchive(ByteWriter().u32(1).i64(0).u32(0).u32(0).i64(1).str("a").u32(3).u32(0).get(), other),
                 GtmArchiveException);
}

// Each flag in its own place: a cloud without vectors (with colours) and with irregular cells,
// and one the other way round; two point layers with their ids.
TEST_F(FileSetTest, StorageMode0FlagsAndLayerIdsAreEachInTheirPlace)
{
    GtmPointCloud::SetDefaultStorageMode(0);
    GtmEpOutOfCoreManager::SetOutOfCoreDefault(false);
    struct Flags {
        const char* name;
        bool vectors;
        bool irregular;
    };
    for (const Flags& row :
         {Flags{"colours only, irregular cells", false, true}, Flags{"vectors and colours", true, false}}) {
        SCOPED_TRACE(row.name);
        GtmPointCloud cloud;
        RowReader reader(MakeRows(1500), "cloud", false, false, row.vectors);
        ASSERT_TRUE(cloud.BuildFromReader(&reader));
        cloud.SetIrregularCells(row.irregular);
        uint32_t nFirst = 0, nSecond = 0;
        ASSERT_TRUE(cloud.AddPointLayer("intensity", 1, &nFirst));
        ASSERT_TRUE(cloud.AddPointLayer("class", 1, &nSecond));
        ASSERT_EQ(nFirst, 0u);
        ASSERT_EQ(nSecond, 1u);
        ByteWriter expected;
        expected.u32(1).i64(9); // the kind, the node count
        for (uint32_t i = 0; i < 9; ++i)
            expected.bytes(archivetest::Stored([&](GtmArchive& ar) { ar << *cloud.GetNode(i); }));
        expected
            .u32(row.vectors ? 1 : 0) // has-vectors
            .u32(1) // has-colours
            .i64(2) // two point layers: name, id
            .str("intensity")
            .u32(0)
            .str("class")
            .u32(1)
            .u32(row.irregular ? 1 : 0); // irregular cells
        EXPECT_EQ(Archive(cloud), expected.get());
        GtmPointCloud read;
        Unarchive(expected.get(), read);
        EXPECT_EQ(read.HasVectors(), row.vectors);
        EXPECT_TRUE(read.HasColours());
        EXPECT_EQ(read.GetIrregularCells(), row.irregular);
        int32_t nId = 99;
        EXPECT_TRUE(read.FindPointLayer("class", &nId));
        EXPECT_EQ(nId, 1);
    }
}

// ---- failures while saving

TEST_F(FileSetTest, FullDiskDuringTheArchiveSaveFailsItAndKeepsThePreviousFiles)
{
    const std::vector<Row> rows = MakeRows(10);
    {
        auto pCloud = Build(rows, "cloud", false);
        ASSERT_FALSE(Archive(*pCloud).empty());
    }
    const Bytes storage = ReadFile(fs::path(dir) / "cloud"), layers = ReadFile(fs::path(dir) / "cloud_layer");
    ASSERT_FALSE(layers.empty());
    const int rc = InChild([&] {
        Switch();
        GtmPointCloud cloud;
        cloud.OpenInFolder("cloud", false, false);
        for (int k = 0; k < 4000; ++k) {
            const float p[3] = {1.0f + k * 0.0005f, 1.5f, 2.0f}, v[3] = {0, 0, 1};
            const uint8_t c[4] = {1, 2, 3, 4}, l = 4;
            const uint16_t value = 9;
            if (!cloud.InsertPoint(p, v, c, &l, &value, nullptr)) return 1;
        }
        if (!cloud.CommitEdits(true)) return 2;
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{2048, 2048};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 3;
        try {
            Archive(cloud);
        } catch (const GtmArchiveException&) {
            return cloud.WriteLayerNumberFileInFolder() ? 5 : 0; // the layer file cannot be written either
        }
        return 4; // the save was reported as done
    });
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ReadFile(fs::path(dir) / "cloud_layer"), layers);
    GtmPointCloud cloud;
    cloud.OpenInFolder("cloud", false, false);
    EXPECT_EQ(CloudRows(cloud), Sorted(rows));
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".XXXX"), std::string::npos);
    (void)storage;
}

TEST_F(FileSetTest, LayerFileThatCannotBeWrittenFailsTheArchiveSave)
{
    auto pCloud = Build(MakeRows(10), "cloud", false);
    pCloud->SetFolder((fs::path(dir) / "gone").string()); // no such folder: no temporary file there
    EXPECT_THROW(Archive(*pCloud), GtmArchiveException);
    // a raw archive writes no layer file and succeeds
    EXPECT_NO_THROW(Archive(*pCloud, 9 | 4));
}

TEST_F(FileSetTest, ScopedHelpersRestoreTheWorkDirectoryAndTheLimits)
{
    {
        GtmPointCloud::TmpChangeOutOfCoreFileKeepedBase keep;
        GtmEpOutOfCoreManager::SetWorkDirectory("/elsewhere");
    }
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), dir);
    // Open restores it also when it fails half-way (the storage named by the link is missing)
    WriteFile(fs::path(dir) / "site", ByteWriter().text("LINK_TO:4:none").get());
    const std::string other = (fs::path(dir) / "store").string();
    GtmEpOutOfCoreManager::SetExtraPathSetting(other.c_str());
    GtmPointCloud cloud;
    EXPECT_THROW(cloud.OpenInFolder("site", false, false), GtmArchiveException);
    EXPECT_EQ(GtmEpOutOfCoreManager::GetWorkDirectory(), dir);

    GtmPointCloud limited;
    {
        GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement scope(limited, 7);
        EXPECT_EQ(GtmEpOutOfCoreManager::Find(limited.GetPointKey())->GetLimit(), 7);
        EXPECT_EQ(GtmEpOutOfCoreManager::Find(limited.GetWorkKey())->GetLimit(), 7);
        EXPECT_EQ(GtmPointCloud::GetThreadLockOwner(), &limited);
    }
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(limited.GetPointKey())->GetLimit(), 100);
    EXPECT_EQ(GtmEpOutOfCoreManager::Find(limited.GetWorkKey())->GetLimit(), 100);
    EXPECT_EQ(GtmPointCloud::GetThreadLockOwner(), nullptr);
}

} // namespace
