#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"

#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <algorithm>
#include <cfloat>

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

bool GtmEpMultiMosptCreator::Distribute(uint32_t nLimit)
{
    if (m_pReader == nullptr || m_pCloud == nullptr) return GtxEpFail();
    GtmPointCloud& cloud = *m_pCloud;
    if (!cloud.CreateRootNode(GtmEpPointAttributes{m_bNormals, m_bColours, m_bLayers, m_bValues}, m_box)) return GtxEpFail();
    ResidentLimitScope scope(cloud, LimitOf(nLimit));
    for (auto& pBlock : m_blocks) {
        GtmEpMosptNodeExPointData& block = *pBlock;
        if (!block.Load()) return GtxEpFail();
        const std::vector<float>& coordinates = block.GetCoordinates();
        const size_t nPoints = coordinates.size() / 3;
        const std::vector<float>& normals = block.GetNormalVectors();
        const std::vector<uint8_t>& colours = block.GetColours();
        const std::vector<uint8_t>& layers = block.GetLayerNumbers(true);
        const std::vector<uint16_t>& values = block.GetValues16();
        const std::vector<uint64_t>& ids = block.GetPointIdentifiers();
        // every array the points are read from must hold them
        if ((m_bNormals && normals.size() < 3 * nPoints) || (m_bColours && colours.size() < 4 * nPoints) || (m_bLayers && layers.size() < nPoints) ||
            (m_bValues && values.size() < nPoints) || ids.size() < nPoints)
            return GtxEpFail();
        for (size_t i = 0; i < nPoints; ++i) {
            const float* pPoint = &coordinates[3 * i];
            uint32_t nNode = 0;
            GtmEpMosptNode* pNode = cloud.GetNode(0);
            uint32_t nDepth = 1u << 30;
            while (pNode != nullptr && pNode->GetMospt() == nullptr) {
                const uint32_t nFirst = pNode->GetFirstChildIndex();
                if (nFirst == GTM_EP_NO_NODE || nDepth < 8) return GtxEpFail();
                nDepth /= 8;
                nNode = nFirst + static_cast<uint32_t>(GtxEpChildOf(pPoint, pNode->GetCentre()));
                pNode = cloud.GetNode(nNode);
            }
            if (pNode == nullptr) return GtxEpFail();
            bool bSplit = false;
            if (!pNode->AddPointForBuild(pPoint, m_bNormals ? &normals[3 * i] : nullptr, m_bColours ? &colours[4 * i] : nullptr,
                                         m_bLayers ? &layers[i] : nullptr, m_bValues ? &values[i] : nullptr, &bSplit,
                                         m_pReader->HasPointIdentifiers(i) ? &ids[i] : nullptr))
                return GtxEpFail();
            if (bSplit && nDepth != 1 && !cloud.SplitNode(nNode)) return GtxEpFail();
        }
        // The leaves now hold copies of this block's points: its arrays are not read again, and
        // giving their memory back keeps the build near one copy of the source at a time.
        std::vector<float>().swap(block.GetCoordinatesForEdit());
        std::vector<float>().swap(block.GetNormalVectorsForEdit());
        std::vector<uint8_t>().swap(block.GetColoursForEdit());
        std::vector<uint8_t>().swap(block.GetLayerNumbersForEdit(true));
        std::vector<uint16_t>().swap(block.GetValues16ForEdit());
        std::vector<uint64_t>().swap(block.GetPointIdentifiersForEdit());
    }
    return true;
}

} // namespace gtl
