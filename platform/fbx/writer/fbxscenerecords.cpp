/*
 * Turns a scene into the record tree that a RecordSink writes, and packs meshes ahead of that.
 * Build walks the nodes, checks their meshes, collects the distinct meshes, materials, textures
 * and image files, numbers the videos and makes the top-level records. Objects and connections are
 * only described there: their records are made from the collected lists while the file is written,
 * so scene and options must stay alive and unchanged until then. Pack replaces the items of a mesh
 * by its stored arrays, and the checks and geometry records then work from those.
 */
#include "platform/fbx/writer/fbxscenerecords.h"

#include <fcntl.h>
#include <omp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_set>

#include <zlib.h>

#include "platform/common/threadteam.h"
#include "platform/fbx/fbxdocumentinfo.h"
#include "platform/fbx/fbxfiletexture.h"
#include "platform/fbx/fbxmesh.h"
#include "platform/fbx/fbxnode.h"
#include "platform/fbx/fbxscene.h"
#include "platform/fbx/fbxsurfacephong.h"
#include "platform/fbx/writer/fbxbinarysink.h"
#include "platform/fbx/writer/fbxpackedmesh.h"
#include "platform/fbx/writer/fbxpackspool.h"
#include "platform/fbx/writer/fbxwriteerror.h"

namespace fbxsdk::detail {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCreator = "Varnox FBX writer 2020.0.1";
constexpr std::int64_t kKTimeSecond = 46186158000;  // KTime ticks per second

// P: name, type, label, flags, values...
template <typename... V>
Record P(const char* name, const char* type, const char* label, const char* flags, V&&... values) {
  return MakeRecord("P", name, type, label, flags, std::forward<V>(values)...);
}

// The record has no values, so HasBlock is true even without children: an empty Block such as
// "References" is still closed by a null record or braces.
Record Block(std::string name, std::vector<Record> children = {}) {
  Record record = MakeRecord(std::move(name));
  record.children = std::move(children);
  return record;
}

Record Color(const char* name, const FbxDouble3& c, const char* type = "Color", const char* label = "") {
  return P(name, type, label, "A", c[0], c[1], c[2]);
}

Record Number(const char* name, double value) { return P(name, "Number", "", "A", value); }

// Null means that the mapping has no name in the file. AddLayerElements and Pack both take null as
// the sign to leave the element out, so the two agree on which elements exist.
const char* MappingName(FbxLayerElement::EMappingMode mode) {
  switch (mode) {
    case FbxLayerElement::eByControlPoint: return "ByVertice";
    case FbxLayerElement::eByPolygonVertex: return "ByPolygonVertex";
    case FbxLayerElement::eByPolygon: return "ByPolygon";
    case FbxLayerElement::eAllSame: return "AllSame";
    default: return nullptr;
  }
}

const char* ReferenceName(FbxLayerElement::EReferenceMode mode) {
  switch (mode) {
    case FbxLayerElement::eDirect: return "Direct";
    case FbxLayerElement::eIndex: return "Index";
    case FbxLayerElement::eIndexToDirect: return "IndexToDirect";
  }
  return "Direct";
}

bool Finite(const FbxDouble3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

std::string Quoted(const char* text) { return std::string("\"") + text + "\""; }

// The bytes of an image to embed. Only a regular file is read (a FIFO would block the
// export, a device never end), and no more than a string of the file can hold.
std::vector<unsigned char> EmbeddedBytes(const std::string& path) {
  // Builds the error and leaves the throw to the caller, so that the descriptor can be closed in
  // between.
  const auto fail = [&path](const std::string& why) {
    return WriteError("cannot read the texture \"" + platform::MakeValidUtf8(path) + "\" to embed it: " + why);
  };
  // O_NONBLOCK makes the open of a FIFO return at once. The kind of file is then asked of the
  // descriptor, not of the path, so the file that was checked is the one that is read.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw fail(std::strerror(errno));
  struct stat info {};
  std::vector<unsigned char> bytes;
  // The failures below are noted here and thrown after close. Their text is taken before close
  // runs, since close may change errno.
  std::string problem;
  if (fstat(fd, &info) != 0) {
    problem = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    problem = "not a regular file";  // safety: bounded, non-blocking read
  } else if (static_cast<std::uint64_t>(info.st_size) > 0xFFFFFFFFu) {
    problem = "larger than 4 GiB";
  } else {
    // The size is fixed here. A file that grows later is read up to this size; one that shrinks
    // makes read return 0, which ends the loop with done below the size.
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (done != bytes.size()) problem = "the file changed while it was read";
  }
  close(fd);
  if (!problem.empty()) throw fail(problem);
  return bytes;
}

// Items of a vector of T, each widened into `width` doubles by `parts`.
template <typename T, typename Parts>
ArrayOf<double> DoublesOf(const FbxPoolVector<T>& items, int width, Parts parts) {
  // Keeps a pointer, not a copy, so the vector must stay alive and unchanged until the array has
  // been written. The count is in doubles: 4 points of width 3 give 12.
  const FbxPoolVector<T>* source = &items;
  return {items.size() * static_cast<std::uint64_t>(width),
          [source, width, parts](std::uint64_t first, std::size_t n, double* out) {
            // One division per piece, not per value: the item and its part are stepped along.
            auto item = static_cast<std::size_t>(first / static_cast<std::uint64_t>(width));
            // A piece may begin in the middle of an item: with width 3, first = 7 starts at part 1
            // of item 2.
            auto part = static_cast<int>(first % static_cast<std::uint64_t>(width));
            for (std::size_t i = 0; i < n; ++i) {
              out[i] = parts((*source)[item], part);
              if (++part == width) {
                part = 0;
                ++item;
              }
            }
          }};
}

ArrayOf<std::int32_t> IntsOf(const FbxPoolVector<int>& items) {
  // As in DoublesOf, the array refers to the vector itself and copies items out only when a piece
  // is asked for.
  const FbxPoolVector<int>* source = &items;
  return {items.size(), [source](std::uint64_t first, std::size_t n, std::int32_t* out) {
            std::copy_n(source->begin() + static_cast<std::ptrdiff_t>(first), n, out);
          }};
}

// The records of the kinds of layer element, in the order they are written: the element's own,
// its direct array's (none for materials) and its index array's.
struct ElementKind {
  const char* record;
  const char* direct;
  const char* index;
};
// The position in this table is the `kind` that ElementsOf, DirectOf, IndicesOf and the loops over
// k share, so the order must be the same in all of them. A null `direct` marks the kind whose
// index array is written whatever its reference mode.
constexpr ElementKind kElementKinds[4] = {{"LayerElementNormal", "Normals", "NormalsIndex"},
                                          {"LayerElementUV", "UV", "UVIndex"},
                                          {"LayerElementColor", "Colors", "ColorIndex"},
                                          {"LayerElementMaterial", nullptr, "Materials"}};

// The elements of `layer` in the order of kElementKinds.
std::array<const FbxLayerElement*, 4> ElementsOf(const FbxLayer& layer) {
  return {layer.GetNormals(), layer.GetUVs(), layer.GetVertexColors(), layer.GetMaterials()};
}

// The stored arrays of a packed mesh: its own bytes, or those read from the spool (held as long
// as the records made from them).
std::shared_ptr<const unsigned char[]> StoredBytesOf(const PackedMesh& mesh) {
  // A shared_ptr made from an empty owner and a pointer: it points at the mesh's bytes without
  // owning them, so the packed mesh must outlive the records made from it.
  if (mesh.spool == nullptr) return {std::shared_ptr<void>(), mesh.bytes.get()};
  // Reads all arrays of the mesh in one go. The offsets of its PackedArrays count from the start
  // of this block, just as they do in the mesh's own bytes.
  std::shared_ptr<unsigned char[]> bytes(new unsigned char[mesh.size]);
  mesh.spool->Read(mesh.spoolOffset, bytes.get(), mesh.size);
  return bytes;
}

// An array of a packed mesh, in `bytes` (StoredBytesOf): the binary writer copies its stored
// bytes; fill unpacks them.
template <typename T>
ArrayOf<T> StoredOf(const std::shared_ptr<const unsigned char[]>& bytes, const PackedArray& array) {
  const unsigned char* stored = bytes.get() + array.offset;
  // The stored form is a 4-byte encoding, a 4-byte length and the payload from byte 8. Capturing
  // `bytes` keeps a block read from the spool alive for as long as the array exists.
  ArrayOf<T> out{array.count, [bytes, stored, count = array.count](std::uint64_t first, std::size_t n, T* items) {
                   std::uint32_t encoding = 0, length = 0;
                   std::memcpy(&encoding, stored, 4);
                   std::memcpy(&length, stored + 4, 4);
                   if (encoding == 0) {
                     // Encoding 0 holds the raw items, so the piece is found by arithmetic: for
                     // doubles, first = 5 starts at byte 8 + 40.
                     std::memcpy(items, stored + 8 + first * sizeof(T), n * sizeof(T));
                     return;
                   }
                   // A zlib stream cannot be entered in the middle, so each call unpacks the whole
                   // array and copies the wanted piece out of it. Asking for a compressed array in
                   // many small pieces therefore repeats the whole work each time.
                   std::vector<T> all(static_cast<std::size_t>(count));
                   uLongf size = static_cast<uLongf>(count * sizeof(T));
                   if (uncompress(reinterpret_cast<Bytef*>(all.data()), &size, stored + 8, length) != Z_OK ||
                       size != count * sizeof(T))
                     throw WriteError("a packed array cannot be unpacked");
                   std::copy_n(all.begin() + static_cast<std::ptrdiff_t>(first), n, items);
                 }};
  // A bare pointer into the block that `fill` holds: it is valid only while `fill`, or another
  // holder of `bytes`, is alive.
  out.stored = stored;
  out.storedSize = array.size;
  return out;
}

}  // namespace

// Held by the made children of the objects and connections, which are made from it while the
// file is written.
class FbxSceneRecords::Builder : public std::enable_shared_from_this<Builder> {
public:
  // Both are kept as references and read again when the made children are produced, which is after
  // Build has returned; they must outlive the records.
  Builder(const FbxScene& scene, const ExportOptions& options) : scene_(scene), options_(options) {}
  std::vector<Record> Build();

private:
  struct Video {
    // Starts as the id of the first texture that uses the file; Build replaces it once the highest
    // object id is known.
    std::int64_t id;
    // `absolute` is also the key in videoByFile_; `relative` falls back to it when there is no
    // relative path from the output's folder.
    std::string name, absolute, relative;
  };

  void CollectTree(const FbxNode& root);
  // `checked`: what CheckMesh threw for the node's mesh (null: it passed or the node has none).
  void CollectNode(const FbxNode& node, const std::exception_ptr& checked);
  void CollectMaterial(const FbxSurfaceMaterial& material);
  void CheckMesh(const FbxNode& node, const FbxMesh& mesh) const;
  // Throws for what the writer refuses in the arrays of `mesh`; with `materials` also for its
  // material indices: their count, and their range in the materials of `node` (null: only that
  // none is negative).
  static void CheckArrays(const std::string& where, const FbxMesh& mesh, bool materials, const FbxNode* node);
  static void CheckElement(const std::string& where, const FbxLayerElement& element, std::size_t items,
                           const FbxPoolVector<int>& indices, std::uint64_t need);
  static std::uint64_t ItemsNeeded(const std::string& where, const FbxMesh& mesh, FbxLayerElement::EMappingMode mode);
  // The arrays as they are written.
  static ArrayOf<double> VerticesOf(const FbxMesh& mesh);
  static ArrayOf<std::int32_t> PolygonVertexIndexOf(const FbxMesh& mesh);
  static ArrayOf<double> DirectOf(int kind, const FbxLayerElement& element);  // kind: index in kElementKinds
  static const FbxPoolVector<int>& IndicesOf(int kind, const FbxLayerElement& element);

public:
  static bool Pack(FbxMesh& mesh);

private:
  Record HeaderExtension() const;
  Record GlobalSettings() const;
  Record Documents() const;
  Record Definitions() const;
  Record Objects() const;
  Record Connections() const;
  void AddConnections(std::size_t item, std::vector<Record>& out) const;
  Record ModelRecord(const FbxNode& node) const;
  Record GeometryRecord(const FbxMesh& mesh) const;
  Record MaterialRecord(const FbxSurfacePhong& material) const;
  Record TextureRecord(const FbxFileTexture& texture) const;
  Record VideoRecord(const Video& video) const;
  // `bytes`: the stored arrays of a packed mesh (StoredBytesOf), else null.
  void AddLayerElements(Record& geometry, const FbxMesh& mesh,
                        const std::shared_ptr<const unsigned char[]>& bytes) const;
  const Video& VideoOf(const FbxFileTexture& texture) const;

  const FbxScene& scene_;
  const ExportOptions& options_;
  // In pre-order, without the root itself. The order decides the item numbers in Objects and
  // Connections.
  std::vector<const FbxNode*> nodes_;
  std::vector<const FbxMesh*> meshes_;
  std::unordered_set<const FbxMesh*> knownMeshes_;             // the members of meshes_
  std::unordered_set<const FbxSurfacePhong*> knownMaterials_;  // ... of materials_
  std::unordered_set<const FbxFileTexture*> knownTextures_;    // ... of textures_
  std::vector<const FbxSurfacePhong*> materials_;
  std::vector<const FbxFileTexture*> textures_;
  std::vector<Video> videos_;
  // From the normalized absolute path to the position in videos_. Positions are kept rather than
  // pointers because videos_ may move its elements as it grows.
  std::map<std::string, std::size_t> videoByFile_;
  // Holds the collected textures only, which AddConnections uses as its test for whether a texture
  // is part of the file.
  std::map<const FbxFileTexture*, std::size_t> videoOfTexture_;
};

namespace {
std::string NodeName(const FbxNode& node) { return Quoted(node.GetName()); }
}  // namespace

using Builder = FbxSceneRecords::Builder;

void Builder::CollectTree(const FbxNode& root) {
  // Pre-order without recursion: a deep chain of nodes must not exhaust the stack.
  std::vector<const FbxNode*> order, pending(root.children_.rbegin(), root.children_.rend());
  // Children are pushed in reverse, so the first child is popped first. With children A (which has
  // a child A1) and B, pending is [B, A], then [B, A1], then [B], and order becomes A, A1, B.
  while (!pending.empty()) {
    const FbxNode* node = pending.back();
    pending.pop_back();
    order.push_back(node);
    pending.insert(pending.end(), node->children_.rbegin(), node->children_.rend());
  }
  // The meshes are checked on all threads (each check only reads its own mesh); the nodes are
  // then collected in order, so the failure reported is the first one in pre-order, as when each
  // mesh is checked where its node is collected. A packed mesh was checked when it was packed,
  // so its check is a few comparisons: only the items of the meshes not packed make it worth the threads.
  std::vector<std::exception_ptr> checked(order.size());
  const auto count = static_cast<std::ptrdiff_t>(order.size());
  // Each node counts as one item, so that a scene of very many small or packed meshes can also
  // reach the threshold.
  std::size_t items = order.size();
  for (const FbxNode* node : order)
    if (const auto* mesh = dynamic_cast<const FbxMesh*>(node->attribute_); mesh != nullptr && !mesh->packed_)
      items += mesh->controlPoints_.size() + mesh->polygonVertices_.size();
#pragma omp parallel for schedule(dynamic, 64) if (items >= platform::kItemsWorthThreads)
  for (std::ptrdiff_t i = 0; i < count; ++i) {
    const FbxNode& node = *order[static_cast<std::size_t>(i)];
    // An exception must not leave an iteration of an OpenMP loop, so it is kept in the slot of its
    // node. Each iteration writes its own slot, which needs no lock.
    try {
      if (const auto* mesh = dynamic_cast<const FbxMesh*>(node.attribute_)) CheckMesh(node, *mesh);
    } catch (...) {
      checked[static_cast<std::size_t>(i)] = std::current_exception();
    }
  }
  for (std::size_t i = 0; i < order.size(); ++i) CollectNode(*order[i], checked[i]);
}

void Builder::CollectNode(const FbxNode& node, const std::exception_ptr& checked) {
  nodes_.push_back(&node);
  if (node.attribute_ != nullptr) {
    const auto* mesh = dynamic_cast<const FbxMesh*>(node.attribute_);
    // Thrown here rather than in the parallel check, so that it takes its place in pre-order among
    // the mesh failures.
    if (mesh == nullptr) throw WriteError("node " + NodeName(node) + ": only mesh attributes can be written");
    // A mesh shared by several nodes is listed once and so gets one Geometry record. Its check
    // still ran for each node, because the material indices are compared with the materials of
    // that node.
    if (knownMeshes_.insert(mesh).second) meshes_.push_back(mesh);
    if (checked) std::rethrow_exception(checked);
  }
  if (options_.writeMaterials) {
    for (const FbxSurfaceMaterial* material : node.materials_) CollectMaterial(*material);
  }
}

void Builder::CollectMaterial(const FbxSurfaceMaterial& base) {
  const auto* material = dynamic_cast<const FbxSurfacePhong*>(&base);
  if (material == nullptr) throw WriteError("material \"" + std::string(base.GetName()) + "\" is not a Phong material");
  // A material already seen returns here, so its colours are checked and its textures collected
  // once, however many nodes use it.
  if (!knownMaterials_.insert(material).second) return;
  materials_.push_back(material);
  for (const FbxDouble3& c :
       {material->Emissive.Get(), material->Ambient.Get(), material->Diffuse.Get(), material->TransparentColor.Get()}) {
    if (!Finite(c)) throw WriteError("material \"" + std::string(material->GetName()) + "\": a colour is not finite");
  }
  if (!options_.writeTextures) return;
  // The const_cast is there to call SourceProperties; the loop itself only reads the properties
  // and their sources.
  for (FbxProperty* property : const_cast<FbxSurfacePhong*>(material)->SourceProperties()) {
    for (FbxObject* source : property->sources_) {
      const auto* texture = dynamic_cast<const FbxFileTexture*>(source);
      // Sources of another class are passed over, and a texture used by several properties or
      // materials is collected the first time it is met.
      if (texture == nullptr || !knownTextures_.insert(texture).second) continue;
      if (texture->fileName_.empty())
        throw WriteError("texture \"" + std::string(texture->GetName()) + "\" has no file name");
      textures_.push_back(texture);
      // Makes different spellings of a path one key, so "/a/x/../b.png" and "/a/b.png" share a
      // video. The work is done on the text alone, so symbolic links are not followed. A relative
      // file name is taken from the current directory.
      const fs::path absolute = fs::absolute(fs::path(texture->fileName_)).lexically_normal();
      const std::string key = absolute.string();
      auto found = videoByFile_.find(key);
      if (found == videoByFile_.end()) {
        const fs::path folder = fs::absolute(fs::path(options_.outputPath)).lexically_normal().parent_path();
        // Taken from the folder of the output: for "/out/scene.fbx" the image "/out/tex/a.png"
        // becomes "tex/a.png". The result is empty when no relative path exists, and the absolute
        // one is used below.
        const std::string relative = absolute.lexically_relative(folder).string();
        videos_.push_back({texture->id_, absolute.filename().string(), key, relative.empty() ? key : relative});
        found = videoByFile_.emplace(key, videos_.size() - 1).first;
      }
      // Set for each collected texture, including one whose file already had a video, so VideoOf
      // finds an entry for everything in textures_.
      videoOfTexture_[texture] = found->second;
    }
  }
}

std::uint64_t Builder::ItemsNeeded(const std::string& where, const FbxMesh& mesh, FbxLayerElement::EMappingMode mode) {
  const PackedMesh* packed = mesh.packed_.get();
  switch (mode) {
    case FbxLayerElement::eByControlPoint: return packed ? packed->controlPoints : mesh.controlPoints_.size();
    case FbxLayerElement::eByPolygonVertex: return packed ? packed->polygonVertices : mesh.polygonVertices_.size();
    case FbxLayerElement::eByPolygon: return packed ? packed->polygons : mesh.polygonStarts_.size();
    case FbxLayerElement::eAllSame: return 1;
    // The callers pass over eNone before they ask, so an element without a mapping does not end
    // here.
    default: throw WriteError(where + ": mapping by edge cannot be written");
  }
}

// For eDirect the number of items must be exactly `need`, and the index array is not looked at.
// Otherwise the number of indices must be `need` and each must point at an item, while the number
// of items is free: 24 polygon vertices need 24 direct normals, or 24 indices that may share 6
// normals.
void Builder::CheckElement(const std::string& where, const FbxLayerElement& element, std::size_t items,
                           const FbxPoolVector<int>& indices, std::uint64_t need) {
  if (element.GetReferenceMode() == FbxLayerElement::eDirect) {
    if (items != need)
      throw WriteError(where + " holds " + std::to_string(items) + " items where its mapping needs " +
                       std::to_string(need));
    return;
  }
  if (indices.size() != need)
    throw WriteError(where + " holds " + std::to_string(indices.size()) + " indices where its mapping needs " +
                     std::to_string(need));
  for (const int index : indices) {
    // The sign is tested before the cast, which would turn a negative index into a huge number and
    // a misleading comparison.
    if (index < 0 || static_cast<std::size_t>(index) >= items)
      throw WriteError(where + ": index " + std::to_string(index) + " lies outside its " + std::to_string(items) +
                       " items");
  }
}

void Builder::CheckMesh(const FbxNode& node, const FbxMesh& mesh) const {
  const std::string where = "node " + NodeName(node);
  const PackedMesh* packed = mesh.packed_.get();
  if (packed == nullptr) return CheckArrays(where, mesh, options_.writeMaterials, &node);
  // The rest was checked when the mesh was packed; the node's materials may have changed since.
  if (!options_.writeMaterials) return;
  for (const PackedMesh::Element& e : packed->elements) {
    // An element that is not a material element has maxIndex -1 and passes. A largest index of 2
    // needs a node with at least 3 materials.
    if (e.maxIndex >= 0 && static_cast<std::size_t>(e.maxIndex) >= node.materials_.size())
      throw WriteError(where + ": material index " + std::to_string(e.maxIndex) + " but the node has " +
                       std::to_string(node.materials_.size()) + " materials");
  }
}

// Used for an export, where `node` gives the material range, and by Pack, where `node` is null
// because the mesh may hang under any node. The first problem found is thrown, and `where` opens
// its message.
void Builder::CheckArrays(const std::string& where, const FbxMesh& mesh, bool materials, const FbxNode* node) {
  const auto points = mesh.controlPoints_.size();
  for (const FbxVector4& p : mesh.controlPoints_) {
    // Only the three components that VerticesOf writes are checked; the fourth is not stored in
    // the file.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(p[2]))
      throw WriteError(where + ": a control point is not a finite number");
  }
  for (const int index : mesh.polygonVertices_) {
    if (index < 0 || static_cast<std::size_t>(index) >= points)
      throw WriteError(where + ": a polygon refers to control point " + std::to_string(index) + " of " +
                       std::to_string(points));
  }
  // Polygon p runs from its start to the next start, and the last one to the end of
  // polygonVertices_: starts {0, 3} with 7 vertices are a triangle and a quad. An empty polygon is
  // refused because the file marks the end of a polygon on its last index, and it has none.
  for (std::size_t p = 0; p < mesh.polygonStarts_.size(); ++p) {
    const std::size_t end = p + 1 < mesh.polygonStarts_.size() ? static_cast<std::size_t>(mesh.polygonStarts_[p + 1])
                                                               : mesh.polygonVertices_.size();
    if (static_cast<std::size_t>(mesh.polygonStarts_[p]) == end)
      throw WriteError(where + ": polygon " + std::to_string(p) + " has no vertex");
  }
  for (const auto& layer : mesh.layers_) {
    // Elements mapped by eNone are not checked here or below, since they are not written either.
    if (const auto* e = layer->GetNormals(); e && e->GetMappingMode() != FbxLayerElement::eNone) {
      for (const FbxVector4& n : e->GetDirectArray().Items()) {
        if (!std::isfinite(n[0]) || !std::isfinite(n[1]) || !std::isfinite(n[2]))
          throw WriteError(where + ": a normal is not a finite number");
      }
      CheckElement(where + " normals", *e, e->GetDirectArray().Items().size(), e->GetIndexArray().Items(),
                   ItemsNeeded(where, mesh, e->GetMappingMode()));
    }
    if (const auto* e = layer->GetUVs(); e && e->GetMappingMode() != FbxLayerElement::eNone) {
      for (const FbxVector2& uv : e->GetDirectArray().Items()) {
        if (!std::isfinite(uv[0]) || !std::isfinite(uv[1]))
          throw WriteError(where + ": a texture coordinate is not a finite number");
      }
      CheckElement(where + " UV set " + Quoted(e->GetName()), *e, e->GetDirectArray().Items().size(),
                   e->GetIndexArray().Items(), ItemsNeeded(where, mesh, e->GetMappingMode()));
    }
    if (const auto* e = layer->GetVertexColors(); e && e->GetMappingMode() != FbxLayerElement::eNone) {
      for (const FbxColor& c : e->GetDirectArray().Items()) {
        if (!std::isfinite(c.mRed) || !std::isfinite(c.mGreen) || !std::isfinite(c.mBlue) || !std::isfinite(c.mAlpha))
          throw WriteError(where + ": a vertex colour is not a finite number");
      }
      CheckElement(where + " vertex colours", *e, e->GetDirectArray().Items().size(), e->GetIndexArray().Items(),
                   ItemsNeeded(where, mesh, e->GetMappingMode()));
    }
    if (const auto* e = layer->GetMaterials(); materials && e && e->GetMappingMode() != FbxLayerElement::eNone) {
      const FbxPoolVector<int>& indices = e->GetIndexArray().Items();
      const std::uint64_t need = ItemsNeeded(where, mesh, e->GetMappingMode());
      // With eAllSame any number of indices from one up is accepted; the other mappings need
      // exactly `need` of them.
      if (e->GetMappingMode() == FbxLayerElement::eAllSame ? indices.empty() : indices.size() != need)
        throw WriteError(where + " material indices: " + std::to_string(indices.size()) + " where " +
                         std::to_string(need) + " are needed");
      for (const int index : indices) {
        // Without a node only negative indices are refused. The upper bound is then tested by
        // CheckMesh at export, through the maxIndex that Pack keeps.
        if (index < 0 || (node != nullptr && static_cast<std::size_t>(index) >= node->materials_.size()))
          throw WriteError(where + ": material index " + std::to_string(index) + " but the node has " +
                           std::to_string(node ? node->materials_.size() : 0) + " materials");
      }
    }
  }
}

const Builder::Video& Builder::VideoOf(const FbxFileTexture& texture) const {
  // `at` throws for a texture that was not collected, so callers pass members of textures_.
  return videos_[videoOfTexture_.at(&texture)];
}

Record Builder::HeaderExtension() const {
  // std::tm counts years from 1900 and months from 0, hence the + 1900 and + 1 below.
  const std::tm& t = options_.creationTime.local;
  Record header = Block("FBXHeaderExtension");
  header.Add(MakeRecord("FBXHeaderVersion", 1003));
  header.Add(MakeRecord("FBXVersion", options_.fileVersion));
  header.Add(MakeRecord("EncryptionType", 0));
  header.Add(
      Block("CreationTimeStamp",
            {MakeRecord("Version", 1000), MakeRecord("Year", t.tm_year + 1900), MakeRecord("Month", t.tm_mon + 1),
             MakeRecord("Day", t.tm_mday), MakeRecord("Hour", t.tm_hour), MakeRecord("Minute", t.tm_min),
             MakeRecord("Second", t.tm_sec), MakeRecord("Millisecond", options_.creationTime.milliseconds)}));
  header.Add(MakeRecord("Creator", kCreator));
  if (const FbxDocumentInfo* info = scene_.info_) {
    // Add returns a reference into the children of `header`, which another Add to `header` could
    // move. It is used up inside this block, before anything else is added.
    Record& sceneInfo = header.Add(MakeRecord("SceneInfo", ObjectName{"GlobalInfo", "SceneInfo"}, "UserData"));
    sceneInfo.Add(MakeRecord("Type", "UserData"));
    sceneInfo.Add(MakeRecord("Version", 100));
    sceneInfo.Add(
        Block("MetaData", {MakeRecord("Version", 100), MakeRecord("Title", info->mTitle.Str()),
                           MakeRecord("Subject", info->mSubject.Str()), MakeRecord("Author", info->mAuthor.Str()),
                           MakeRecord("Keywords", info->mKeywords.Str()), MakeRecord("Revision", info->mRevision.Str()),
                           MakeRecord("Comment", info->mComment.Str())}));
    sceneInfo.Add(Block("Properties70", {P("DocumentUrl", "KString", "Url", "", options_.outputPath),
                                         P("SrcDocumentUrl", "KString", "Url", "", options_.outputPath)}));
  }
  return header;
}

Record Builder::GlobalSettings() const {
  const FbxGlobalSettings& settings = scene_.globalSettings_;
  const FbxAxisSystem::FileAxes axes = settings.GetAxisSystem().GetFileAxes();
  const FbxAxisSystem::FileAxes original = settings.GetOriginalAxisSystem().GetFileAxes();
  const double unit = settings.GetSystemUnit().GetScaleFactor();
  const double originalUnit = settings.GetOriginalSystemUnit().GetScaleFactor();
  // The factors are tested when this record is made, which is during Build and so before the tree
  // is returned to be written.
  for (const double factor : {unit, originalUnit}) {
    if (!std::isfinite(factor) || factor <= 0.0) throw WriteError("the unit scale factor must be a positive number");
  }
  // The literals decide the type codes: a plain 11 is stored as a 32-bit integer and 0.0 as a
  // double, while the time span needs 64-bit values, hence std::int64_t{0}. The span runs from 0
  // to kKTimeSecond, one second.
  return Block(
      "GlobalSettings",
      {MakeRecord("Version", 1000),
       Block(
           "Properties70",
           {P("UpAxis", "int", "Integer", "", axes.up), P("UpAxisSign", "int", "Integer", "", axes.upSign),
            P("FrontAxis", "int", "Integer", "", axes.front), P("FrontAxisSign", "int", "Integer", "", axes.frontSign),
            P("CoordAxis", "int", "Integer", "", axes.coord), P("CoordAxisSign", "int", "Integer", "", axes.coordSign),
            P("OriginalUpAxis", "int", "Integer", "", original.up),
            P("OriginalUpAxisSign", "int", "Integer", "", original.upSign),
            P("UnitScaleFactor", "double", "Number", "", unit),
            P("OriginalUnitScaleFactor", "double", "Number", "", originalUnit),
            P("AmbientColor", "ColorRGB", "Color", "", 0.0, 0.0, 0.0),
            P("DefaultCamera", "KString", "", "", "Producer Perspective"), P("TimeMode", "enum", "", "", 11),
            P("TimeSpanStart", "KTime", "Time", "", std::int64_t{0}),
            P("TimeSpanStop", "KTime", "Time", "", kKTimeSecond),
            P("CustomFrameRate", "double", "Number", "", -1.0)})});
}

Record Builder::Documents() const {
  Record document = MakeRecord("Document", scene_.id_, std::string(scene_.GetName()), "Scene");
  document.Add(
      Block("Properties70", {P("SourceObject", "object", "", ""), P("ActiveAnimStackName", "KString", "", "", "")}));
  // The root node has no Model record; it is known by id 0, and AddConnections uses the same 0 as
  // the parent of the root's children. The explicit type keeps it a 64-bit id.
  document.Add(MakeRecord("RootNode", std::int64_t{0}));
  return Block("Documents", {MakeRecord("Count", 1), std::move(document)});
}

Record Builder::Definitions() const {
  struct Type {
    const char* name;
    std::size_t count;
    const char* templateName;
    std::vector<Record> properties;
  };
  std::vector<Type> types;
  // No template: the null name makes the loop below write just the count.
  types.push_back({"GlobalSettings", 1, nullptr, {}});
  types.push_back({"Model",
                   nodes_.size(),
                   "FbxNode",
                   {P("InheritType", "enum", "", "", 0), P("DefaultAttributeIndex", "int", "Integer", "", -1),
                    P("Lcl Translation", "Lcl Translation", "", "A", 0.0, 0.0, 0.0),
                    P("Lcl Rotation", "Lcl Rotation", "", "A", 0.0, 0.0, 0.0),
                    P("Lcl Scaling", "Lcl Scaling", "", "A", 1.0, 1.0, 1.0), P("Show", "bool", "", "", 1)}});
  types.push_back({"Geometry",
                   meshes_.size(),
                   "FbxMesh",
                   {P("Color", "ColorRGB", "Color", "", 0.8, 0.8, 0.8), P("Primary Visibility", "bool", "", "", 1),
                    P("Casts Shadows", "bool", "", "", 1), P("Receive Shadows", "bool", "", "", 1)}});
  types.push_back({"Material",
                   materials_.size(),
                   "FbxSurfacePhong",
                   {P("ShadingModel", "KString", "", "", "Phong"), Color("EmissiveColor", {0.0, 0.0, 0.0}),
                    Color("AmbientColor", {0.2, 0.2, 0.2}), Color("DiffuseColor", {0.8, 0.8, 0.8}),
                    Color("TransparentColor", {0.0, 0.0, 0.0}), Number("TransparencyFactor", 0.0),
                    Number("SpecularFactor", 1.0), Number("Shininess", 20.0), Number("ShininessExponent", 20.0)}});
  types.push_back({"Texture",
                   textures_.size(),
                   "FbxFileTexture",
                   {P("TextureTypeUse", "enum", "", "", 0), P("CurrentMappingType", "enum", "", "", 6),
                    P("UVSwap", "bool", "", "", 0), P("Translation", "Vector", "", "A", 0.0, 0.0, 0.0),
                    P("Rotation", "Vector", "", "A", 0.0, 0.0, 0.0), P("Scaling", "Vector", "", "A", 1.0, 1.0, 1.0),
                    P("UseMaterial", "bool", "", "", 1)}});
  types.push_back({"Video",
                   videos_.size(),
                   "FbxVideo",
                   {P("Path", "KString", "XRefUrl", "", ""), P("RelPath", "KString", "XRefUrl", "", "")}});
  std::int32_t total = 0;
  Record definitions = Block("Definitions", {MakeRecord("Version", 100)});
  // The total is known only after the types have been added, but its record comes before them. The
  // position is kept instead of a reference, because adding more children can move the earlier
  // ones.
  const std::size_t countAt = definitions.children.size();
  definitions.Add(MakeRecord("Count", 0));
  for (Type& type : types) {
    // A type without objects gets neither a record nor a template. With 2 nodes, 1 mesh, 1
    // material and no textures the total is 1 + 2 + 1 + 1 = 5, the first 1 being the global
    // settings.
    if (type.count == 0) continue;
    total += static_cast<std::int32_t>(type.count);
    Record& objectType = definitions.Add(MakeRecord("ObjectType", type.name));
    objectType.Add(MakeRecord("Count", static_cast<std::int32_t>(type.count)));
    if (type.templateName != nullptr) {
      // Add returns the new PropertyTemplate record, so the properties land inside it and not
      // beside it.
      objectType.Add(MakeRecord("PropertyTemplate", type.templateName))
          .Add(Block("Properties70", std::move(type.properties)));
    }
  }
  definitions.children[countAt] = MakeRecord("Count", total);
  return definitions;
}

Record Builder::ModelRecord(const FbxNode& node) const {
  Record model = MakeRecord("Model", node.id_, ObjectName{node.GetName(), "Model"}, node.attribute_ ? "Mesh" : "Null");
  model.block = true;
  model.Add(MakeRecord("Version", 232));
  std::vector<Record> properties = {P("InheritType", "enum", "", "", 1)};
  // Written only for a node with an attribute; for the others the -1 of the template in
  // Definitions holds.
  if (node.attribute_ != nullptr) properties.push_back(P("DefaultAttributeIndex", "int", "Integer", "", 0));
  properties.push_back(P("Lcl Translation", "Lcl Translation", "", "A", 0.0, 0.0, 0.0));
  properties.push_back(P("Lcl Rotation", "Lcl Rotation", "", "A", 0.0, 0.0, 0.0));
  properties.push_back(P("Lcl Scaling", "Lcl Scaling", "", "A", 1.0, 1.0, 1.0));
  model.Add(Block("Properties70", std::move(properties)));
  // The comparison gives a bool, so the value is stored with type code C and not as an integer.
  model.Add(MakeRecord("Shading", node.shadingMode_ != FbxNode::eWireFrame));
  model.Add(MakeRecord("Culling", "CullingOff"));
  return model;
}

// The static_casts trust `kind` to match the real class of the element, which holds for elements
// taken from ElementsOf in that order. Normals give 3 doubles an item, UVs 2 and colours 4.
// Material elements must not come here, as they have no direct array; callers test
// kElementKinds[kind].direct first.
ArrayOf<double> Builder::DirectOf(int kind, const FbxLayerElement& element) {
  switch (kind) {
    case 0:
      return DoublesOf(static_cast<const FbxLayerElementNormal&>(element).GetDirectArray().Items(), 3,
                       [](const FbxVector4& v, int c) { return v[c]; });
    case 1:
      return DoublesOf(static_cast<const FbxLayerElementUV&>(element).GetDirectArray().Items(), 2,
                       [](const FbxVector2& v, int c) { return v[c]; });
    default:
      return DoublesOf(static_cast<const FbxLayerElementVertexColor&>(element).GetDirectArray().Items(), 4,
                       [](const FbxColor& v, int c) {
                         // Colours have named members instead of an index, so the parts are mapped
                         // by hand in the order red, green, blue, alpha.
                         return c == 0 ? v.mRed : c == 1 ? v.mGreen : c == 2 ? v.mBlue : v.mAlpha;
                       });
  }
}

// Returns the element's own array by reference, which IntsOf relies on: it keeps a pointer to the
// vector, and a copy would be gone by the time of writing.
const FbxPoolVector<int>& Builder::IndicesOf(int kind, const FbxLayerElement& element) {
  switch (kind) {
    case 0: return static_cast<const FbxLayerElementNormal&>(element).GetIndexArray().Items();
    case 1: return static_cast<const FbxLayerElementUV&>(element).GetIndexArray().Items();
    case 2: return static_cast<const FbxLayerElementVertexColor&>(element).GetIndexArray().Items();
    default: return static_cast<const FbxLayerElementMaterial&>(element).GetIndexArray().Items();
  }
}

// Works in two passes. The first goes through the layers, gathers the elements by kind and builds
// the Layer records with references to them; the second writes the elements kind by kind. The
// Layer records are added last, after the elements they refer to.
void Builder::AddLayerElements(Record& geometry, const FbxMesh& mesh,
                               const std::shared_ptr<const unsigned char[]>& bytes) const {
  std::vector<const FbxLayerElement*> kinds[4];
  std::vector<Record> layers;
  for (const auto& layer : mesh.layers_) {
    std::array<const FbxLayerElement*, 4> present = ElementsOf(*layer);
    // Clears the material slot when materials are left out of the file or the scene has none, so
    // that no indices are written that refer to nothing.
    if (!options_.writeMaterials || materials_.empty()) present[3] = nullptr;
    // Numbered by the layers kept so far, so a layer that is dropped below leaves no gap in the
    // numbers.
    Record record = MakeRecord("Layer", static_cast<std::int32_t>(layers.size()));
    record.Add(MakeRecord("Version", 100));
    for (int k = 0; k < 4; ++k) {
      const FbxLayerElement* element = present[k];
      if (element == nullptr || MappingName(element->GetMappingMode()) == nullptr) continue;
      // The number of the element within its kind, which must equal the number its own record gets
      // in the second pass. Two layers that both have UVs, with normals only in the first, give UV
      // 0 and 1 and normal 0.
      const auto typedIndex = static_cast<std::int32_t>(kinds[k].size());
      kinds[k].push_back(element);
      record.Add(
          Block("LayerElement", {MakeRecord("Type", kElementKinds[k].record), MakeRecord("TypedIndex", typedIndex)}));
    }
    // The Version child is there in any case, so a layer counts only when it has a second child.
    if (record.children.size() > 1) layers.push_back(std::move(record));
  }
  const PackedMesh* packed = mesh.packed_.get();
  for (int k = 0; k < 4; ++k) {
    for (std::size_t i = 0; i < kinds[k].size(); ++i) {
      const FbxLayerElement& element = *kinds[k][i];
      const PackedMesh::Element* stored = nullptr;
      if (packed != nullptr) {
        for (const PackedMesh::Element& e : packed->elements)
          if (e.element == &element) stored = &e;
        // The items of a packed mesh are taken from its stored bytes alone, so an element without
        // an entry there has no data to write.
        if (stored == nullptr) throw WriteError("a layer element was added to a mesh after it was packed");
      }
      Record& out = geometry.Add(MakeRecord(kElementKinds[k].record, static_cast<std::int32_t>(i)));
      out.Add(MakeRecord("Version", 101));
      out.Add(MakeRecord("Name", element.GetName()));
      out.Add(MakeRecord("MappingInformationType", MappingName(element.GetMappingMode())));
      out.Add(MakeRecord("ReferenceInformationType", ReferenceName(element.GetReferenceMode())));
      if (kElementKinds[k].direct != nullptr)
        out.Add(MakeRecord(kElementKinds[k].direct,
                           stored ? StoredOf<double>(bytes, stored->direct) : DirectOf(k, element)));
      // Material indices are written whatever the reference mode; the other kinds have an index
      // array unless they are direct. Pack stores arrays under the same conditions, so the two
      // must be changed together: an array missing there would have no stored bytes here.
      if (kElementKinds[k].direct == nullptr || element.GetReferenceMode() != FbxLayerElement::eDirect)
        out.Add(MakeRecord(kElementKinds[k].index,
                           stored ? StoredOf<std::int32_t>(bytes, stored->index) : IntsOf(IndicesOf(k, element))));
    }
  }
  for (Record& layer : layers) geometry.Add(std::move(layer));
}

ArrayOf<double> Builder::VerticesOf(const FbxMesh& mesh) {
  return DoublesOf(mesh.controlPoints_, 3, [](const FbxVector4& v, int c) { return v[c]; });
}

ArrayOf<std::int32_t> Builder::PolygonVertexIndexOf(const FbxMesh& mesh) {
  // The last index of each polygon is stored as -(index + 1).
  const FbxMesh* source = &mesh;
  // For a triangle 0 1 2 and a quad 0 2 3 4 the starts are {0, 3}, and the array written is 0 1 -3
  // 0 2 3 -5.
  return {source->polygonVertices_.size(), [source](std::uint64_t first, std::size_t n, std::int32_t* out) {
            const FbxPoolVector<int>& starts = source->polygonStarts_;
            // Pieces may begin anywhere, so the first start beyond `first` is looked up once; from
            // there `next` is moved along with the items. It marks the end of the polygon being
            // written and is starts.end() within the last polygon.
            auto next = std::upper_bound(starts.begin(), starts.end(), static_cast<int>(first));
            for (std::size_t i = 0; i < n; ++i) {
              const auto at = static_cast<std::size_t>(first + i);
              while (next != starts.end() && static_cast<std::size_t>(*next) <= at) ++next;
              // The last polygon has no following start, so its end is the end of the vertex list.
              const bool last = next == starts.end() ? at + 1 == source->polygonVertices_.size()
                                                     : at + 1 == static_cast<std::size_t>(*next);
              const int index = source->polygonVertices_[at];
              // The - 1 makes the mark visible for control point 0 as well, which becomes -1 where
              // a plain minus would leave 0.
              out[i] = last ? -index - 1 : index;
            }
          }};
}

Record Builder::GeometryRecord(const FbxMesh& mesh) const {
  Record geometry = MakeRecord("Geometry", mesh.id_, ObjectName{mesh.GetName(), "Geometry"}, "Mesh");
  geometry.block = true;
  geometry.Add(Block("Properties70"));
  geometry.Add(MakeRecord("GeometryVersion", 124));
  const PackedMesh* packed = mesh.packed_.get();
  // Fetched once and shared by all arrays of this geometry. For a spooled mesh this is where its
  // bytes come back into memory, and they go with the last record that refers to them.
  const std::shared_ptr<const unsigned char[]> stored = packed ? StoredBytesOf(*packed) : nullptr;
  geometry.Add(MakeRecord("Vertices", packed ? StoredOf<double>(stored, packed->vertices) : VerticesOf(mesh)));
  geometry.Add(MakeRecord("PolygonVertexIndex", packed ? StoredOf<std::int32_t>(stored, packed->polygonVertexIndex)
                                                       : PolygonVertexIndexOf(mesh)));
  AddLayerElements(geometry, mesh, stored);
  return geometry;
}

// False means that the mesh keeps its items and will be written from them. Everything that can
// refuse the mesh comes before the items are freed, so there is no half-packed state. The buffer
// belongs to the calling thread, so threads can work on different meshes at once.
bool Builder::Pack(FbxMesh& mesh) {
  if (mesh.packed_ != nullptr) return true;
  try {
    // Material indices are checked even though an export may leave materials out, because the
    // options are not known yet. No node is given, so only negative indices are refused.
    CheckArrays("mesh", mesh, true, nullptr);
  } catch (const WriteError&) {
    return false;  // kept as it is: the export refuses it and names its node
  }
  auto packed = std::make_unique<PackedMesh>();
  // Each thread keeps its buffer: the stored arrays are gathered there, then copied once.
  thread_local std::vector<unsigned char> bytes;
  // The buffer still holds the arrays of the last mesh this thread packed. Clearing it makes the
  // offsets start at 0 again and keeps its memory for reuse.
  bytes.clear();
  // `bytes` is used without a capture because a thread_local variable needs none. The offset is
  // noted before the array is appended and the size is what the append added.
  const auto store = [](const auto& array, PackedArray& to) {
    to.count = array.count;
    to.offset = bytes.size();
    // StoreArray refuses an array so large that it is compressed in parts. Pack then returns
    // false, and such a mesh is compressed while the file is written.
    const bool stored = BinarySink::StoreArray(array, bytes);
    to.size = bytes.size() - to.offset;
    return stored;
  };
  if (!store(VerticesOf(mesh), packed->vertices) || !store(PolygonVertexIndexOf(mesh), packed->polygonVertexIndex))
    return false;
  for (const auto& layer : mesh.layers_) {
    const std::array<const FbxLayerElement*, 4> present = ElementsOf(*layer);
    for (int k = 0; k < 4; ++k) {
      const FbxLayerElement* element = present[k];
      // Leaves out elements that are not written and those already stored through another layer,
      // so a shared element has one entry and is not freed twice below.
      if (element == nullptr || MappingName(element->GetMappingMode()) == nullptr ||
          std::any_of(packed->elements.begin(), packed->elements.end(),
                      [element](const PackedMesh::Element& e) { return e.element == element; }))
        continue;
      PackedMesh::Element entry;
      entry.element = element;
      const FbxPoolVector<int>& indices = IndicesOf(k, *element);
      if (kElementKinds[k].direct != nullptr && !store(DirectOf(k, *element), entry.direct)) return false;
      if ((kElementKinds[k].direct == nullptr || element->GetReferenceMode() != FbxLayerElement::eDirect) &&
          !store(IntsOf(indices), entry.index))
        return false;
      // The largest index is enough for the later range check, since negative ones were refused
      // above: 0 2 1 gives 2. The items must still be there, so this comes before the release.
      if (kElementKinds[k].direct == nullptr && !indices.empty())
        entry.maxIndex = *std::max_element(indices.begin(), indices.end());
      packed->elements.push_back(entry);
    }
  }
  // The counts are taken while the arrays are still filled; after the release below, the mesh
  // itself no longer knows them.
  packed->controlPoints = mesh.controlPoints_.size();
  packed->polygonVertices = mesh.polygonVertices_.size();
  packed->polygons = mesh.polygonStarts_.size();
  packed->size = bytes.size();
  // With a spool on the scene the bytes go to its file and the mesh keeps only the offset;
  // otherwise the mesh holds them in a block of exactly their size. An exception from Append
  // leaves the mesh unpacked with its items in place.
  if (const FbxScene* scene = mesh.GetScene(); scene != nullptr && scene->packSpool_ != nullptr) {
    packed->spool = scene->packSpool_;
    packed->spoolOffset = packed->spool->Append(bytes.data(), bytes.size());  // throws when the disk is full
  } else {
    // Made without zeroing, as every byte is overwritten by the copy below.
    packed->bytes = std::make_unique_for_overwrite<unsigned char[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(packed->bytes.get(), bytes.data(), bytes.size());
  }
  // The items are freed; only the stored arrays are written from here on.
  const auto release = [](auto& array) { std::remove_reference_t<decltype(array.items_)>().swap(array.items_); };
  FbxPoolVector<FbxVector4>().swap(mesh.controlPoints_);
  FbxPoolVector<int>().swap(mesh.polygonVertices_);
  FbxPoolVector<int>().swap(mesh.polygonStarts_);
  for (const PackedMesh::Element& e : packed->elements) {
    auto* element = const_cast<FbxLayerElement*>(e.element);
    // The entry does not record its kind, so the class of the element is found by trying the
    // casts. What is left after the three is a material element, which has only its index array
    // freed.
    if (auto* normals = dynamic_cast<FbxLayerElementNormal*>(element)) {
      release(normals->GetDirectArray());
      release(normals->GetIndexArray());
    } else if (auto* uvs = dynamic_cast<FbxLayerElementUV*>(element)) {
      release(uvs->GetDirectArray());
      release(uvs->GetIndexArray());
    } else if (auto* colors = dynamic_cast<FbxLayerElementVertexColor*>(element)) {
      release(colors->GetDirectArray());
      release(colors->GetIndexArray());
    } else {
      release(static_cast<FbxLayerElementMaterial*>(element)->GetIndexArray());
    }
  }
  // Set as the last step: packed_ is what the checks and the geometry records look at to choose
  // between the items and the stored arrays.
  mesh.packed_ = std::move(packed);
  return true;
}

Record Builder::MaterialRecord(const FbxSurfacePhong& m) const {
  Record material = MakeRecord("Material", m.id_, ObjectName{m.GetName(), "Material"}, "");
  material.block = true;
  material.Add(MakeRecord("Version", 102));
  material.Add(MakeRecord("ShadingModel", m.ShadingModel.Get().Str()));
  material.Add(MakeRecord("MultiLayer", 0));
  // Shininess goes under both names: readers take one or the other.
  material.Add(
      Block("Properties70",
            {P("ShadingModel", "KString", "", "", m.ShadingModel.Get().Str()), Color("EmissiveColor", m.Emissive.Get()),
             Color("AmbientColor", m.Ambient.Get()), Color("DiffuseColor", m.Diffuse.Get()),
             Color("TransparentColor", m.TransparentColor.Get()),
             Number("TransparencyFactor", m.TransparencyFactor.Get()), Number("SpecularFactor", m.SpecularFactor.Get()),
             Number("Shininess", m.Shininess.Get()), Number("ShininessExponent", m.Shininess.Get())}));
  return material;
}

Record Builder::TextureRecord(const FbxFileTexture& t) const {
  const Video& video = VideoOf(t);
  Record texture = MakeRecord("Texture", t.id_, ObjectName{t.GetName(), "Texture"}, "");
  texture.block = true;
  texture.Add(MakeRecord("Type", "TextureVideoClip"));
  texture.Add(MakeRecord("Version", 202));
  texture.Add(MakeRecord("TextureName", ObjectName{t.GetName(), "Texture"}));
  // UVSwap and UseMaterial are written as the integers 1 and 0, like their entries in the template
  // of Definitions; a C++ bool would get type code C.
  texture.Add(Block("Properties70",
                    {P("TextureTypeUse", "enum", "", "", static_cast<std::int32_t>(t.use_)),
                     P("CurrentMappingType", "enum", "", "", static_cast<std::int32_t>(t.mapping_)),
                     P("UVSwap", "bool", "", "", t.swapUV_ ? 1 : 0),
                     P("Translation", "Vector", "", "A", t.translation_[0], t.translation_[1], t.translation_[2]),
                     P("Rotation", "Vector", "", "A", t.rotation_[0], t.rotation_[1], t.rotation_[2]),
                     P("Scaling", "Vector", "", "A", t.scale_[0], t.scale_[1], t.scale_[2]),
                     P("UseMaterial", "bool", "", "", t.materialUse_ == FbxFileTexture::eModelMaterial ? 1 : 0)}));
  // The same name and class as in the Video record of the file, so the two match by text as well
  // as through their connection.
  texture.Add(MakeRecord("Media", ObjectName{video.name, "Video"}));
  texture.Add(MakeRecord("FileName", video.absolute));
  texture.Add(MakeRecord("RelativeFilename", video.relative));
  texture.Add(MakeRecord("ModelUVTranslation", 0.0, 0.0));
  texture.Add(MakeRecord("ModelUVScaling", 1.0, 1.0));
  texture.Add(MakeRecord("Texture_Alpha_Source", "None"));
  texture.Add(MakeRecord("Cropping", 0, 0, 0, 0));
  return texture;
}

Record Builder::VideoRecord(const Video& v) const {
  Record video = MakeRecord("Video", v.id, ObjectName{v.name, "Video"}, "Clip");
  video.block = true;
  video.Add(MakeRecord("Type", "Clip"));
  video.Add(Block("Properties70", {P("Path", "KString", "XRefUrl", "", v.absolute),
                                   P("RelPath", "KString", "XRefUrl", "", v.relative)}));
  video.Add(MakeRecord("UseMipMap", 0));
  video.Add(MakeRecord("Filename", v.absolute));
  video.Add(MakeRecord("RelativeFilename", v.relative));
  if (options_.embedMedia) {
    // The path is copied into the loader, and the image is read when the value is written, not
    // when the record is made. An unreadable image therefore stops an export whose file is already
    // being written.
    const std::string path = v.absolute;
    video.Add(MakeRecord("Content", RawBytes{[path]() { return EmbeddedBytes(path); }}));
  }
  return video;
}

Record Builder::Objects() const {
  // Models, geometries, materials, textures and videos, one record per item.
  Record objects = Block("Objects");
  auto made = std::make_shared<MadeChildren>();
  // An item number is a position in the five lists laid end to end; this sum and the order of the
  // tests below must agree.
  made->items = nodes_.size() + meshes_.size() + materials_.size() + textures_.size() + videos_.size();
  // Holding `self` keeps the builder and its lists alive after Build has returned. The binary sink
  // makes parts of a batch side by side, so this may run on several threads and must only read the
  // lists.
  made->make = [self = shared_from_this()](std::size_t item, std::vector<Record>& out) {
    if (item < self->nodes_.size()) return out.push_back(self->ModelRecord(*self->nodes_[item]));
    // Each subtraction makes the number relative to the next list: with 3 nodes and 2 meshes, item
    // 4 becomes 1 and picks the second mesh.
    item -= self->nodes_.size();
    if (item < self->meshes_.size()) return out.push_back(self->GeometryRecord(*self->meshes_[item]));
    item -= self->meshes_.size();
    if (item < self->materials_.size()) return out.push_back(self->MaterialRecord(*self->materials_[item]));
    item -= self->materials_.size();
    if (item < self->textures_.size()) return out.push_back(self->TextureRecord(*self->textures_[item]));
    item -= self->textures_.size();
    out.push_back(self->VideoRecord(self->videos_[item]));
  };
  objects.made = std::move(made);
  return objects;
}

void Builder::AddConnections(std::size_t item, std::vector<Record>& out) const {
  auto oo = [&](std::int64_t child, std::int64_t parent) { out.push_back(MakeRecord("C", "OO", child, parent)); };
  if (item < nodes_.size()) {
    const FbxNode* node = nodes_[item];
    // The root has no Model record, so its children are connected to id 0, the RootNode of the
    // Document record.
    oo(node->id_, node->parent_ == scene_.root_ ? std::int64_t{0} : node->parent_->id_);
    // A mesh shared by several nodes has one Geometry record and one connection from each of those
    // nodes.
    if (node->attribute_ != nullptr) oo(node->attribute_->id_, node->id_);
    if (options_.writeMaterials) {
      // Written in the order of the node's list, because the material indices of the mesh count in
      // that list.
      for (const FbxSurfaceMaterial* material : node->materials_) oo(material->id_, node->id_);
    }
    return;
  }
  item -= nodes_.size();
  if (item < materials_.size()) {
    const FbxSurfacePhong* material = materials_[item];
    for (FbxProperty* property : const_cast<FbxSurfacePhong*>(material)->SourceProperties()) {
      for (FbxObject* source : property->sources_) {
        const auto* texture = dynamic_cast<const FbxFileTexture*>(source);
        // Passes over sources that were not collected. With writeTextures off the map is empty, so
        // no texture connection is written.
        if (texture == nullptr || !videoOfTexture_.count(texture)) continue;
        // Unlike the OO connections, an OP one carries a further value that says which property of
        // the material the texture feeds.
        out.push_back(MakeRecord("C", "OP", texture->id_, material->id_, property->fileName_));
      }
    }
    return;
  }
  item -= materials_.size();
  const FbxFileTexture* texture = textures_[item];
  // One connection for each texture, so a video shared by several textures is connected to each of
  // them.
  oo(VideoOf(*texture).id, texture->id_);
}

Record Builder::Connections() const {
  // Per node, then per material, then per texture, the connections of that object.
  Record connections = Block("Connections");
  auto made = std::make_shared<MadeChildren>();
  // Must match the ranges that AddConnections tests, in the same order. One item can give several
  // records: a node with a mesh and two materials gives four.
  made->items = nodes_.size() + materials_.size() + textures_.size();
  made->make = [self = shared_from_this()](std::size_t item, std::vector<Record>& out) {
    self->AddConnections(item, out);
  };
  connections.made = std::move(made);
  return connections;
}

std::vector<Record> Builder::Build() {
  if (scene_.root_ == nullptr) throw WriteError("the scene has no root node");
  // Every check made while collecting throws from here, before the first record exists.
  CollectTree(*scene_.root_);
  // Video ids: above every object id of the manager, so that none collides.
  std::int64_t nextId = 0;
  for (const FbxObject* member : scene_.members_) nextId = std::max(nextId, member->id_);
  nextId = std::max(nextId, scene_.id_);
  // Numbers follow on from the highest id found: if that is 1007, the videos get 1008, 1009 and so
  // on. This must come before the records are made, since both the Video records and their
  // connections read the id.
  for (Video& video : videos_) video.id = ++nextId;

  std::vector<Record> top;
  top.push_back(HeaderExtension());
  // The loader holds its own copy of the creation time text, the same text that the CreationTime
  // record below stores, so the id and the time in the file belong together.
  Record fileId = MakeRecord("FileId", RawBytes{[time = options_.creationTime.Text()]() {
                               const Id16 id = IdsForCreationTime(time).fileId;
                               return std::vector<unsigned char>(id.begin(), id.end());
                             }});
  fileId.binaryOnly = true;
  top.push_back(std::move(fileId));
  Record creationTime = MakeRecord("CreationTime", options_.creationTime.Text());
  creationTime.binaryOnly = true;
  top.push_back(std::move(creationTime));
  Record creator = MakeRecord("Creator", kCreator);
  creator.binaryOnly = true;
  top.push_back(std::move(creator));
  top.push_back(GlobalSettings());
  top.push_back(Documents());
  top.push_back(Block("References"));
  top.push_back(Definitions());
  top.push_back(Objects());
  top.push_back(Connections());
  top.push_back(Block("Takes", {MakeRecord("Current", "")}));
  return top;
}

std::vector<Record> FbxSceneRecords::Build(const FbxScene& scene, const ExportOptions& options) {
  // The builder must be owned by a shared_ptr, because Objects and Connections call
  // shared_from_this. This pointer ends with the statement; the copies held by the made children
  // then keep the builder alive until the records are dropped.
  return std::make_shared<Builder>(scene, options)->Build();
}

bool FbxSceneRecords::Pack(FbxMesh& mesh) { return Builder::Pack(mesh); }

}  // namespace fbxsdk::detail
