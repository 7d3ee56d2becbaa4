// Fuzz target of the mesh-file reader: any input either reads or raises the archive's exception.
// A mesh that reads is walked as the converter walks it (every corner resolves to a live vertex
// with coordinates), checked in full (every walk ends), written back, and that form reads again
// to the same bytes.

#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "tests/fixtures/meshtestmesh.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gtl::GtmTriangleSet set;
  try {
    mesh_test::ReadFileWith(mesh_test::Bytes(data, data + size), [&set](gtl::GtmArchive& ar) { ar >> set; });
  } catch (const gtl::GtmArchiveException&) {
    return 0;
  }
  float xyz[3];
  for (int64_t t = set.BeginIndex(2); t != set.GetEndMarker(); t = set.Advance(2, t)) {
    int64_t corners[3];
    if (!set.GetTriangleVertexIndex(t, corners, true)) std::abort();
    for (int64_t v : corners)
      if (!set.Qualifies(0, v) || !set.GetVertexCoordAsFloat(v, xyz)) std::abort();  // a corner the converter cannot number
  }
  for (int64_t v = set.BeginIndex(0); v != set.GetEndMarker(); v = set.Advance(0, v))
    if (!set.GetVertexCoordAsFloat(v, xyz)) std::abort();
  set.IsValid();
  const mesh_test::Bytes once = mesh_test::WriteBody(set);
  gtl::GtmTriangleSet again;
  try {
    mesh_test::BytesFile file(once);
    gtl::GtmArchive ar(&file, 10, nullptr, nullptr, 2, {}, 4096, false);
    ar >> again;
  } catch (const gtl::GtmArchiveException&) {
    std::abort();  // our own form must read
  }
  if (mesh_test::WriteBody(again) != once) std::abort();
  return 0;
}
