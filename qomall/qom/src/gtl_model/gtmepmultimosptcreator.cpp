#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace gtl {

namespace {

// The cloud's resident-block limit for the length of a scope.
using ResidentLimitScope = GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement;

int32_t LimitOf(uint32_t nLimit)
{
    return static_cast<int32_t>(std::min<uint32_t>(nLimit, INT32_MAX));
}

// An array of n entries in a mapping of its own: zero until written, its pages first touched by
// whoever writes them, and one of 256 KiB or more rounded up to whole huge pages and backed by them
// where the system gives them (only advice), so that its first touch costs a fault per 2 MiB, not
// per 4 KiB page (a fault costs far more than zeroing the rest of a huge page). Under the address
// checker it comes from the general heap, where its bounds are watched.
template <class T> class FreshArray {
public:
    FreshArray() = default;
    explicit FreshArray(size_t n)
    {
        if (n > SIZE_MAX / sizeof(T) - kHugePage) throw std::bad_alloc();
        const size_t nBytes = std::max<size_t>(n * sizeof(T), 1);
#if defined(__SANITIZE_ADDRESS__)
        m_p = static_cast<T*>(std::calloc(nBytes, 1));
        if (m_p == nullptr) throw std::bad_alloc();
#else
        // a length of whole huge pages gets a mapping that starts on one
        m_nBytes = nBytes < kHugePage / 8 ? nBytes : (nBytes + kHugePage - 1) / kHugePage * kHugePage;
        void* p = mmap(nullptr, m_nBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (m_nBytes >= kHugePage) madvise(p, m_nBytes, MADV_HUGEPAGE);
        m_p = static_cast<T*>(p);
#endif
    }
    FreshArray(FreshArray&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)), m_nBytes(other.m_nBytes) { }
    FreshArray& operator=(FreshArray&& other) noexcept
    {
        std::swap(m_p, other.m_p);
        std::swap(m_nBytes, other.m_nBytes);
        return *this;
    }
    ~FreshArray()
    {
        if (m_p == nullptr) return;
#if defined(__SANITIZE_ADDRESS__)
        std::free(m_p);
#else
        munmap(m_p, m_nBytes);
#endif
    }
    T* get() const
    {
        return m_p;
    }
    T& operator[](size_t i) const
    {
        return m_p[i];
    }

private:
    static constexpr size_t kHugePage = size_t{2} << 20;
    T* m_p = nullptr;
    size_t m_nBytes = 0;
};

// The blocks a room holds: the arrays of one read call each.
constexpr size_t kBlocksPerRoom = 32;

} // namespace

// The arrays of kBlocksPerRoom blocks: block k of the room is entries k * 65536 points on. Only
// the attributes the reader has get arrays; the identifiers get theirs with the first block of
// the room that keeps some.
struct GtmEpMultiMosptCreator::Room {
    static constexpr size_t kPoints = kBlocksPerRoom * GTM_EP_READ_BLOCK_POINTS;
    Room(bool bNormals, bool bColours, bool bLayers, bool bValues)
        : coordinates(3 * kPoints), normals(bNormals ? FreshArray<float>(3 * kPoints) : FreshArray<float>()),
          colours(bColours ? FreshArray<uint8_t>(4 * kPoints) : FreshArray<uint8_t>()),
          layers(bLayers ? FreshArray<uint8_t>(kPoints) : FreshArray<uint8_t>()),
          values(bValues ? FreshArray<uint16_t>(kPoints) : FreshArray<uint16_t>())
    {
    }
    FreshArray<float> coordinates, normals;
    FreshArray<uint8_t> colours, layers;
    FreshArray<uint16_t> values;
    FreshArray<uint64_t> ids;
};

// The arrays of one block, read through plain pointers while the points are distributed.
struct GtmEpMultiMosptCreator::BlockArrays {
    const float* pCoordinates = nullptr;
    const float* pNormals = nullptr;
    const uint8_t* pColours = nullptr;
    const uint8_t* pLayers = nullptr;
    const uint16_t* pValues = nullptr;
    const uint64_t* pIds = nullptr;
    size_t nPoints = 0;
};

GtmEpMultiMosptCreator::GtmEpMultiMosptCreator()
{
    Reset();
}

GtmEpMultiMosptCreator::~GtmEpMultiMosptCreator() = default;

size_t GtmEpMultiMosptCreator::GetBlockCount() const
{
    return m_blocks.size();
}

void GtmEpMultiMosptCreator::Reset()
{
    m_bNormals = m_bColours = m_bLayers = m_bValues = false;
    m_nTotal = 0;
    m_blocks.clear();
    m_rooms.clear();
    m_carriesId.clear();
    m_committed.clear();
    for (int a = 0; a < 3; ++a) {
        m_box[a] = FLT_MAX;
        m_box[a + 3] = -FLT_MAX;
    }
}

bool GtmEpMultiMosptCreator::Create(GtmEpPointReader* pReader, GtmPointCloud* pCloud)
{
    if (pReader == nullptr || pCloud == nullptr) return GtxEpFail();
    m_pReader = pReader;
    m_pCloud = pCloud;
    if (const char* acName = pReader->GetSourceName()) pCloud->SetName(acName);
    if (const char* acName = pReader->GetPrimitiveStorageName()) pCloud->SetPrimitiveStorageName(acName);
    pCloud->SetUsesGatheredNodeData(pReader->UsesGatheredNodeData());
    Reset();
    if (pCloud->GetNodeCount() != 0 || !ReadAllPoints()) return GtxEpFail();
    const uint32_t nLimit = pReader->GetMaxActiveOutOfCoreElement();
    if (!Distribute(nLimit)) return GtxEpFail();
    ResidentLimitScope scope(*pCloud, LimitOf(nLimit));
    return pCloud->CommitAllNodes(&m_committed) ? true : GtxEpFail();
}

namespace {

constexpr int kBlockShift = 16; // a reference: (block << 16) | index in the block
constexpr uint64_t kInBlock = 0xFFFF;
constexpr uint64_t kNoSplit = ~uint64_t{0};
static_assert(GTM_EP_READ_BLOCK_POINTS - 1 <= kInBlock, "an index in a block fits 16 bits");

bool CarriesId(const std::vector<uint64_t>& carriesId, uint64_t nRef)
{
    return ((carriesId[nRef / 64] >> (nRef % 64)) & 1) != 0;
}

} // namespace

bool GtmEpMultiMosptCreator::ReadAllPoints()
{
    if (m_pReader == nullptr || m_pCloud == nullptr) return GtxEpFail();
    GtmEpPointReader& reader = *m_pReader;
    m_bNormals = reader.HasVectors();
    m_bColours = reader.HasColours();
    m_bLayers = reader.HasLayerNumbers();
    m_bValues = reader.HasValue16();
    const int64_t iCount = reader.GetPointCount();
    // a count the reader cannot back with points only reserves block slots, and those are capped
    m_blocks.reserve(iCount < 0 ? 65536
                                : static_cast<size_t>(std::min<int64_t>(iCount / GTM_EP_READ_BLOCK_POINTS + 1, 65536)));
    // The reader writes each block's points straight into the block's part of a room (fresh
    // arrays: the optional ones are zero, as the reader interface asks); the identifiers go to
    // a fresh array of this call first and are kept only for a block with a point that keeps its
    // own.
    const FreshArray<uint64_t> ids(GTM_EP_READ_BLOCK_POINTS);
    for (bool bEnd = false; !bEnd;) {
        const size_t b = m_blocks.size();
        if (b % kBlocksPerRoom == 0) m_rooms.emplace_back(m_bNormals, m_bColours, m_bLayers, m_bValues);
        Room& room = m_rooms.back();
        const size_t nAt = b % kBlocksPerRoom * GTM_EP_READ_BLOCK_POINTS;
        float* pCoordinates = room.coordinates.get() + 3 * nAt;
        float* pNormals = m_bNormals ? room.normals.get() + 3 * nAt : nullptr;
        uint8_t* pColours = m_bColours ? room.colours.get() + 4 * nAt : nullptr;
        uint8_t* pLayers = m_bLayers ? room.layers.get() + nAt : nullptr;
        uint16_t* pValues = m_bValues ? room.values.get() + nAt : nullptr;
        uint32_t nCount = GTM_EP_READ_BLOCK_POINTS; // in: the room of the arrays; out: the points delivered
        if (!reader.ReadPoints(&nCount, pCoordinates, pNormals, pColours, pLayers, pValues, ids.get(), &bEnd))
            return GtxEpFail();
        if (nCount > GTM_EP_READ_BLOCK_POINTS) return GtxEpFail(); // a reader claiming more than the arrays hold
        BlockArrays block{pCoordinates, pNormals, pColours, pLayers, pValues, nullptr, nCount};
        for (size_t i = 0; i < 3 * block.nPoints; i += 3) {
            for (int a = 0; a < 3; ++a) {
                m_box[a] = std::min(m_box[a], block.pCoordinates[i + a]);
                m_box[a + 3] = std::max(m_box[a + 3], block.pCoordinates[i + a]);
            }
        }
        m_nTotal += nCount;
        // which points keep their identifier, asked in the order the points came (bit = reference)
        m_carriesId.resize(m_carriesId.size() + GTM_EP_READ_BLOCK_POINTS / 64, 0);
        bool bKeepsIds = false;
        for (uint32_t i = 0; i < nCount; ++i) {
            if (!reader.HasPointIdentifiers(i)) continue;
            const uint64_t nRef = (static_cast<uint64_t>(b) << kBlockShift) | i;
            m_carriesId[nRef / 64] |= uint64_t{1} << (nRef % 64);
            bKeepsIds = true;
        }
        if (bKeepsIds) {
            if (room.ids.get() == nullptr) room.ids = FreshArray<uint64_t>(Room::kPoints);
            block.pIds = room.ids.get() + nAt;
            std::copy_n(ids.get(), nCount, room.ids.get() + nAt);
        }
        m_blocks.push_back(block);
    }
    return MakeBoundingCube();
}

bool GtmEpMultiMosptCreator::MakeBoundingCube()
{
    float given[6];
    const bool bGiven = m_pReader->GetBoundingBox(given);
    if (bGiven) {
        for (int a = 0; a < 3; ++a) {
            m_box[a] = std::min(given[a], FLT_MAX);
            m_box[a + 3] = std::max(given[a + 3], -FLT_MAX);
        }
    }
    if (m_nTotal == 0 && !bGiven) return GtxEpFail();
    float centre[3], fHalf = 0;
    for (int a = 0; a < 3; ++a) {
        centre[a] = (m_box[a] + m_box[a + 3]) / 2;
        fHalf = std::max({fHalf, centre[a] - m_box[a], m_box[a + 3] - centre[a]});
    }
    for (int a = 0; a < 3; ++a) {
        m_box[a] = centre[a] - fHalf;
        m_box[a + 3] = centre[a] + fHalf;
    }
    return true;
}

// A node of the octree as adding the points one by one would grow it: its cube (the leaf's box as
// a split makes it), its points as a range of the references (every point of its cube, in the
// order they came), and, when it splits, the reference of the point whose arrival splits it.
struct GtmEpMultiMosptCreator::PlanNode {
    float box[6];
    size_t nBegin = 0;
    size_t nEnd = 0;
    uint32_t nDepth = 0;
    uint32_t nIndex = 0; // the cloud's node, once it is made
    uint64_t nSplitAt = kNoSplit;
    bool bMixedIds = false; // its split fails: identifiers neither none nor on every point
    std::unique_ptr<PlanNode[]> children; // eight, when it splits

    void Centre(float centre[3]) const
    {
        for (int k = 0; k < 3; ++k) centre[k] = (box[k] + box[k + 3]) / 2;
    }
};

namespace {

constexpr int kLevels = 10;

// Bit b of a ten-bit way down one axis moved to bit 3b.
constexpr auto kSpreadAxis = [] {
    std::array<uint32_t, 1u << kLevels> table{};
    for (uint32_t v = 0; v < table.size(); ++v) {
        for (uint32_t b = 0; b < kLevels; ++b) table[v] |= ((v >> b) & 1u) << (3 * b);
    }
    return table;
}();

// The root cube's cells' centres on each axis, with the arithmetic of the nodes (a cell's centre
// is the middle of its box, and a child's box runs from the parent's face to the parent's centre),
// and each point's path down the ten levels from the way down each axis.
class PlanPaths {
public:
    explicit PlanPaths(const float box[6]) : m_ways{Way(box, 0), Way(box, 1), Way(box, 2)} { }
    uint32_t PathOf(const float* pPoint) const
    {
        return (kSpreadAxis[m_ways[0](pPoint[0])] << 2) | (kSpreadAxis[m_ways[1](pPoint[1])] << 1)
            | kSpreadAxis[m_ways[2](pPoint[2])];
    }

private:
    using AxisWay = GtmEpAxisWay<kLevels>;

    static AxisWay Way(const float box[6], int a)
    {
        float centres[AxisWay::kCells], lower[AxisWay::kCells], upper[AxisWay::kCells];
        lower[1] = box[a];
        upper[1] = box[a + 3];
        for (uint32_t k = 1; k < AxisWay::kCells; ++k) {
            centres[k] = (lower[k] + upper[k]) / 2;
            if (2 * k + 1 < AxisWay::kCells) {
                lower[2 * k] = lower[k];
                upper[2 * k] = centres[k];
                lower[2 * k + 1] = centres[k];
                upper[2 * k + 1] = upper[k];
            }
        }
        return AxisWay(centres, box[a], static_cast<float>(AxisWay::kCells) / (box[a + 3] - box[a]));
    }

    AxisWay m_ways[3];
};

// The child code of a path at the level below a node of the given depth counter (8^(10 - level)).
uint32_t ChildCode(uint32_t nPath, uint32_t nDepth)
{
    return (nPath >> (std::countr_zero(nDepth) - 3)) & 7u;
}

} // namespace

bool GtmEpMultiMosptCreator::Distribute(uint32_t nLimit)
{
    if (m_pReader == nullptr || m_pCloud == nullptr) return GtxEpFail();
    GtmPointCloud& cloud = *m_pCloud;
    if (!cloud.CreateRootNode(GtmEpPointAttributes{m_bNormals, m_bColours, m_bLayers, m_bValues}, m_box))
        return GtxEpFail();
    ResidentLimitScope scope(cloud, LimitOf(nLimit));
    const std::vector<BlockArrays>& blocks = m_blocks;
    const GtmEpMosptNode* pRoot = cloud.GetNode(0);
    const GtmEpMospt* pRootLeaf = pRoot != nullptr ? pRoot->GetMospt() : nullptr;
    if (pRootLeaf == nullptr) return GtxEpFail();
    // every point's path down the octree, in the order the points came
    std::vector<size_t> firsts(blocks.size() + 1, 0); // the place of each block's first point
    for (size_t b = 0; b < blocks.size(); ++b) firsts[b + 1] = firsts[b] + blocks[b].nPoints;
    const FreshArray<uint32_t> paths(firsts.back());
    const PlanPaths planes(pRootLeaf->GetBox());
    GtxEpRunTasks(blocks.size(), nullptr, m_nTotal >= GTM_EP_POINTS_FOR_ALL_THREADS, [&](size_t b) {
        for (size_t i = 0; i < blocks[b].nPoints; ++i)
            paths[firsts[b] + i] = planes.PathOf(blocks[b].pCoordinates + 3 * i);
        return true;
    });
    // references of 4 bytes while every reference fits them
    const bool bOk = blocks.size() <= (uint64_t{1} << (32 - kBlockShift))
        ? Build<uint32_t>(blocks, firsts, m_carriesId, paths.get(), *pRootLeaf)
        : Build<uint64_t>(blocks, firsts, m_carriesId, paths.get(), *pRootLeaf);
    if (!bOk) return GtxEpFail();
    // The leaves now hold copies of the points: the blocks' arrays are not read again, and giving
    // their memory back leaves one copy of the points for the commit.
    for (BlockArrays& block : m_blocks) block = BlockArrays{};
    m_rooms.clear();
    return true;
}

template <class Ref>
bool GtmEpMultiMosptCreator::Build(const std::vector<BlockArrays>& blocks, const std::vector<size_t>& firsts,
                                   const std::vector<uint64_t>& carriesId, uint32_t* pPaths, const GtmEpMospt& rootLeaf)
{
    PlanNode root;
    std::memcpy(root.box, rootLeaf.GetBox(), sizeof(root.box));
    root.nDepth = 1u << 30;
    root.nEnd = firsts.back();
    const FreshArray<Ref> refs(root.nEnd);
    GtxEpRunTasks(blocks.size(), nullptr, root.nEnd >= GTM_EP_POINTS_FOR_ALL_THREADS, [&](size_t b) {
        for (size_t i = 0; i < blocks[b].nPoints; ++i) refs[firsts[b] + i] = static_cast<Ref>((b << kBlockShift) | i);
        return true;
    });
    Plan(carriesId, refs.get(), pPaths, root);
    return MakeSplits(root) && HandOver(blocks, carriesId, refs.get(), root);
}

// Plans the octree on the references. A node being planned is a work: its parent's split, and the
// pieces of its points that count and then place their points side by side (a stable pass: each
// point to its child, in the order the points came), with each piece's first place in each child.
// The large nodes go level by level, the pieces of all the nodes of a level side by side (a pass
// each to count, place and copy back); then the small subtrees side by side, largest first, each
// on one thread.
template <class Ref> class GtmEpMultiMosptCreator::Planner {
public:
    Planner(const std::vector<uint64_t>& carriesId, Ref* pRefs, uint32_t* pPaths, size_t nThreshold, size_t nPoints)
        : m_carriesId(carriesId), m_pRefs(pRefs), m_pPaths(pPaths), m_nThreshold(nThreshold),
          m_bAllThreads(nPoints >= GTM_EP_POINTS_FOR_ALL_THREADS), m_scratch(nPoints),
          m_pathScratch(sizeof(Ref) == sizeof(uint32_t) ? 0 : nPoints)
    {
        // the references' room holds the paths when both are 4 bytes
        m_pPathScratch = m_pathScratch.get();
        if constexpr (sizeof(Ref) == sizeof(uint32_t)) m_pPathScratch = m_scratch.get();
    }

    void Run(PlanNode& root)
    {
        const size_t nLarge = std::max<size_t>(size_t{1} << 16, (root.nEnd - root.nBegin) / 32);
        std::vector<Work> level;
        level.push_back(Work{&root, kNoSplit});
        std::vector<std::pair<PlanNode*, uint64_t>> small;
        while (!level.empty()) level = PlanLevel(level, nLarge, small);
        std::sort(small.begin(), small.end(), [](const auto& a, const auto& b) {
            return a.first->nEnd - a.first->nBegin > b.first->nEnd - b.first->nBegin;
        });
        GtxEpRunTasks(small.size(), nullptr, m_bAllThreads, [&](size_t n) {
            PlanSubtree(*small[n].first, small[n].second);
            return true;
        });
    }

private:
    struct Work {
        Work(PlanNode* pPlanNode, uint64_t nSplit) : pNode(pPlanNode), nParentSplit(nSplit) { }
        PlanNode* pNode;
        uint64_t nParentSplit;
        size_t nPieces = 1;
        std::vector<std::array<size_t, 8>> places;
        bool bMoves = false;
    };
    using Step = void (Planner::*)(Work&, size_t);

    static size_t Piece(const Work& work, size_t k)
    {
        const PlanNode& node = *work.pNode;
        return node.nBegin + (node.nEnd - node.nBegin) * k / work.nPieces;
    }

    // One level of large nodes, every step on all threads; answers the children that are large
    // too and adds the others to the small ones.
    std::vector<Work> PlanLevel(std::vector<Work>& level, size_t nLarge,
                                std::vector<std::pair<PlanNode*, uint64_t>>& small)
    {
        std::vector<Work> works;
        std::vector<std::pair<size_t, size_t>> pieces; // (work, piece)
        for (Work& work : level) {
            work.nPieces = std::clamp<size_t>((work.pNode->nEnd - work.pNode->nBegin) >> 14, 1, 64);
            if (!Decide(work)) continue;
            for (size_t k = 0; k < work.nPieces; ++k) pieces.emplace_back(works.size(), k);
            works.push_back(std::move(work));
        }
        const auto run = [&](Step step, bool bMovingOnly) {
            GtxEpRunTasks(pieces.size(), nullptr, m_bAllThreads, [&](size_t n) {
                Work& work = works[pieces[n].first];
                if (!bMovingOnly || work.bMoves) (this->*step)(work, pieces[n].second);
                return true;
            });
        };
        run(&Planner::Count, false);
        for (Work& work : works) Lay(work);
        run(&Planner::PlaceRefs, true);
        run(&Planner::CopyRefs, true);
        run(&Planner::PlacePaths, true);
        run(&Planner::CopyPaths, true);
        std::vector<Work> below;
        for (const Work& work : works) {
            for (int c = 0; c < 8; ++c) {
                PlanNode& child = work.pNode->children[c];
                if (child.nEnd - child.nBegin >= nLarge)
                    below.push_back(Work{&child, work.pNode->nSplitAt});
                else
                    small.emplace_back(&child, work.pNode->nSplitAt);
            }
        }
        return below;
    }

    // A small node's whole subtree on one thread.
    void PlanSubtree(PlanNode& node, uint64_t nParentSplit)
    {
        Work work{&node, nParentSplit};
        if (!Decide(work)) return;
        Count(work, 0);
        Lay(work);
        if (work.bMoves) {
            PlaceRefs(work, 0);
            CopyRefs(work, 0);
            PlacePaths(work, 0);
            CopyPaths(work, 0);
        }
        for (int c = 0; c < 8; ++c) PlanSubtree(node.children[c], node.nSplitAt);
    }

    // A node's list when it is made holds the points its parent had in its cube (those up to the
    // parent's split); later points arrive one at a time, and the one that finds more than the
    // threshold in the list splits the node (not below ten levels). False: it does not split.
    bool Decide(Work& work) const
    {
        PlanNode& node = *work.pNode;
        const Ref* pBegin = m_pRefs + node.nBegin;
        const Ref* pEnd = m_pRefs + node.nEnd;
        const uint64_t nParentSplit = work.nParentSplit;
        const size_t nHanded
            = nParentSplit == kNoSplit ? 0 : static_cast<size_t>(std::upper_bound(pBegin, pEnd, nParentSplit) - pBegin);
        const size_t nAt
            = std::max(m_nThreshold, nHanded); // the point after which the list holds more than the threshold
        if (node.nDepth == 1 || nAt >= node.nEnd - node.nBegin) return false;
        node.nSplitAt = pBegin[nAt];
        size_t nIds = 0;
        for (const Ref* p = pBegin; p <= pBegin + nAt; ++p) nIds += CarriesId(m_carriesId, *p) ? 1 : 0;
        if (nIds != 0 && nIds != nAt + 1) {
            node.bMixedIds = true;
            return false;
        }
        node.children = std::make_unique<PlanNode[]>(8);
        work.places.assign(work.nPieces, std::array<size_t, 8>{});
        return true;
    }

    void Count(Work& work, size_t k)
    {
        std::array<size_t, 8> counts{};
        const uint32_t nDepth = work.pNode->nDepth;
        for (size_t n = Piece(work, k); n != Piece(work, k + 1); ++n) ++counts[ChildCode(m_pPaths[n], nDepth)];
        work.places[k] = counts;
    }

    // The children's cubes and ranges from the counts; points that all lie in one octant stay.
    static void Lay(Work& work)
    {
        PlanNode& node = *work.pNode;
        float centre[3];
        node.Centre(centre);
        size_t nStart = node.nBegin;
        for (int c = 0; c < 8; ++c) {
            PlanNode& child = node.children[c];
            for (int k = 0; k < 3; ++k) {
                const bool bUpper = (c & (4 >> k)) != 0;
                child.box[k] = bUpper ? centre[k] : node.box[k];
                child.box[k + 3] = bUpper ? node.box[k + 3] : centre[k];
            }
            child.nDepth = node.nDepth / 8;
            child.nBegin = nStart;
            for (std::array<size_t, 8>& counts : work.places) { // the piece's first place in the octant
                const size_t nCount = counts[static_cast<size_t>(c)];
                counts[static_cast<size_t>(c)] = nStart;
                nStart += nCount;
            }
            child.nEnd = nStart;
        }
        work.bMoves = true;
        for (int c = 0; c < 8; ++c)
            work.bMoves = work.bMoves && node.children[c].nEnd - node.children[c].nBegin != node.nEnd - node.nBegin;
    }

    // The references to their places and back, then the paths, a wave each (the paths give the
    // places).
    void PlaceRefs(Work& work, size_t k)
    {
        const uint32_t nDepth = work.pNode->nDepth;
        std::array<size_t, 8> at = work.places[k];
        for (size_t n = Piece(work, k); n != Piece(work, k + 1); ++n)
            m_scratch[at[ChildCode(m_pPaths[n], nDepth)]++] = m_pRefs[n];
    }
    void PlacePaths(Work& work, size_t k)
    {
        const uint32_t nDepth = work.pNode->nDepth;
        std::array<size_t, 8> at = work.places[k];
        for (size_t n = Piece(work, k); n != Piece(work, k + 1); ++n)
            m_pPathScratch[at[ChildCode(m_pPaths[n], nDepth)]++] = m_pPaths[n];
    }
    void CopyRefs(Work& work, size_t k)
    {
        std::copy(m_scratch.get() + Piece(work, k), m_scratch.get() + Piece(work, k + 1), m_pRefs + Piece(work, k));
    }
    void CopyPaths(Work& work, size_t k)
    {
        std::copy(m_pPathScratch + Piece(work, k), m_pPathScratch + Piece(work, k + 1), m_pPaths + Piece(work, k));
    }

    const std::vector<uint64_t>& m_carriesId;
    Ref* m_pRefs;
    uint32_t* m_pPaths;
    const size_t m_nThreshold;
    const bool m_bAllThreads;
    // room to lay out the references of a level, and then their paths
    const FreshArray<Ref> m_scratch;
    const FreshArray<uint32_t> m_pathScratch;
    uint32_t* m_pPathScratch = nullptr;
};

template <class Ref>
void GtmEpMultiMosptCreator::Plan(const std::vector<uint64_t>& carriesId, Ref* pRefs, uint32_t* pPaths,
                                  PlanNode& root) const
{
    Planner<Ref>(carriesId, pRefs, pPaths, m_pCloud->GetSplitThreshold(), root.nEnd).Run(root);
}

bool GtmEpMultiMosptCreator::MakeSplits(PlanNode& root)
{
    GtmPointCloud& cloud = *m_pCloud;
    // the splits in the order the points that caused them came: the order of the cloud's nodes
    std::vector<PlanNode*> splits;
    std::vector<PlanNode*> walk{&root};
    while (!walk.empty()) {
        PlanNode* pNode = walk.back();
        walk.pop_back();
        if (pNode->nSplitAt == kNoSplit) continue;
        splits.push_back(pNode);
        for (int c = 0; c < 8 && pNode->children; ++c) walk.push_back(&pNode->children[c]);
    }
    std::sort(splits.begin(), splits.end(),
              [](const PlanNode* a, const PlanNode* b) { return a->nSplitAt < b->nSplitAt; });
    size_t nNodes = 1;
    for (PlanNode* pNode : splits) {
        // a leaf's identifiers are none or one per point, else its split fails (as with its points)
        if (pNode->bMixedIds) return GtxEpFail();
        if (!cloud.SplitNode(pNode->nIndex, false)) return false;
        const GtmEpMosptNode* pSplit = cloud.GetNode(pNode->nIndex);
        const uint32_t nFirst = pSplit != nullptr ? pSplit->GetFirstChildIndex() : GTM_EP_NO_NODE;
        if (nFirst != nNodes) return GtxEpFail(); // the children are the next eight nodes
        nNodes += 8;
        for (uint32_t c = 0; c < 8; ++c) {
            const GtmEpMosptNode* pChild = cloud.GetNode(nFirst + c);
            float centre[3];
            pNode->children[c].Centre(centre);
            if (pChild == nullptr || std::memcmp(pChild->GetCentre(), centre, sizeof(centre)) != 0) return GtxEpFail();
            pNode->children[c].nIndex = nFirst + c;
        }
    }
    return true;
}

template <class Ref>
bool GtmEpMultiMosptCreator::HandOver(const std::vector<BlockArrays>& blocks, const std::vector<uint64_t>& carriesId,
                                      const Ref* pRefs, const PlanNode& root)
{
    GtmPointCloud& cloud = *m_pCloud;
    // the leaves with points, in the order of their nodes
    std::vector<const PlanNode*> leaves;
    std::vector<const PlanNode*> walk{&root};
    while (!walk.empty()) {
        const PlanNode* pNode = walk.back();
        walk.pop_back();
        if (pNode->children) {
            for (int c = 0; c < 8; ++c) walk.push_back(&pNode->children[c]);
        } else if (pNode->nEnd != pNode->nBegin) {
            leaves.push_back(pNode);
        }
    }
    std::sort(leaves.begin(), leaves.end(), [](const PlanNode* a, const PlanNode* b) { return a->nIndex < b->nIndex; });
    // Each leaf's points are gathered in the level order its commit gives them, and the leaf takes
    // and commits them as they are. In memory each leaf does so in the task that gathers it (a
    // leaf touches only its own arrays); else in batches of 256 gathered side by side, which the
    // leaves then take in turn on this thread (the cloud's blocks are loaded, and may be swapped
    // out, one thread at a time) while their blocks are still resident (the commit would
    // otherwise load them back), so that the leaves swapped out bound what is held.
    const bool bInMemory = cloud.KeepsBlocksInMemory();
    const size_t kBatch = bInMemory ? std::max<size_t>(1, leaves.size()) : 256;
    std::vector<GtmEpPendingPoints> batch(bInMemory ? 0 : kBatch);
    std::vector<GtmEpLevelOrder> orders(batch.size());
    std::vector<std::array<float, 6>> boxes(kBatch);
    std::vector<uint8_t> ordered(batch.size(), 0);
    m_committed.assign(cloud.GetNodeCount(), 0);
    const auto takeAndCommit = [&](uint32_t nIndex, GtmEpPendingPoints& points, const GtmEpLevelOrder* pOrder) {
        GtmEpMosptNode* pNode = cloud.GetNode(nIndex);
        if (pNode == nullptr || !pNode->TakePendingPointsForBuild(points) || !pNode->Commit(pOrder)) return GtxEpFail();
        m_committed[nIndex] = 1;
        return true;
    };
    for (size_t nFrom = 0; nFrom < leaves.size(); nFrom += kBatch) {
        const size_t nCount = std::min(kBatch, leaves.size() - nFrom);
        for (size_t k = 0; k < nCount; ++k) {
            const GtmEpMosptNode* pNode = cloud.GetNode(leaves[nFrom + k]->nIndex);
            const GtmEpMospt* pLeaf = pNode != nullptr ? pNode->GetMospt() : nullptr;
            if (pLeaf == nullptr) return GtxEpFail();
            std::copy_n(pLeaf->GetWorkingBox(), 6, boxes[k].begin()); // the box its commit orders in
        }
        const size_t nDone = GtxEpRunTasks(nCount, nullptr, m_nTotal >= GTM_EP_POINTS_FOR_ALL_THREADS, [&](size_t k) {
            const PlanNode& leaf = *leaves[nFrom + k];
            if (!bInMemory) {
                ordered[k]
                    = GatherInLevelOrder(blocks, carriesId, pRefs, leaf, boxes[k].data(), batch[k], orders[k]) ? 1 : 0;
                return true;
            }
            GtmEpPendingPoints points;
            GtmEpLevelOrder order;
            const bool bOrdered = GatherInLevelOrder(blocks, carriesId, pRefs, leaf, boxes[k].data(), points, order);
            return takeAndCommit(leaf.nIndex, points, bOrdered ? &order : nullptr);
        });
        if (nDone != nCount) return false;
        for (size_t k = 0; k < nCount && !bInMemory; ++k) {
            if (!takeAndCommit(leaves[nFrom + k]->nIndex, batch[k], ordered[k] != 0 ? &orders[k] : nullptr))
                return false;
            batch[k] = GtmEpPendingPoints();
            orders[k] = GtmEpLevelOrder();
        }
    }
    return true;
}

template <class Ref>
bool GtmEpMultiMosptCreator::GatherInLevelOrder(const std::vector<BlockArrays>& blocks,
                                                const std::vector<uint64_t>& carriesId, const Ref* pRefs,
                                                const PlanNode& leaf, const float box[6], GtmEpPendingPoints& points,
                                                GtmEpLevelOrder& order) const
{
    const size_t nPoints = leaf.nEnd - leaf.nBegin;
    const Ref* pBegin = pRefs + leaf.nBegin;
    const size_t nIds = static_cast<size_t>(
        std::count_if(pBegin, pBegin + nPoints, [&carriesId](Ref nRef) { return CarriesId(carriesId, nRef); }));
    // The points in the order they came, gathered into arrays of this thread that the next leaf
    // gathered here uses again (the points lie all over the blocks, and are read once).
    thread_local struct Came {
        GtmEpWorkArray<float> coordinates, normals;
        GtmEpWorkArray<uint8_t> colours, layers;
        GtmEpWorkArray<uint16_t> values;
        GtmEpWorkArray<uint64_t> ids;
    } came;
    float* pCoordinates = GtxEpWorkRoom(came.coordinates, 3 * nPoints, 3);
    float* pNormals = m_bNormals ? GtxEpWorkRoom(came.normals, 3 * nPoints, 3) : nullptr;
    uint8_t* pColours = m_bColours ? GtxEpWorkRoom(came.colours, 4 * nPoints, 4) : nullptr;
    uint8_t* pLayers = m_bLayers ? GtxEpWorkRoom(came.layers, nPoints, 1) : nullptr;
    uint16_t* pValues = m_bValues ? GtxEpWorkRoom(came.values, nPoints, 1) : nullptr;
    uint64_t* pIds = GtxEpWorkRoom(came.ids, nIds, 1);
    constexpr size_t kAhead = 16; // their lines are asked for early
    for (size_t k = 0, nId = 0; k < nPoints; ++k) {
        if (k + kAhead < nPoints) {
            const uint64_t nNext = pBegin[k + kAhead];
            const BlockArrays& next = blocks[nNext >> kBlockShift];
            __builtin_prefetch(next.pCoordinates + 3 * (nNext & kInBlock));
            if (m_bColours) __builtin_prefetch(next.pColours + 4 * (nNext & kInBlock));
        }
        const uint64_t nRef = pBegin[k];
        const BlockArrays& from = blocks[nRef >> kBlockShift];
        const size_t i = nRef & kInBlock;
        std::copy_n(from.pCoordinates + 3 * i, 3, pCoordinates + 3 * k);
        if (m_bNormals) std::copy_n(from.pNormals + 3 * i, 3, pNormals + 3 * k);
        if (m_bColours) std::copy_n(from.pColours + 4 * i, 4, pColours + 4 * k);
        if (m_bLayers) pLayers[k] = from.pLayers[i];
        if (m_bValues) pValues[k] = from.pValues[i];
        if (CarriesId(carriesId, nRef)) pIds[nId++] = from.pIds[i];
    }
    // Then each array of the leaf written once, in the level order its commit gives the points in
    // its box; identifiers on some points only fail that commit, which then orders them itself.
    const bool bOrdered = nPoints <= UINT32_MAX && (nIds == 0 || nIds == nPoints);
    if (bOrdered) GtxEpOrderInBox(pCoordinates, static_cast<uint32_t>(nPoints), box, false, order);
    const auto take = [&](auto& to, const auto* pFrom, size_t n, size_t nPer) {
        if (bOrdered)
            to = GtxEpInOrder(pFrom, order.order, nPer);
        else
            to.assign(pFrom, pFrom + n * nPer);
    };
    take(points.coordinates, pCoordinates, nPoints, 3);
    if (m_bNormals) take(points.normals, pNormals, nPoints, 3);
    if (m_bColours) take(points.colours, pColours, nPoints, 4);
    if (m_bLayers) take(points.layers, pLayers, nPoints, 1);
    if (m_bValues) take(points.values, pValues, nPoints, 1);
    if (nIds != 0) take(points.ids, pIds, nIds, 1);
    return bOrdered;
}

} // namespace gtl
