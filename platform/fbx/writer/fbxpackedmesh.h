// PackedMesh: the arrays of a mesh in the form the binary file stores them, made once the mesh is
// final (FbxMesh::Pack), so that a scene of many meshes holds the compressed arrays instead of the
// items. Both writers write a packed mesh: the binary one copies the stored arrays, the ASCII one
// unpacks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace fbxsdk {
class FbxLayerElement;
}

namespace fbxsdk::detail {

class PackSpool;

// One stored array: `count` items, `size` bytes from `offset` in the mesh's bytes (the encoding,
// the stored length and the raw or zlib-compressed items, as the binary form stores them).
struct PackedArray {
  std::uint64_t count = 0;
  std::size_t offset = 0;
  std::size_t size = 0;
};

struct PackedMesh {
  // The arrays of one layer element (a material element has no direct array).
  struct Element {
    const FbxLayerElement* element = nullptr;
    PackedArray direct;
    PackedArray index;
    int maxIndex = -1;  // the largest index of a material element (checked against the node's materials)
  };
  std::size_t controlPoints = 0;
  std::size_t polygonVertices = 0;
  std::size_t polygons = 0;
  PackedArray vertices;
  PackedArray polygonVertexIndex;
  std::vector<Element> elements;
  // Every stored array, one after another: `size` bytes in `bytes`, or in `spool` from `spoolOffset`.
  std::size_t size = 0;
  std::unique_ptr<unsigned char[]> bytes;
  std::shared_ptr<PackSpool> spool;
  std::uint64_t spoolOffset = 0;
};

}  // namespace fbxsdk::detail
