#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"

#include <cstring>

namespace gtl {

int64_t GtmPointCloud::GetNodeFormatNumber() const
{
    if (!m_bNodeFormatValid) {
        m_iNodeFormat = m_nStorageMode == 1 ? GTM_POINT_CLOUD_CURRENT_NODE_FORMAT : 0;
        m_bNodeFormatValid = true;
    }
    return m_iNodeFormat;
}

void GtmPointCloud::SetNodeFormatNumber(int64_t iFormat)
{
    m_iNodeFormat = iFormat;
    m_bNodeFormatValid = true;
}

void GtmPointCloud::SetAttributeFlags(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16)
{
    m_bHasVectors = bVectors;
    m_bHasColours = bColours;
    m_bHasLayerNumbers = bLayerNumbers;
    m_bHasValue16 = bValue16;
}

GtmPointCloud::GtmPointCloud() = default;

GtmPointCloud::~GtmPointCloud()
{
    // The nodes release their leaves from the list while it still exists.
    m_nodes.clear();
    m_leaves.clear();
}

void GtmPointCloud::SetBox(const float box[6]) { std::memcpy(m_box, box, sizeof(m_box)); }

uint32_t GtmPointCloud::AddMospt(std::unique_ptr<GtmEpMospt> pLeaf)
{
    m_leaves.push_back(std::move(pLeaf));
    return static_cast<uint32_t>(m_leaves.size() - 1);
}

namespace {
// The entry of a list, or null outside it.
template <class T>
T* Entry(const std::vector<std::unique_ptr<T>>& list, int64_t iIndex)
{
    if (iIndex < 0 || static_cast<uint64_t>(iIndex) >= list.size()) return nullptr;
    return list[static_cast<size_t>(iIndex)].get();
}
} // namespace

GtmEpMospt* GtmPointCloud::GetMospt(int64_t iIndex) const { return Entry(m_leaves, iIndex); }

void GtmPointCloud::RemoveMospt(int64_t iIndex)
{
    if (Entry(m_leaves, iIndex) != nullptr) m_leaves[static_cast<size_t>(iIndex)].reset();
}

uint32_t GtmPointCloud::AddNode(std::unique_ptr<GtmEpMosptNode> pNode)
{
    m_nodes.push_back(std::move(pNode));
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

GtmEpMosptNode* GtmPointCloud::GetNode(int64_t iIndex) const { return Entry(m_nodes, iIndex); }

void GtmPointCloud::SetKeys(uint32_t nPointKey, uint32_t nWorkKey)
{
    m_nPointKey = nPointKey;
    m_nWorkKey = nWorkKey;
}

int32_t GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement(int32_t iLimit)
{
    GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(m_nPointKey);
    if (m_nPointKey == 0 || pManager == nullptr || !pManager->IsEnabled() || iLimit <= 0) return 0;
    const int32_t iOld = pManager->GetLimit();
    if (!pManager->SetMaxActiveElement(iLimit)) GtxCallEpFailureHook();
    return iOld;
}

bool GtmPointCloud::CreateRootNode(const GtmEpPointAttributes& attributes, const float cube[6])
{
    if (!m_nodes.empty()) return GtxEpFail();
    SetAttributeFlags(attributes.bNormals, attributes.bColours, attributes.bLayers, attributes.bValues);
    SetBox(cube);
    return GtmEpMosptNode::CreateNodeWithNewMospt(this, GTM_EP_NO_NODE, attributes, cube, m_nPointKey, m_nWorkKey) != nullptr;
}

bool GtmPointCloud::SplitNode(uint32_t nIndex)
{
    GtmEpMosptNode* pNode = GetNode(nIndex);
    uint32_t children[8];
    return pNode != nullptr && pNode->Split(nIndex, children) ? true : GtxEpFail();
}

bool GtmPointCloud::CommitAllNodes()
{
    for (auto& pNode : m_nodes) {
        if (pNode == nullptr || !pNode->Commit()) return GtxEpFail();
    }
    return m_nodes.empty() || BuildSamples(0, 0);
}

bool GtmPointCloud::BuildSamples(uint32_t nIndex, int iDepth)
{
    GtmEpMosptNode* pNode = GetNode(nIndex);
    if (pNode == nullptr || iDepth > 64) return GtxEpFail(); // a chain this deep is a cycle
    const uint32_t nFirst = pNode->GetFirstChildIndex();
    if (nFirst == GTM_EP_NO_NODE) return true;
    if (static_cast<uint64_t>(nFirst) + 8 > m_nodes.size()) return GtxEpFail();
    GtmEpMosptNode* children[8];
    for (uint32_t c = 0; c < 8; ++c) {
        if (!BuildSamples(nFirst + c, iDepth + 1)) return false;
        children[c] = GetNode(nFirst + c);
    }
    return pNode->BuildSampleFromChildren(false, children, m_bHasVectors, m_bHasColours, m_bHasLayerNumbers, m_bHasValue16);
}

void GtmPointCloud::CheckOctreeLinks() const
{
    const size_t n = m_nodes.size();
    if (n == 0) return;
    const auto refuse = [] { GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, ""); };
    std::vector<bool> leafUsed(m_leaves.size(), false);
    for (size_t i = 0; i < n; ++i) {
        const GtmEpMosptNode* pNode = m_nodes[i].get();
        if (pNode == nullptr) refuse();
        const int32_t iLeaf = pNode->GetMosptIndex();
        if (iLeaf >= 0) {
            // a leaf outside the list, gone, shared, or beside children
            if (GetMospt(iLeaf) == nullptr || leafUsed[static_cast<size_t>(iLeaf)] || pNode->GetFirstChildIndex() != GTM_EP_NO_NODE) refuse();
            leafUsed[static_cast<size_t>(iLeaf)] = true;
        }
        if ((i == 0) != (pNode->GetParentIndex() == GTM_EP_NO_NODE)) refuse();
    }
    // every node reached from the root exactly once: no cycle, no orphan
    std::vector<bool> reached(n, false);
    std::vector<size_t> todo{0};
    reached[0] = true;
    size_t nReached = 1;
    while (!todo.empty()) {
        const size_t v = todo.back();
        todo.pop_back();
        const uint32_t nFirst = m_nodes[v]->GetFirstChildIndex();
        if (nFirst == GTM_EP_NO_NODE) continue;
        if (static_cast<uint64_t>(nFirst) + 8 > n) refuse();
        for (size_t c = nFirst; c < nFirst + 8u; ++c) {
            if (reached[c] || m_nodes[c]->GetParentIndex() != v) refuse();
            reached[c] = true;
            ++nReached;
            todo.push_back(c);
        }
    }
    if (nReached != n) refuse();
}

} // namespace gtl
