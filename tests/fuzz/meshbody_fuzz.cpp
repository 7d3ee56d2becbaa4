// Fuzz target of the mesh-file body reader: any input either reads or raises the archive's
// exception; a body that reads is written back, and that form reads again to the same bytes.

#include "tests/fixtures/meshtestmesh.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mesh_test::TestMesh mesh;
  try {
    mesh_test::ReadFile(mesh_test::Bytes(data, data + size), mesh);
  } catch (const gtl::GtmArchiveException&) {
    return 0;
  }
  const mesh_test::Bytes once = mesh_test::WriteBody(mesh);
  mesh_test::TestMesh again;
  try {
    mesh_test::ReadBody(once, again);
  } catch (const gtl::GtmArchiveException&) {
    std::abort();  // our own form must read
  }
  if (mesh_test::WriteBody(again) != once) std::abort();
  return 0;
}
