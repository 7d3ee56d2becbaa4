// Binary FBX files are the same bytes whatever the number of threads that compress their
// arrays, and the same bytes as the fingerprints below, taken from the writer that
// compressed every array on one thread (so a faster writer cannot change a file).
#include <gtest/gtest.h>
#include <omp.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fbxscenecases.h"
#include "fixtures/fbxwavystrips.h"
#include "fixtures/scopedtempdir.h"
#include "platform/fbx/fbxsdk.h"
#include "platform/fbx/writer/fbxasciisink.h"
#include "platform/fbx/writer/fbxbinarysink.h"
#include "platform/fbx/writer/fbxfileversions.h"
#include "platform/fbx/writer/fbxoutput.h"
#include "platform/fbx/writer/fbxscenerecords.h"

using namespace fbxsdk;

namespace {

using Bytes = std::vector<unsigned char>;

// A fixed creation time, so that the file id and the footer id are fixed too.
detail::CreationTime FixedTime() {
  detail::CreationTime time;
  time.local.tm_year = 2026 - 1900;
  time.local.tm_mon = 2;
  time.local.tm_mday = 14;
  time.local.tm_hour = 9;
  time.local.tm_min = 26;
  time.local.tm_sec = 53;
  time.milliseconds = 589;
  return time;
}

// Writes the binary file of `scene` in `version` to `out`, its arrays compressed on `threads` threads.
void WriteBinaryTo(detail::ByteOutput& out, const FbxScene& scene, int version, int threads,
                   const std::string& outputPath, bool embed) {
  detail::ExportOptions options;
  options.fileVersion = version;
  options.embedMedia = embed;
  options.outputPath = outputPath;
  options.creationTime = FixedTime();
  const std::vector<detail::Record> records = detail::FbxSceneRecords::Build(scene, options);
  const int before = omp_get_max_threads();
  omp_set_num_threads(threads);
  detail::BinarySink(out, *detail::LayoutOf(version), detail::IdsForCreationTime(options.creationTime.Text()).footerId)
      .Write(records);
  omp_set_num_threads(before);
}

// The binary file of `scene` in `version`, its arrays compressed on `threads` threads.
Bytes WriteBinary(const FbxScene& scene, int version, int threads, const std::string& outputPath, bool embed) {
  detail::MemoryOutput out;
  WriteBinaryTo(out, scene, version, threads, outputPath, embed);
  return out.Bytes();
}

// Size and CRC-32 of a file, printed as a row of the table below.
std::string Fingerprint(const Bytes& bytes) {
  char text[64];
  std::snprintf(text, sizeof text, "%zu %08lx", bytes.size(), crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
  return text;
}

// Large meshes: wavy strips of `points` control points with normals by control point,
// more items per array than the writer compresses in one piece.
FbxScene* BuildLargeScene(FbxManager& manager, int meshes, int points) {
  FbxScene* scene = FbxScene::Create(&manager, "Large");
  for (int k = 0; k < meshes; ++k) varnox::testing::AddWavyStripNode(scene, k, points);
  return scene;
}

struct Golden {
  const char* scene;
  int version;
  const char* fingerprint;  // empty: not pinned
};

// Taken from the single-threaded writer.
const Golden kGolden[] = {
    {"large", 7700, "7872992 dcb85d11"},
    {"large", 7500, "7872992 b47e92a1"},
    {"one_mesh_mm_z_up", 7700, "10192 f28f9f02"},
    {"many_meshes_m_y_up", 7700, "19904 7679d87f"},
    {"several_materials_cm", 7700, "11072 2e2c2d22"},
    {"texture_referenced_inch", 7700, "13824 265378e6"},
    {"texture_embedded_foot", 7700, ""},
    {"vertex_colours_mm_y_up", 7700, "8096 7a87a218"},
    {"one_large_mesh_mm", 7700, ""},  // parted arrays: the same bytes on one and eight threads
};

TEST(FbxByteIdentity, SameBytesOnOneAndEightThreadsAndAsTheSingleThreadedWriter) {
  // Fixed paths: the file names them; only the embedded image must exist, so that case is not pinned.
  const std::string outputPath = "/varnox-fixture/scene.fbx";
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fbxbytes.XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const std::string png = pattern + "/texture.png";
  {
    static const unsigned char kPng[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x00};
    FILE* file = std::fopen(png.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(kPng, 1, sizeof kPng, file);
    std::fclose(file);
  }
  for (const Golden& row : kGolden) {
    SCOPED_TRACE(std::string(row.scene) + " " + std::to_string(row.version));
    FbxManager* manager = FbxManager::Create();
    FbxScene* scene = nullptr;
    bool embedded = false;
    if (std::string(row.scene) == "large") {
      scene = BuildLargeScene(*manager, 8, 25000);
    } else {
      for (const fbxtest::SceneCase& c : fbxtest::SceneCases()) {
        if (row.scene == std::string(c.name)) {
          embedded = c.textures == fbxtest::TextureUse::Embedded;
          scene = fbxtest::BuildScene(*manager, c, embedded ? png : "/varnox-fixture/texture.png");
        }
      }
    }
    ASSERT_NE(scene, nullptr);
    const Bytes one = WriteBinary(*scene, row.version, 1, outputPath, embedded);
    const Bytes eight = WriteBinary(*scene, row.version, 8, outputPath, embedded);
    EXPECT_TRUE(one == eight);
    if (*row.fingerprint != '\0') {
      EXPECT_EQ(Fingerprint(one), row.fingerprint);
    }
    manager->Destroy();
  }
  std::remove(png.c_str());
  rmdir(pattern.c_str());
}

// The ASCII file of `scene` in `version`.
Bytes WriteAscii(const FbxScene& scene, int version, const std::string& outputPath) {
  detail::ExportOptions options;
  options.fileVersion = version;
  options.outputPath = outputPath;
  options.creationTime = FixedTime();
  detail::MemoryOutput out;
  detail::AsciiSink(out, version).Write(detail::FbxSceneRecords::Build(scene, options));
  return out.Bytes();
}

// A scene whose meshes are packed as soon as they are final writes the same files as the scene
// that keeps their items, with the stored arrays in memory and in the scene's spool file: the
// binary file at one and eight threads and the ASCII file, whose writer unpacks them. Meshes with
// an array over 4 MiB stay as they are.
TEST(FbxByteIdentity, PackedMeshesWriteTheSameFiles) {
  const std::string outputPath = "/varnox-fixture/scene.fbx";
  const struct {
    const char* scene;
    int version;
    bool packs;
  } rows[] = {
      {"large", 7700, true},
      {"large", 7500, true},
      {"one_mesh_mm_z_up", 7700, true},
      {"many_meshes_m_y_up", 7700, true},
      {"several_materials_cm", 7700, true},
      {"texture_referenced_inch", 7700, true},
      {"vertex_colours_mm_y_up", 7700, true},
      {"one_large_mesh_mm", 7700, false},
  };
  const auto build = [](FbxManager& manager, const std::string& name) -> FbxScene* {
    if (name == "large") return BuildLargeScene(manager, 8, 25000);
    for (const fbxtest::SceneCase& c : fbxtest::SceneCases())
      if (name == c.name) return fbxtest::BuildScene(manager, c, "/varnox-fixture/texture.png");
    return nullptr;
  };
  varnox::testing::ScopedTempDir spoolFolder;
  for (const auto& row : rows) {
    for (const bool spooled : {false, true}) {
      SCOPED_TRACE(std::string(row.scene) + " " + std::to_string(row.version) + (spooled ? " spooled" : " in memory"));
      // One manager each: the object ids, written into the file, are counted per manager.
      FbxManager* keptManager = FbxManager::Create();
      FbxManager* packedManager = FbxManager::Create();
      const FbxScene* kept = build(*keptManager, row.scene);
      FbxScene* packed = build(*packedManager, row.scene);
      ASSERT_NE(kept, nullptr);
      ASSERT_NE(packed, nullptr);
      std::string reason;
      if (spooled) {
        ASSERT_TRUE(packed->SpoolPackedMeshes(spoolFolder.path().string(), reason)) << reason;
      }
      int meshes = 0;
      for (FbxObject* member : packed->Members()) {
        if (auto* mesh = dynamic_cast<FbxMesh*>(member)) {
          ++meshes;
          EXPECT_EQ(mesh->Pack(), row.packs);
          EXPECT_EQ(mesh->IsPacked(), row.packs);
          EXPECT_EQ(mesh->GetControlPointsCount() == 0, row.packs) << "the items are freed";
        }
      }
      EXPECT_GT(meshes, 0);
      const Bytes expected = WriteBinary(*kept, row.version, 1, outputPath, false);
      EXPECT_TRUE(WriteBinary(*packed, row.version, 1, outputPath, false) == expected);
      EXPECT_TRUE(WriteBinary(*packed, row.version, 8, outputPath, false) == expected);
      EXPECT_TRUE(WriteAscii(*packed, row.version, outputPath) == WriteAscii(*kept, row.version, outputPath));
      keptManager->Destroy();
      packedManager->Destroy();
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(spoolFolder.path())) << "the spool file has no name";
}

// A mesh whose triangles are made at once (InitTriangles, then filled) writes the file of the
// same triangles added a corner at a time: binary (also with its arrays over 4 MiB, written in
// parts) and ASCII; triangles made at once replace the polygons begun before.
TEST(FbxByteIdentity, TrianglesMadeAtOnceWriteTheFileOfTheSamePolygonsAddedOneByOne) {
  const struct {
    const char* name;
    int triangles;
    bool begunBefore;  // a polygon is begun and left open before the triangles are made
  } rows[] = {
      {"no triangle", 0, false},
      {"two triangles", 2, false},
      {"two triangles over a polygon begun before", 2, true},
      {"arrays over 4 MiB", 400000, false},
  };
  const std::string outputPath = "/varnox-fixture/scene.fbx";
  // Triangle i: corners i, i + 1, i + 2 of a strip, every other one turned the other way.
  const auto corner = [](int i, int k) { return i + (i % 2 == 0 ? k : (3 - k) % 3); };
  const auto build = [](FbxManager& manager, int triangles) {
    FbxScene* scene = FbxScene::Create(&manager, "Strip");
    FbxNode* node = FbxNode::Create(scene, "strip");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    node->AddNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    mesh->InitControlPoints(triangles + 2);
    for (int i = 0; i < triangles + 2; ++i) mesh->GetControlPoints()[i] = FbxVector4(i, i % 2, 0.5 * i);
    return std::pair{scene, mesh};
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FbxManager* addedManager = FbxManager::Create();
    FbxManager* madeManager = FbxManager::Create();
    const auto [added, addedMesh] = build(*addedManager, row.triangles);
    const auto [made, madeMesh] = build(*madeManager, row.triangles);
    for (int i = 0; i < row.triangles; ++i) {
      addedMesh->BeginPolygon();
      for (int k = 0; k < 3; ++k) addedMesh->AddPolygon(corner(i, k));
      addedMesh->EndPolygon();
    }
    if (row.begunBefore) {
      madeMesh->BeginPolygon();
      madeMesh->AddPolygon(1);
    }
    int* corners = madeMesh->InitTriangles(row.triangles);
    EXPECT_EQ(corners == nullptr, row.triangles == 0);
    EXPECT_EQ(madeMesh->GetPolygonCount(), row.triangles);
    for (int i = 0; i < row.triangles; ++i)
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(corners[3 * i + k], 0) << "made empty";
        corners[3 * i + k] = corner(i, k);
      }
    EXPECT_TRUE(WriteBinary(*made, 7700, 8, outputPath, false) == WriteBinary(*added, 7700, 1, outputPath, false));
    if (row.triangles < 1000) {
      EXPECT_TRUE(WriteAscii(*made, 7700, outputPath) == WriteAscii(*added, 7700, outputPath));
    }
    addedManager->Destroy();
    madeManager->Destroy();
  }
}

// Thousands of nodes make several batches of object records (the next one made beside the
// writer) and a file of several output buffers (each written while the next fills, the record
// ends patched into buffers already handed over): the file is the bytes of one thread in memory.
TEST(FbxByteIdentity, ManyNodesWrittenToAFileOnEightThreadsAreTheBytesOfOneThreadInMemory) {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/fbxbatches.XXXXXX";
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const std::string path = folder + "/scene.fbx";
  FbxManager* manager = FbxManager::Create();
  const FbxScene* scene = BuildLargeScene(*manager, 5000, 60);
  const Bytes one = WriteBinary(*scene, 7700, 1, path, false);
  {
    detail::OutputFile file(path);
    WriteBinaryTo(file, *scene, 7700, 8, path, false);
    file.Commit();
  }
  std::ifstream in(path, std::ios::binary);
  const Bytes eight((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_GT(one.size(), std::size_t{3} << 22);  // more than three output buffers
  EXPECT_EQ(one.size(), eight.size());
  EXPECT_TRUE(one == eight);
  manager->Destroy();
  std::remove(path.c_str());
  rmdir(folder.c_str());
}

}  // namespace
