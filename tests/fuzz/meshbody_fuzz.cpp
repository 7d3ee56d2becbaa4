// Fuzz target of the mesh-file reader: any input either reads or raises the archive's exception.
// A mesh that reads is walked as the converter walks it (every corner resolves to a live vertex
// with coordinates), its named vertex and polygon channels are copied out through the
// polygon-set interface for every vertex and triangle (into buffers of the size the look-up
// gives), it is checked in full (every walk ends), written back, and that form reads again to the
// same bytes. The input is also read as a body without its sections (as a volume's set is read in
// an extended archive), which must read or raise the archive's exception without allocating more
// than the stream can carry.

#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "tests/fixtures/meshtestmesh.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// Copies every element of every named channel of the kind (0 vertices, 2 polygons) through the
// polygon-set interface, into a buffer of exactly the element size that the look-up reports.
void CopyChannels(gtl::GtmTriangleSet& set, uint32_t kind) {
  for (const auto& entry : set.m_additionalNames[kind]) {
    uint32_t id = 0, elementSize = 0;
    const bool found = kind == 0 ? set.FindVertexAdditionalData(entry.strName.c_str(), &id, &elementSize)
                                 : set.FindPolygonAdditionalData(entry.strName.c_str(), &id, &elementSize);
    if (!found) continue;
    std::vector<uint8_t> element(elementSize == 0 ? 1 : elementSize);
    for (int64_t i = set.BeginIndex(kind); i != set.GetEndMarker(); i = set.Advance(kind, i)) {
      if (kind == 0)
        set.GetVertexAdditionalData(i, id, element.data());
      else
        set.GetPolygonAdditionalData(i, id, element.data());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    gtl::GtmTriangleSet bare;
    try {
      mesh_test::ReadFileWith(mesh_test::Bytes(data, data + size),
                              [&bare](gtl::GtmArchive& ar) { bare.ReadFrom(ar, false); });
    } catch (const gtl::GtmArchiveException&) {
    }
  }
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
      if (!set.Qualifies(0, v) || !set.GetVertexCoordAsFloat(v, xyz))
        std::abort();  // a corner the converter cannot number
  }
  for (int64_t v = set.BeginIndex(0); v != set.GetEndMarker(); v = set.Advance(0, v))
    if (!set.GetVertexCoordAsFloat(v, xyz)) std::abort();
  CopyChannels(set, 0);
  CopyChannels(set, 2);
  set.IsValid();
  const mesh_test::Bytes once = mesh_test::WriteBody(set);
  gtl::GtmTriangleSet again;
  try {
    mesh_test::BytesFile file(once);
    gtl::GtmArchive ar(&file, gtl::GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, gtl::GTM_ARCHIVE_PLAIN_PHASES, {},
                       gtl::GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar >> again;
  } catch (const gtl::GtmArchiveException&) {
    std::abort();  // our own form must read
  }
  if (mesh_test::WriteBody(again) != once) std::abort();
  return 0;
}
