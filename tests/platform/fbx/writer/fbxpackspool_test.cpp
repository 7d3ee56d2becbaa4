#include "platform/fbx/writer/fbxpackspool.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/scopedtempdir.h"
#include "platform/fbx/fbxsdk.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {
namespace {

namespace fs = std::filesystem;

// Limits the size of files this process may write; writes past it fail with EFBIG.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

// The bytes of chunk `k` of thread `t`: sizes from 0 to a few thousand, contents of their own.
std::vector<unsigned char> Chunk(int t, int k) {
  std::vector<unsigned char> bytes(static_cast<std::size_t>((k * 37 + t * 11) % 3000));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(t * 31 + k * 7 + i);
  return bytes;
}

// Eight threads append side by side; every chunk reads back from its offset, and the folder
// shows no file (the spool has no name).
TEST(FbxPackSpool, ChunksAppendedFromManyThreadsReadBackFromTheirOffsets) {
  varnox::testing::ScopedTempDir dir;
  PackSpool spool(dir.path().string());
  constexpr int kThreads = 8, kChunks = 300;
  std::vector<std::vector<std::uint64_t>> offsets(kThreads, std::vector<std::uint64_t>(kChunks));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kChunks; ++k) {
        const std::vector<unsigned char> bytes = Chunk(t, k);
        offsets[t][k] = spool.Append(bytes.data(), bytes.size());
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kChunks; ++k) {
      const std::vector<unsigned char> expected = Chunk(t, k);
      std::vector<unsigned char> back(expected.size());
      spool.Read(offsets[t][k], back.data(), back.size());
      ASSERT_TRUE(back == expected) << "thread " << t << " chunk " << k;
    }
  }
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A spool that cannot be made, written or read is a WriteError naming the folder and the reason.
TEST(FbxPackSpool, FailuresAreWriteErrorsWithTheFolderAndTheReason) {
  varnox::testing::ScopedTempDir dir;
  const std::string folder = dir.path().string();
  struct Row {
    const char* name;
    std::function<void()> fail;
    std::string reason;
  };
  const Row rows[] = {
      {"missing folder", [&] { PackSpool((dir.path() / "missing").string()); }, "No such file or directory"},
      {"past the file size limit",
       [&] {
         PackSpool spool(folder);
         const std::vector<unsigned char> bytes(8192, 1);
         spool.Append(bytes.data(), 4096);
         const FileSizeLimit limit(6000);
         spool.Append(bytes.data(), bytes.size());
       },
       "File too large"},
      {"past the end",
       [&] {
         PackSpool spool(folder);
         const std::vector<unsigned char> bytes(100, 1);
         std::vector<unsigned char> back(101);
         spool.Read(spool.Append(bytes.data(), bytes.size()), back.data(), back.size());
       },
       "cannot read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    try {
      row.fail();
      ADD_FAILURE() << "no error";
    } catch (const WriteError& error) {
      const std::string text = error.what();
      EXPECT_NE(text.find(row.reason), std::string::npos) << text;
      EXPECT_NE(text.find("spool file of the meshes"), std::string::npos) << text;
    }
  }
}

// A mesh whose stored arrays the spool cannot take is not packed: Pack throws, and the mesh keeps
// its items, which the export still writes.
TEST(FbxPackSpool, MeshThatTheSpoolCannotTakeKeepsItsItems) {
  varnox::testing::ScopedTempDir dir;
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "Spooled");
  std::string reason;
  ASSERT_TRUE(scene->SpoolPackedMeshes(dir.path().string(), reason)) << reason;
  const auto addMesh = [&](int points) {
    FbxNode* node = FbxNode::Create(scene, "strip");
    FbxMesh* mesh = FbxMesh::Create(scene, "mesh");
    node->AddNodeAttribute(mesh);
    mesh->InitControlPoints(points);
    for (int i = 0; i < points; ++i) mesh->GetControlPoints()[i] = FbxVector4(i, (i * 7919) % 13, i % 2, 1.0);
    for (int k = 0; k + 2 < points; ++k) {
      mesh->BeginPolygon();
      for (int c = 0; c < 3; ++c) mesh->AddPolygon(k + c);
      mesh->EndPolygon();
    }
    scene->GetRootNode()->AddChild(node);
    return mesh;
  };
  FbxMesh* small = addMesh(10);
  EXPECT_TRUE(small->Pack());
  FbxMesh* large = addMesh(5000);
  {
    const FileSizeLimit limit(4096);
    EXPECT_THROW(large->Pack(), WriteError);
  }
  EXPECT_FALSE(large->IsPacked());
  EXPECT_EQ(large->GetControlPointsCount(), 5000);
  EXPECT_EQ(large->GetPolygonCount(), 4998);
  EXPECT_TRUE(large->Pack()) << "without the limit the spool takes it";
  manager->Destroy();
}

}  // namespace
}  // namespace fbxsdk::detail
