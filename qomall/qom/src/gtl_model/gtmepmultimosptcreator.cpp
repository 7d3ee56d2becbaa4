#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace gtl {

namespace {

// The cloud's resident-block limit for the length of a scope.
using ResidentLimitScope = GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement;

int32_t LimitOf(uint32_t nLimit) { return static_cast<int32_t>(std::min<uint32_t>(nLimit, INT32_MAX)); }

} // namespace

GtmEpMultiMosptCreator::GtmEpMultiMosptCreator()
    : m_pKey(GtmEpOutOfCoreManager::CreateKeyOwner(0xFFFFFFFFu, false, nullptr, 0, nullptr))
{
    Reset();
}

GtmEpMultiMosptCreator::~GtmEpMultiMosptCreator()
{
    if (m_pKey) GtmEpOutOfCoreManager::SetDiscarding(m_pKey->GetKey());
    m_blocks.clear();
    m_pKey.reset();
}

void GtmEpMultiMosptCreator::Reset()
{
    m_bNormals = m_bColours = m_bLayers = m_bValues = false;
    m_nTotal = 0;
    m_blocks.clear();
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
    return pCloud->CommitAllNodes() ? true : GtxEpFail();
}

bool GtmEpMultiMosptCreator::ReadAllPoints()
{
    if (m_pReader == nullptr || m_pCloud == nullptr || !m_pKey) return GtxEpFail();
    GtmEpPointReader& reader = *m_pReader;
    m_bNormals = reader.HasVectors();
    m_bColours = reader.HasColours();
    m_bLayers = reader.HasLayerNumbers();
    m_bValues = reader.HasValue16();
    const int64_t iCount = reader.GetPointCount();
    // a count the reader cannot back with points only reserves pointer slots, and those are capped
    m_blocks.reserve(iCount < 0 ? 65536 : static_cast<size_t>(std::min<int64_t>(iCount / GTM_EP_READ_BLOCK_POINTS + 1, 65536)));
    const size_t n = GTM_EP_READ_BLOCK_POINTS;
    bool bEnd = false;
    uint32_t nCount = 0;
    while (!bEnd) {
        m_blocks.push_back(std::make_unique<GtmEpMosptNodeExPointData>(m_pCloud, m_pKey->GetKey()));
        GtmEpMosptNodeExPointData& block = *m_blocks.back();
        if (!block.Load()) return GtxEpFail();
        std::vector<float>& coordinates = block.GetCoordinatesForEdit();
        coordinates.assign(3 * n, 0.0f);
        std::vector<uint64_t>& ids = block.GetPointIdentifiersForEdit();
        ids.assign(n, 0);
        std::vector<float>& normals = block.GetNormalVectorsForEdit();
        std::vector<uint8_t>& colours = block.GetColoursForEdit();
        std::vector<uint8_t>& layers = block.GetLayerNumbersForEdit(true);
        std::vector<uint16_t>& values = block.GetValues16ForEdit();
        if (m_bNormals) normals.assign(3 * n, 0.0f);
        if (m_bColours) colours.assign(4 * n, 0);
        if (m_bLayers) layers.assign(n, 0);
        if (m_bValues) values.assign(n, 0);
        block.SetDirty();
        nCount = GTM_EP_READ_BLOCK_POINTS; // in: the room of the arrays; out: the points delivered
        if (!reader.ReadPoints(&nCount, coordinates.data(), m_bNormals ? normals.data() : nullptr, m_bColours ? colours.data() : nullptr,
                               m_bLayers ? layers.data() : nullptr, m_bValues ? values.data() : nullptr, ids.data(), &bEnd))
            return GtxEpFail();
        if (nCount > n) return GtxEpFail(); // a reader claiming more than the arrays hold
        coordinates.resize(3 * static_cast<size_t>(nCount));
        for (size_t i = 0; i < coordinates.size(); i += 3) {
            for (int a = 0; a < 3; ++a) {
                m_box[a] = std::min(m_box[a], coordinates[i + a]);
                m_box[a + 3] = std::max(m_box[a + 3], coordinates[i + a]);
            }
        }
        m_nTotal += nCount;
        if (bEnd) {
            // the last block keeps only what was delivered
            if (m_bNormals) normals.resize(3 * static_cast<size_t>(nCount));
            if (m_bColours) colours.resize(4 * static_cast<size_t>(nCount));
            if (m_bLayers) layers.resize(nCount);
            if (m_bValues) values.resize(nCount);
            ids.resize(nCount);
        }
    }
    float given[6];
    const bool bGiven = reader.GetBoundingBox(given);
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

// The arrays of one block, read through plain pointers while the points are distributed.
struct GtmEpMultiMosptCreator::BlockArrays {
    const float* pCoordinates = nullptr;
    const float* pNormals = nullptr;
    const uint8_t* pColours = nullptr;
    const uint8_t* pLayers = nullptr;
    const uint16_t* pValues = nullptr;
    const uint64_t* pIds = nullptr;
};

// A node of the growing octree, at the index the cloud's node has: its centre, its first child,
// its depth counter and, while it is a leaf, its points in the order they came, each as
// (block << 17) | (carries an identifier << 16) | index in the block.
struct GtmEpMultiMosptCreator::GrowthCell {
    float centre[3];
    uint32_t nFirstChild = GTM_EP_NO_NODE;
    uint32_t nDepth = 0;
    uint64_t nIds = 0; // points of the list that carry an identifier
    std::vector<uint64_t> points;
};

namespace {

constexpr uint64_t kCarriesId = uint64_t{1} << 16;
constexpr uint64_t kInBlock = 0xFFFF;
constexpr int kBlockShift = 17;
static_assert(GTM_EP_READ_BLOCK_POINTS - 1 <= kInBlock, "an index in a block fits 16 bits");

} // namespace

bool GtmEpMultiMosptCreator::Distribute(uint32_t nLimit)
{
    if (m_pReader == nullptr || m_pCloud == nullptr) return GtxEpFail();
    GtmPointCloud& cloud = *m_pCloud;
    if (!cloud.CreateRootNode(GtmEpPointAttributes{m_bNormals, m_bColours, m_bLayers, m_bValues}, m_box)) return GtxEpFail();
    ResidentLimitScope scope(cloud, LimitOf(nLimit));
    std::vector<BlockArrays> blocks; // as many as m_blocks, in the same order
    blocks.reserve(m_blocks.size());
    for (auto& pBlock : m_blocks) {
        GtmEpMosptNodeExPointData& block = *pBlock;
        if (!block.Load()) return GtxEpFail();
        const size_t nPoints = block.GetCoordinates().size() / 3;
        // every array the points are read from must hold them
        if ((m_bNormals && block.GetNormalVectors().size() < 3 * nPoints) || (m_bColours && block.GetColours().size() < 4 * nPoints) ||
            (m_bLayers && block.GetLayerNumbers(true).size() < nPoints) || (m_bValues && block.GetValues16().size() < nPoints) ||
            block.GetPointIdentifiers().size() < nPoints || nPoints > GTM_EP_READ_BLOCK_POINTS)
            return GtxEpFail();
        blocks.push_back(BlockArrays{block.GetCoordinates().data(), block.GetNormalVectors().data(), block.GetColours().data(),
                                     block.GetLayerNumbers(true).data(), block.GetValues16().data(), block.GetPointIdentifiers().data()});
    }
    std::vector<GrowthCell> cells;
    if (!Grow(blocks, cells)) return GtxEpFail();
    // identifiers that no leaf takes are given back before the leaves' arrays are made
    if (std::none_of(cells.begin(), cells.end(), [](const GrowthCell& cell) { return cell.nIds != 0; })) {
        for (size_t b = 0; b < blocks.size(); ++b) {
            std::vector<uint64_t>().swap(m_blocks[b]->GetPointIdentifiersForEdit());
            blocks[b].pIds = nullptr;
        }
    }
    if (!HandOver(blocks, cells)) return GtxEpFail();
    // The leaves now hold copies of the points: the blocks' arrays are not read again, and giving
    // their memory back leaves one copy of the points for the commit.
    for (auto& pBlock : m_blocks) {
        GtmEpMosptNodeExPointData& block = *pBlock;
        std::vector<float>().swap(block.GetCoordinatesForEdit());
        std::vector<float>().swap(block.GetNormalVectorsForEdit());
        std::vector<uint8_t>().swap(block.GetColoursForEdit());
        std::vector<uint8_t>().swap(block.GetLayerNumbersForEdit(true));
        std::vector<uint16_t>().swap(block.GetValues16ForEdit());
        std::vector<uint64_t>().swap(block.GetPointIdentifiersForEdit());
    }
    return true;
}

bool GtmEpMultiMosptCreator::Grow(const std::vector<BlockArrays>& blocks, std::vector<GrowthCell>& cells)
{
    GtmPointCloud& cloud = *m_pCloud;
    const GtmEpMosptNode* pRoot = cloud.GetNode(0);
    if (pRoot == nullptr) return GtxEpFail();
    cells.emplace_back();
    std::memcpy(cells[0].centre, pRoot->GetCentre(), sizeof(cells[0].centre));
    cells[0].nDepth = 1u << 30;
    const uint32_t nThreshold = cloud.GetSplitThreshold();
    for (size_t b = 0; b < blocks.size(); ++b) {
        const size_t nPoints = m_blocks[b]->GetCoordinates().size() / 3;
        const float* pCoordinates = blocks[b].pCoordinates;
        for (size_t i = 0; i < nPoints; ++i) {
            const float* pPoint = pCoordinates + 3 * i;
            // down to the leaf, each step dividing the depth counter by 8
            uint32_t nCell = 0;
            while (cells[nCell].nFirstChild != GTM_EP_NO_NODE) {
                if (cells[nCell].nDepth < 8) return GtxEpFail();
                nCell = cells[nCell].nFirstChild + static_cast<uint32_t>(GtxEpChildOf(pPoint, cells[nCell].centre));
            }
            GrowthCell& cell = cells[nCell];
            const bool bId = m_pReader->HasPointIdentifiers(i);
            cell.points.push_back((static_cast<uint64_t>(b) << kBlockShift) | (bId ? kCarriesId : 0) | i);
            cell.nIds += bId ? 1 : 0;
            if (cell.points.size() > nThreshold && cell.nDepth != 1 && !SplitCell(blocks, cells, nCell)) return false;
        }
    }
    return true;
}

bool GtmEpMultiMosptCreator::SplitCell(const std::vector<BlockArrays>& blocks, std::vector<GrowthCell>& cells, uint32_t nCell)
{
    GtmPointCloud& cloud = *m_pCloud;
    // a leaf's identifiers are none or one per point, else its split fails (as with its points)
    if (cells[nCell].nIds != 0 && cells[nCell].nIds != cells[nCell].points.size()) return GtxEpFail();
    if (!cloud.SplitNode(nCell, false)) return false;
    const GtmEpMosptNode* pNode = cloud.GetNode(nCell);
    const uint32_t nFirst = pNode != nullptr ? pNode->GetFirstChildIndex() : GTM_EP_NO_NODE;
    if (nFirst != cells.size()) return GtxEpFail(); // the children are the next eight nodes
    for (uint32_t c = 0; c < 8; ++c) {
        const GtmEpMosptNode* pChild = cloud.GetNode(nFirst + c);
        if (pChild == nullptr) return GtxEpFail();
        GrowthCell& child = cells.emplace_back();
        std::memcpy(child.centre, pChild->GetCentre(), sizeof(child.centre));
        child.nDepth = cells[nCell].nDepth / 8;
    }
    GrowthCell& cell = cells[nCell];
    cell.nFirstChild = nFirst;
    const std::vector<uint64_t> points = std::move(cell.points);
    std::vector<uint64_t>().swap(cell.points);
    // each point to its octant about the leaf's centre, in the order the points came
    for (const uint64_t nRef : points) {
        const float* pPoint = blocks[nRef >> kBlockShift].pCoordinates + 3 * (nRef & kInBlock);
        GrowthCell& child = cells[nFirst + static_cast<uint32_t>(GtxEpChildOf(pPoint, cell.centre))];
        child.points.push_back(nRef);
        child.nIds += (nRef & kCarriesId) != 0 ? 1 : 0;
    }
    return true;
}

bool GtmEpMultiMosptCreator::HandOver(const std::vector<BlockArrays>& blocks, std::vector<GrowthCell>& cells)
{
    GtmPointCloud& cloud = *m_pCloud;
    for (size_t n = 0; n < cells.size(); ++n) {
        GrowthCell& cell = cells[n];
        if (cell.nFirstChild != GTM_EP_NO_NODE || cell.points.empty()) continue;
        const size_t nPoints = cell.points.size();
        GtmEpPendingPoints points;
        points.coordinates.resize(3 * nPoints);
        if (m_bNormals) points.normals.resize(3 * nPoints);
        if (m_bColours) points.colours.resize(4 * nPoints);
        if (m_bLayers) points.layers.resize(nPoints);
        if (m_bValues) points.values.resize(nPoints);
        points.ids.reserve(cell.nIds);
        for (size_t k = 0; k < nPoints; ++k) {
            const uint64_t nRef = cell.points[k];
            const BlockArrays& from = blocks[nRef >> kBlockShift];
            const size_t i = nRef & kInBlock;
            std::copy_n(from.pCoordinates + 3 * i, 3, &points.coordinates[3 * k]);
            if (m_bNormals) std::copy_n(from.pNormals + 3 * i, 3, &points.normals[3 * k]);
            if (m_bColours) std::copy_n(from.pColours + 4 * i, 4, &points.colours[4 * k]);
            if (m_bLayers) points.layers[k] = from.pLayers[i];
            if (m_bValues) points.values[k] = from.pValues[i];
            if ((nRef & kCarriesId) != 0) points.ids.push_back(from.pIds[i]);
        }
        std::vector<uint64_t>().swap(cell.points);
        GtmEpMosptNode* pNode = cloud.GetNode(static_cast<int64_t>(n));
        if (pNode == nullptr || !pNode->TakePendingPointsForBuild(points)) return GtxEpFail();
    }
    return true;
}

} // namespace gtl
