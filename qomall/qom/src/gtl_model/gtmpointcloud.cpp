/*
 * Holds a point cloud as an octree: m_nodes with the root at index 0 and eight children in a row,
 * m_leaves with the point blocks that leaf nodes name by index, and m_pointCounts with running
 * totals that turn a global point number into a node and a local index. BuildFromReader fills an
 * empty cloud. Edits stay pending in the nodes until CommitEdits commits them, rebuilds the
 * samples of the inner nodes from the bottom up and recounts; until then point numbers keep their
 * meaning. Failures call a hook and answer false or null, and LockGuard lets locked methods call
 * one another on one thread.
 */
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepapointreader.h"
#include "qomall/qom/src/gtl_model/gtmepmultimosptcreator.h"
#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"
#include "qomall/qom/src/gtl_model/gtmeppointcloudpointreader.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace gtl {

// The number is worked out at the first call and cached, so the method writes two fields although
// it is const. That is why it has to run once on a single thread before tasks on several threads
// ask for it. A number set by SetNodeFormatNumber counts as cached and hides the storage mode
// until Initialize clears it.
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

// An empty cloud calls the hook and answers true whatever the flag says, so the answer means
// something only once there are nodes. With bStorageModeOneOnly, a set flag outside storage mode 1
// also calls the hook, yet the flag itself is still answered.
bool GtmPointCloud::AttributeFlag(bool bFlag, bool bStorageModeOneOnly) const
{
    LockGuard guard(*this);
    if (m_nodes.empty()) {
        GtxCallEpFailureHook();
        return true;
    }
    if (bStorageModeOneOnly && bFlag && m_nStorageMode != 1) GtxCallEpFailureHook();
    return bFlag;
}

bool GtmPointCloud::HasVectors() const
{
    return AttributeFlag(m_bHasVectors, false);
}
bool GtmPointCloud::HasColours() const
{
    return AttributeFlag(m_bHasColours, false);
}
bool GtmPointCloud::HasLayerNumbers() const
{
    return AttributeFlag(m_bHasLayerNumbers, true);
}
bool GtmPointCloud::HasValue16() const
{
    return AttributeFlag(m_bHasValue16, true);
}

// The bare flags, without the lock, the hook or the special answer for an empty cloud that the Has
// methods give.
GtmEpPointAttributes GtmPointCloud::GetAttributesForQomInternalUse() const
{
    return {m_bHasVectors, m_bHasColours, m_bHasLayerNumbers, m_bHasValue16};
}

namespace {
// The calling thread's guard record: how deep its guards go and on which cloud.
struct ThreadLockRecord {
    uint32_t nDepth = 0;
    // Non-null exactly while nDepth is above 0; the guard changes both together.
    const GtmPointCloud* pOwner = nullptr;
};
thread_local ThreadLockRecord t_lock;
} // namespace

// Makes the plain mutex usable from nested calls. Example: GetPoint takes the guard in
// ReadPointEntry (depth 1, mutex locked) and again in FindPoint (depth 2, mutex untouched); the
// mutex is released when the depth falls back to 0.
GtmPointCloud::LockGuard::LockGuard(const GtmPointCloud& cloud) : m_cloud(cloud)
{
    // Since a thread holds one cloud's mutex at a time, two threads cannot lock the same two
    // clouds in opposite order. While CreateTransformedClone holds the source, for instance,
    // guards on the clone are empty.
    if (t_lock.pOwner != nullptr && t_lock.pOwner != &cloud) return; // another cloud's lock is held: take nothing
    if (t_lock.nDepth == 0) {
        cloud.m_mutex.lock();
        t_lock.pOwner = &cloud;
    }
    ++t_lock.nDepth;
}

GtmPointCloud::LockGuard::~LockGuard()
{
    // A guard that took nothing must give nothing back: the owner is then still the other cloud,
    // whose depth has to stay as it is.
    if (t_lock.pOwner != &m_cloud) return;
    if (--t_lock.nDepth == 0) {
        t_lock.pOwner = nullptr;
        m_cloud.m_mutex.unlock();
    }
}

uint32_t GtmPointCloud::GetThreadLockDepth()
{
    return t_lock.nDepth;
}
const GtmPointCloud* GtmPointCloud::GetThreadLockOwner()
{
    return t_lock.pOwner;
}

namespace {
// The default storage mode: the system's setting unless a test switched it.
uint32_t g_nDefaultStorageMode = kGtmPointCloudSettings.nDefaultStorageMode;
} // namespace

// Initialize reads this, so a switched mode reaches the clouds made or initialised afterwards and
// leaves existing ones alone.
uint32_t GtmPointCloud::GetDefaultStorageMode()
{
    return g_nDefaultStorageMode;
}
void GtmPointCloud::SetDefaultStorageMode(uint32_t nMode)
{
    g_nDefaultStorageMode = nMode;
}

// the out-of-core default is the system's (false) unless a test switched it on
GtmPointCloud::GtmPointCloud()
    : m_bOutOfCore(kGtmPointCloudSettings.bOutOfCoreDefault || GtmEpOutOfCoreManager::IsOutOfCoreDefault())
{
    Initialize();
}

GtmPointCloud::~GtmPointCloud()
{
    Release();
}

// Brings the cloud to the state of a new one. It runs from the constructor and also copes with a
// cloud that still holds nodes and keys, which is why it calls Release part way.
void GtmPointCloud::Initialize()
{
    LockGuard guard(*this);
    m_nStorageMode = GetDefaultStorageMode();
    m_bReadOnly = m_bPrimitiveReadOnly = false;
    for (std::string* p : {&m_strStorageDirectory, &m_strOpenedName, &m_strFolder, &m_strName, &m_strNodeDataFileName,
                           &m_strPrimitiveStorageName, &m_strSourceFileName})
        p->clear();
    m_storageParameter.fill(0);
    m_bNodeFormatValid = false;
    m_iNodeFormat = 0;
    // what a cloud still holds is dropped as Release drops it (forgetting it would leak it)
    Release();
    m_bHasVectors = m_bHasColours = m_bHasLayerNumbers = m_bHasValue16 = m_bGatheredNodeData = false;
    m_pointLayers.clear();
    m_nodeLayers.clear();
    m_pointCounts.clear();
    m_nLastNode = 0;
    m_bReuseWorkChannels = true;
    m_bIrregularCells = false;
    m_storedProperties.clear();
    m_primitiveRecords.clear();
    m_gathered = {};
    m_iSourceFileNameState = -1;
    // Reserving changes the capacity only: both lists stay empty, and the first 100000 entries can
    // be appended without the arrays being moved.
    m_nodes.reserve(100000);
    m_leaves.reserve(100000);
    // Filled with 0xFF bytes and not with zeros, so a histogram that was not counted yet differs
    // from one counted as empty. RecountLayerNumbers zeroes it before it counts.
    std::memset(m_layerHistogram, 0xFF, sizeof(m_layerHistogram));
}

// The order matters: the managers are set to discarding, then nodes and leaves go, then the key
// owners. The owners live until the last step, so the keys can still be looked up while the blocks
// are being dropped.
void GtmPointCloud::Release()
{
    LockGuard guard(*this);
    for (auto* pOwner :
         {m_pPointKeyOwner.get(), m_pWorkKeyOwner.get(), m_pPrimitiveKeyOwner.get(), m_pSecondPrimitiveKeyOwner.get()})
        if (pOwner != nullptr && pOwner->GetKey() != 0) GtmEpOutOfCoreManager::SetDiscarding(pOwner->GetKey());
    // the nodes release their leaves from the list while it still exists
    ClearNodes();
    m_pPointKeyOwner.reset();
    m_pWorkKeyOwner.reset();
    m_pPrimitiveKeyOwner.reset();
    m_pSecondPrimitiveKeyOwner.reset();
    // Both keys at 0 is the sign, read by CreateRootNode and TmpChangeMaxActiveOutOfCoreElement,
    // that no keys were given and the cloud should make its own.
    m_nPointKey = m_nWorkKey = 0;
}

// Makes the owner of the point blocks at the first call. The two arguments count in that call
// only; later calls answer the existing owner whatever they pass.
GtmEpOutOfCoreManagerKeyOwner* GtmPointCloud::GetPointKeyOwner(bool bOpening, bool bReadOnly)
{
    LockGuard guard(*this);
    if (!m_pPointKeyOwner) {
        if (m_bOutOfCore) {
            // Storage mode 0 gives 0. Otherwise a cloud being built gives 1, one being opened for
            // writing 2, and one being opened read-only 3.
            const uint32_t nMode = m_nStorageMode == 0 ? 0 : !bOpening ? 1 : bReadOnly ? 3 : 2;
            m_pPointKeyOwner = GtmEpOutOfCoreManager::CreateKeyOwner(
                static_cast<uint32_t>(kGtmPointCloudSettings.iResidentBlockLimit), true,
                m_strName.empty() ? nullptr : m_strName.c_str(), nMode, nullptr);
            // The file set holds what the last Save wrote until the next Save has written all of
            // its own: a failed save leaves it as it was, never mixed.
            GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(m_pPointKeyOwner->GetKey());
            if (m_nStorageMode == 1 && pManager != nullptr) pManager->KeepStoredState();
        } else {
            m_pPointKeyOwner = GtmEpOutOfCoreManager::CreateKeyOwner(0xFFFFFFFFu, false, nullptr, 0, nullptr);
        }
        // The new key takes the place of one given by SetKeys. The callers here therefore ask for
        // the owner only when both keys are 0.
        m_nPointKey = m_pPointKeyOwner->GetKey();
    }
    return m_pPointKeyOwner.get();
}

// The counterpart for work data. These blocks get no name and mode 0 in any storage mode; being
// out of core changes only the limit.
GtmEpOutOfCoreManagerKeyOwner* GtmPointCloud::GetWorkKeyOwner()
{
    LockGuard guard(*this);
    if (!m_pWorkKeyOwner) {
        const uint32_t nLimit
            = m_bOutOfCore ? static_cast<uint32_t>(kGtmPointCloudSettings.iResidentBlockLimit) : 0xFFFFFFFFu;
        m_pWorkKeyOwner = GtmEpOutOfCoreManager::CreateKeyOwner(nLimit, false, nullptr, 0, nullptr);
        m_nWorkKey = m_pWorkKeyOwner->GetKey();
    }
    return m_pWorkKeyOwner.get();
}

void GtmPointCloud::SetBox(const float box[6])
{
    std::memcpy(m_box, box, sizeof(m_box));
}

// A freed slot is filled before the list grows, so the other leaves keep the indices their nodes
// hold. Example: with leaves 0 to 4 and slot 1 freed, the next leaf gets index 1 and the one after
// it 5.
uint32_t GtmPointCloud::AddMospt(std::unique_ptr<GtmEpMospt> pLeaf)
{
    LockGuard guard(*this);
    if (!m_freeLeafSlots.empty()) {
        const int32_t iSlot = *m_freeLeafSlots.begin();
        // Taken off the free list before it is tested, so a slot that turns out to be unusable is
        // not offered again.
        m_freeLeafSlots.erase(m_freeLeafSlots.begin());
        if (static_cast<size_t>(iSlot) < m_leaves.size() && m_leaves[static_cast<size_t>(iSlot)] == nullptr) {
            m_leaves[static_cast<size_t>(iSlot)] = std::move(pLeaf);
            return static_cast<uint32_t>(iSlot);
        }
        GtxCallEpFailureHook(); // a free slot that holds a leaf: never overwritten
    }
    m_leaves.push_back(std::move(pLeaf));
    return static_cast<uint32_t>(m_leaves.size() - 1);
}

namespace {
// The entry of a list, or null outside it.
template <class T> T* Entry(const std::vector<std::unique_ptr<T>>& list, int64_t iIndex)
{
    // A negative index, such as that of a node without a leaf, answers null without calling the
    // failure hook.
    if (iIndex < 0 || static_cast<uint64_t>(iIndex) >= list.size()) return nullptr;
    return list[static_cast<size_t>(iIndex)].get();
}
} // namespace

// In storage mode 1 a leaf is read when it is first asked for, which is why a const lookup can
// change it. The entry is answered whether or not it was read; code that depends on its contents
// asks IsLoaded, as IsRead does.
GtmEpMospt* GtmPointCloud::GetMosptForQomInternalUse(int64_t iIndex) const
{
    GtmEpMospt* pLeaf = Entry(m_leaves, iIndex);
    if (pLeaf != nullptr && m_nStorageMode == 1 && !pLeaf->IsLoaded()) LoadEntry(*pLeaf, true, iIndex);
    return pLeaf;
}

// An index beyond the list is treated as an error and calls the hook; a negative one passes
// quietly and gives null.
GtmEpMospt* GtmPointCloud::GetMospt(int64_t iIndex) const
{
    if (iIndex >= 0 && static_cast<uint64_t>(iIndex) >= m_leaves.size()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return GetMosptForQomInternalUse(iIndex);
}

// The slot is emptied but stays in the list: erasing it would shift the later leaves away from the
// indices their nodes hold.
bool GtmPointCloud::RemoveMospt(int64_t iIndex)
{
    LockGuard guard(*this);
    if (iIndex < 0 || static_cast<uint64_t>(iIndex) >= m_leaves.size()) return GtxEpFail();
    m_leaves[static_cast<size_t>(iIndex)].reset();
    m_freeLeafSlots.insert(static_cast<int32_t>(iIndex));
    return true;
}

// The answered index is the node's place in the list, and nodes refer to their parent and first
// child by it.
uint32_t GtmPointCloud::AddNode(std::unique_ptr<GtmEpMosptNode> pNode)
{
    m_nodes.push_back(std::move(pNode));
    return static_cast<uint32_t>(m_nodes.size() - 1);
}

GtmEpMosptNode* GtmPointCloud::GetNodeForQomInternalUse(int64_t iIndex) const
{
    GtmEpMosptNode* pNode = Entry(m_nodes, iIndex);
    if (pNode != nullptr && m_nStorageMode == 1 && !pNode->IsLoaded()) LoadEntry(*pNode, false, iIndex);
    return pNode;
}

// Draws the same line as GetMospt: too large an index calls the hook, a negative one just gives
// null.
GtmEpMosptNode* GtmPointCloud::GetNode(int64_t iIndex) const
{
    if (iIndex >= 0 && static_cast<uint64_t>(iIndex) >= m_nodes.size()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return GetNodeForQomInternalUse(iIndex);
}

// The cloud uses these keys but does not own them: Release sets them to 0 and discards only
// through its own key owners.
void GtmPointCloud::SetKeys(uint32_t nPointKey, uint32_t nWorkKey)
{
    m_nPointKey = nPointKey;
    m_nWorkKey = nWorkKey;
}

// Gives both block managers another limit for as long as the object lives. The guard is a member,
// so the cloud also stays locked for that whole time.
GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement::TmpChangeMaxActiveOutOfCoreElement(GtmPointCloud& cloud,
                                                                                      int32_t iLimit)
    : m_guard(cloud)
{
    // keys given by SetKeys are used as they are; else the cloud's own owners, made on first use
    const bool bOwnKeys = cloud.m_nPointKey == 0 && cloud.m_nWorkKey == 0;
    m_keys[0] = bOwnKeys ? cloud.GetPointKeyOwner(false, false)->GetKey() : cloud.m_nPointKey;
    m_keys[1] = bOwnKeys ? cloud.GetWorkKeyOwner()->GetKey() : cloud.m_nWorkKey;
    for (int i = 0; i < 2; ++i) {
        GtmEpOutOfCoreManager* pManager = m_keys[i] != 0 ? GtmEpOutOfCoreManager::Find(m_keys[i]) : nullptr;
        // A missing or disabled manager, or a limit of 0 or less, is passed over without being
        // marked as changed, so the destructor leaves it alone too.
        if (pManager == nullptr || !pManager->IsEnabled() || iLimit <= 0) continue;
        m_oldLimits[i] = pManager->GetLimit();
        if (m_oldLimits[i] == iLimit) continue;
        // Marked before the attempt, so the old limit is put back even when setting the new one
        // fails.
        m_changed[i] = true;
        if (!pManager->SetMaxActiveElement(iLimit)) GtxCallEpFailureHook();
    }
}

GtmPointCloud::TmpChangeMaxActiveOutOfCoreElement::~TmpChangeMaxActiveOutOfCoreElement()
{
    for (int i = 0; i < 2; ++i) {
        if (!m_changed[i]) continue;
        // Looked up again by key, not kept as a pointer, since the manager may have gone in the
        // meantime; that case calls the hook.
        GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(m_keys[i]);
        if (pManager == nullptr || !pManager->SetMaxActiveElement(m_oldLimits[i])) GtxCallEpFailureHook();
    }
}

GtmPointCloud::TmpChangeOutOfCoreFileKeepedBase::TmpChangeOutOfCoreFileKeepedBase()
    : m_strWorkDirectory(GtmEpOutOfCoreManager::GetWorkDirectory())
{
}

// Puts back the work directory that was set when the object was made, whatever it was changed to
// in between.
GtmPointCloud::TmpChangeOutOfCoreFileKeepedBase::~TmpChangeOutOfCoreFileKeepedBase()
{
    GtmEpOutOfCoreManager::SetWorkDirectory(m_strWorkDirectory.c_str());
}

// Starts the tree. The cloud must be empty because the root has to get index 0, where
// GetBoundingBox, InsertPoint and the sample builders begin. The root starts with a leaf of its
// own and becomes an inner node when it is split.
bool GtmPointCloud::CreateRootNode(const GtmEpPointAttributes& attributes, const float cube[6])
{
    LockGuard guard(*this);
    if (!m_nodes.empty()) return GtxEpFail();
    // keys given by the caller (SetKeys) are kept; else the cloud's own key owners
    if (m_nPointKey == 0 && m_nWorkKey == 0) {
        GetWorkKeyOwner();
        GetPointKeyOwner(false, false);
    }
    SetAttributeFlags(attributes.bNormals, attributes.bColours, attributes.bLayers, attributes.bValues);
    SetBox(cube);
    return GtmEpMosptNode::CreateNodeWithNewMospt(this, GTM_EP_NO_NODE, attributes, cube, m_nPointKey, m_nWorkKey)
        != nullptr;
}

bool GtmPointCloud::BeginBuild(bool bVectors, bool bColours, bool bLayerNumbers, bool bValue16, const float box[6])
{
    return CreateRootNode(GtmEpPointAttributes{bVectors, bColours, bLayerNumbers, bValue16}, box);
}

bool GtmPointCloud::SplitNode(uint32_t nIndex, bool bWithPoints)
{
    if (m_bReadOnly) return GtxEpFail();
    GtmEpMosptNode* pNode = GetNode(nIndex);
    // Scratch space for Split. The indices are not passed on; a caller finds the children through
    // the node's first child index.
    uint32_t children[8];
    return pNode != nullptr && pNode->Split(nIndex, children, bWithPoints) ? true : GtxEpFail();
}

bool GtmPointCloud::CommitAllNodes(const std::vector<uint8_t>* pCommitted)
{
    LockGuard guard(*this);
    return CommitAllNodesUnlocked(pCommitted);
}

// Commits the leaves first and builds the samples second, because a sample is taken from the
// points of the children. An empty cloud has nothing to sample and succeeds.
bool GtmPointCloud::CommitAllNodesUnlocked(const std::vector<uint8_t>* pCommitted)
{
    if (!CommitNodeList(pCommitted)) return GtxEpFail();
    return m_nodes.empty() || BuildAllSamples();
}

// Tells whether the blocks stay in memory for good: storage mode 1 or an enabled manager behind
// either key says no. A key without a manager does not count against it.
bool GtmPointCloud::KeepsBlocksInMemory() const
{
    if (m_nStorageMode == 1) return false;
    for (const uint32_t nKey : {m_nPointKey, m_nWorkKey}) {
        const GtmEpOutOfCoreManager* pManager = GtmEpOutOfCoreManager::Find(nKey);
        if (pManager != nullptr && pManager->IsEnabled()) return false;
    }
    return true;
}

bool GtmPointCloud::WorksOnAllThreads()
{
    return KeepsBlocksInMemory() && HoldsThreadsShare();
}

// Adds committed and pending points, so a batch that still waits for its commit counts as work.
// Pending coordinates lie three to a point: 300 of them are 100 points.
bool GtmPointCloud::HoldsThreadsShare() const
{
    // a small cloud is done before the threads would be woken
    uint64_t nPoints = 0;
    for (const auto& pLeaf : m_leaves) {
        if (pLeaf != nullptr)
            nPoints += pLeaf->GetTotalPointCount() + pLeaf->GetPendingData().GetCoordinates().size() / 3;
    }
    return nPoints >= GTM_EP_POINTS_FOR_ALL_THREADS;
}

bool GtmPointCloud::CommitNodeList(const std::vector<uint8_t>* pCommitted)
{
    GetNodeFormatNumber(); // cached here: the commits read it
    // in memory, and no leaf named by two nodes: each commit touches only its own leaf
    bool bParallel = WorksOnAllThreads();
    // One mark per leaf. If nodes 3 and 9 both name leaf 7, the mark is set at node 3 and found
    // again at node 9; bParallel then turns false and the commits run one after another. In the
    // single-threaded case the vector is empty and the loop does not start.
    std::vector<uint8_t> named(bParallel ? m_leaves.size() : 0, 0);
    for (size_t i = 0; i < m_nodes.size() && bParallel; ++i) {
        const int32_t iLeaf = m_nodes[i] != nullptr ? m_nodes[i]->GetMosptIndex() : -1;
        if (iLeaf < 0 || static_cast<size_t>(iLeaf) >= named.size()) continue;
        bParallel = named[static_cast<size_t>(iLeaf)] == 0;
        named[static_cast<size_t>(iLeaf)] = 1;
    }
    const auto commit = [this, pCommitted](size_t i) {
        // A marked node is passed over as done. The marks may be shorter than the node list; nodes
        // beyond their end are committed.
        if (pCommitted != nullptr && i < pCommitted->size() && (*pCommitted)[i] != 0) return true;
        return m_nodes[i] != nullptr && m_nodes[i]->Commit();
    };
    // An answer other than the node count means that some commit failed.
    return GtxEpRunTasks(m_nodes.size(), nullptr, bParallel, commit) == m_nodes.size();
}

// Lists the inner nodes below nIndex, children before parents, with the wave in which each may be
// built. A leaf node answers 0 and an inner node its wave plus 1. Example: if one child of the
// root has eight leaf nodes below it and the other seven are leaf nodes, that child gets wave 0
// and answers 1, and the root gets wave 1. Below 0, -1 means a fault and -2 a node met twice.
int64_t GtmPointCloud::ListSamples(uint32_t nIndex, int iDepth, SampleList& list) const
{
    // Leaves a marker in the list where the walk broke off. The builders fail when they reach it,
    // after the samples listed before it in the earlier steps.
    const auto fault = [&list] {
        list.nodes.push_back(GTM_EP_NO_NODE);
        list.waves.push_back(0);
        return int64_t{-1};
    };
    const GtmEpMosptNode* pNode = GetNodeForQomInternalUse(nIndex);
    if (pNode == nullptr || iDepth > 64) return fault();
    // The null test above has shown that nIndex lies inside m_nodes, and seen has the same length.
    if (list.seen[nIndex] != 0) return -2; // not a tree
    list.seen[nIndex] = 1;
    if (pNode->GetMosptIndex() >= 0) return 0; // a leaf node, as in BuildSamples
    const uint32_t nFirst = pNode->GetFirstChildIndex();
    if (nFirst == GTM_EP_NO_NODE || static_cast<uint64_t>(nFirst) + 8 > m_nodes.size()) return fault();
    int64_t iWave = 0;
    for (uint32_t c = 0; c < 8; ++c) {
        const int64_t iBelow = ListSamples(nFirst + c, iDepth + 1, list);
        if (iBelow < 0) return iBelow;
        // A parent must wait for its slowest child, so it takes the highest answer among the
        // eight.
        iWave = std::max(iWave, iBelow);
    }
    list.nodes.push_back(nIndex);
    list.waves.push_back(static_cast<uint32_t>(iWave));
    return iWave + 1;
}

// Chooses how the samples are made. A small cloud in memory, or links that do not form a tree,
// goes to the recursive BuildSamples; blocks in storage go to BuildSamplesInStorage; a large cloud
// in memory is built wave by wave on several threads. The callers make sure that there are nodes.
bool GtmPointCloud::BuildAllSamples()
{
    SampleList list;
    const bool bInStorage = !KeepsBlocksInMemory();
    // A length of 0 stands for the plain recursive way and is tested in the next line, so
    // ListSamples is not called without room for its marks.
    list.seen.assign(bInStorage || WorksOnAllThreads() ? m_nodes.size() : 0, 0);
    if (list.seen.empty() || ListSamples(0, 0, list) == -2) return BuildSamples(0, 0);
    const int64_t iFormat = GetNodeFormatNumber(); // cached here: the samples read it
    if (m_bReadOnly && iFormat < 3) return GtxEpFail();
    const bool bLayersOnly = m_bReadOnly && iFormat >= 3;
    if (bInStorage) return BuildSamplesInStorage(list, bLayersOnly);
    // the samples of one wave take their children's points only: they are built side by side
    const auto build = [this, &list, bLayersOnly](size_t k) {
        if (list.nodes[k] == GTM_EP_NO_NODE) return GtxEpFail(); // where BuildSamples meets the fault
        GtmEpMosptNode* pNode = GetNodeForQomInternalUse(list.nodes[k]);
        GtmEpMosptNode* children[8];
        for (uint32_t c = 0; c < 8; ++c) children[c] = GetNodeForQomInternalUse(pNode->GetFirstChildIndex() + c);
        return pNode->BuildSampleFromChildren(bLayersOnly, children, m_bHasVectors, m_bHasColours, m_bHasLayerNumbers,
                                              m_bHasValue16);
    };
    return GtxEpRunTasks(list.nodes.size(), &list.waves, true, build) == list.nodes.size();
}

namespace {

// Reads a node's record and its leaf's, if not read yet; true when both are in memory after it.
bool IsRead(const GtmEpMosptNode* pNode)
{
    // A missing node counts as read, since there is no record to wait for; the sample builder
    // meets the null itself.
    if (pNode == nullptr) return true;
    const GtmEpMospt* pLeaf = pNode->GetMospt();
    return pNode->IsLoaded() && (pLeaf == nullptr || pLeaf->IsLoaded());
}

} // namespace

bool GtmPointCloud::BuildSamplesInStorage(const SampleList& list, bool bLayersOnly)
{
    // Wave by wave, a piece of the wave's samples at a time: made side by side (each reads its
    // children, which the storage's lock lets them read from their stored blocks at once), then
    // taken in list order on this thread, so that the blocks are loaded and swapped out in the same
    // order whatever the number of threads. A piece bounds what is held beside the cloud.
    constexpr size_t kPiece = 32;
    // These three are filled anew for each piece and indexed by the place within the piece, so
    // each task writes to its own entry of made.
    std::vector<GtmEpMosptNode::MadeSample> made(kPiece);
    std::vector<std::array<GtmEpMosptNode*, 8>> children(kPiece);
    std::vector<GtmEpMosptNode*> nodes(kPiece);
    std::vector<size_t> wave;
    const bool bAllThreads = HoldsThreadsShare();
    // Wave 0 is always tried, and the first empty wave ends the loop. That is enough because a
    // sample in wave 5 has a child in wave 4, so no wave is skipped.
    for (uint32_t nWave = 0; nWave == 0 || !wave.empty(); ++nWave) {
        wave.clear();
        for (size_t k = 0; k < list.nodes.size(); ++k) {
            if (list.waves[k] == nWave) wave.push_back(k);
        }
        // Example: a wave of 70 samples is handled as 32, 32 and 6.
        for (size_t nFrom = 0; nFrom < wave.size(); nFrom += kPiece) {
            const size_t nCount = std::min(kPiece, wave.size() - nFrom);
            for (size_t j = 0; j < nCount; ++j) {
                const uint32_t nNode = list.nodes[wave[nFrom + j]];
                if (nNode == GTM_EP_NO_NODE) return GtxEpFail(); // where BuildSamples meets the fault
                nodes[j] = GetNodeForQomInternalUse(nNode);
                for (uint32_t c = 0; c < 8; ++c)
                    children[j][c] = GetNodeForQomInternalUse(nodes[j]->GetFirstChildIndex() + c);
            }
            // The records of a cloud opened from its files are read when first asked for, through
            // the cloud's group tables: read here, on this thread, what the samples ask for, and
            // make them one by one if any record is still unread (a read from several threads at
            // once would fill the same tables side by side).
            bool bRead = true;
            for (size_t j = 0; j < nCount; ++j) {
                // After the first record that stays unread the && stops further reading, and the
                // piece is made on this thread alone.
                bRead = bRead && IsRead(nodes[j]);
                for (GtmEpMosptNode* pChild : children[j]) bRead = bRead && IsRead(pChild);
            }
            const auto make = [&](size_t j) {
                return nodes[j]->MakeSample(bLayersOnly, children[j].data(), m_bHasVectors, m_bHasColours,
                                            m_bHasLayerNumbers, m_bHasValue16, made[j]);
            };
            if (GtxEpRunTasks(nCount, nullptr, bAllThreads && bRead, make) != nCount) return false;
            // MakeSample has only filled made[j]; the nodes change here, one at a time. The next
            // wave reads these samples, so a piece must be taken before the loop goes on.
            for (size_t j = 0; j < nCount; ++j) {
                if (!nodes[j]->TakeSample(bLayersOnly, m_bHasLayerNumbers, m_bHasValue16, made[j])) return false;
                // Frees the sample's data now; otherwise it would be held until a later piece
                // overwrote it.
                made[j] = GtmEpMosptNode::MadeSample();
            }
        }
    }
    return true;
}

// The recursive form: it builds the samples of the eight children and then that of the node
// itself. It is used where a task list would not pay or could not be made, and it stops at the
// first failure.
bool GtmPointCloud::BuildSamples(uint32_t nIndex, int iDepth)
{
    if (m_bReadOnly && GetNodeFormatNumber() < 3) return GtxEpFail();
    GtmEpMosptNode* pNode = GetNode(nIndex);
    if (pNode == nullptr || iDepth > 64) return GtxEpFail(); // a chain this deep is a cycle
    if (pNode->GetMosptIndex() >= 0) return true; // a leaf node
    // an inner node needs its eight children
    const uint32_t nFirst = pNode->GetFirstChildIndex();
    if (nFirst == GTM_EP_NO_NODE || static_cast<uint64_t>(nFirst) + 8 > m_nodes.size()) return GtxEpFail();
    GtmEpMosptNode* children[8];
    for (uint32_t c = 0; c < 8; ++c) {
        if (!BuildSamples(nFirst + c, iDepth + 1)) return false;
        children[c] = GetNode(nFirst + c);
    }
    // a read-only cloud of format 3 or later rebuilds the layer numbers of its samples only
    const bool bLayersOnly = m_bReadOnly && GetNodeFormatNumber() >= 3;
    return pNode->BuildSampleFromChildren(bLayersOnly, children, m_bHasVectors, m_bHasColours, m_bHasLayerNumbers,
                                          m_bHasValue16);
}

// ---- global numbering and per-point queries

uint64_t GtmPointCloud::GetPointCount() const
{
    LockGuard guard(*this);
    // The node list is tested as well as the totals, so the last total is read only when there is
    // one.
    return m_nodes.empty() || m_pointCounts.empty() ? 0 : m_pointCounts.back();
}

// Makes the running totals that FindPoint searches. Example: nodes holding 0, 5, 0 and 7 points
// give 0, 5, 5 and 12; a node without points repeats the total before it.
bool GtmPointCloud::RebuildPointCounts()
{
    LockGuard guard(*this);
    if (m_nodes.empty()) {
        m_pointCounts.clear();
        return true;
    }
    std::vector<uint64_t> totals(m_nodes.size());
    uint64_t nSum = 0;
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        const GtmEpMosptNode* pNode = m_nodes[i].get();
        const uint64_t n = pNode != nullptr ? pNode->GetTotalPointCount() : 0;
        // Unsigned addition wraps, so a sum smaller than before shows that the total no longer
        // fits in 64 bits.
        if (nSum + n < nSum) return GtxEpFail(); // wraps around 2^64
        nSum += n;
        totals[i] = nSum;
    }
    // The new totals replace the old ones only when complete; a failure above leaves the former
    // numbering in force.
    m_pointCounts = std::move(totals);
    // A remembered node beyond the new end falls back to the first one.
    if (m_nLastNode >= m_pointCounts.size()) m_nLastNode = 0;
    return true;
}

// Turns a global point number into its node and the local index in that node's leaf. Node c holds
// the numbers from the total before it up to, but not including, its own total. With totals 0, 5,
// 5 and 12, number 5 belongs to node 3 with local index 0, and number 4 to node 1 with local index
// 4.
bool GtmPointCloud::FindPoint(uint64_t nIndex, NodeIterator* pNode, uint32_t* pLocal)
{
    LockGuard guard(*this);
    if (pNode == nullptr || pLocal == nullptr) return GtxEpFail();
    const std::vector<uint64_t>& t = m_pointCounts;
    // two rounds at most: the cached node, then the node the search found
    for (int iRound = 0; iRound < 2; ++iRound) {
        // The node found last is tried first, so numbers asked in rising order mostly need no
        // search.
        const uint32_t c = m_nLastNode;
        if (c < t.size() && (c == 0 || t[c - 1] <= nIndex) && nIndex < t[c]) {
            pNode->index = static_cast<int32_t>(c);
            pNode->pNode = GetNode(c);
            *pLocal = static_cast<uint32_t>(c == 0 ? nIndex : nIndex - t[c - 1]);
            return pNode->pNode != nullptr ? true : GtxEpFail();
        }
        if (t.empty() || nIndex >= t.back()) return GtxEpFail();
        size_t lo = 0, hi = t.size() - 1;
        // Finds the first total above nIndex, which passes over nodes without points. For number 5
        // in 0, 5, 5, 12 the low end goes 0, 1, 2 and then 3. The case lo == mid is needed when
        // two entries are left: mid is then lo itself, and setting lo to mid would loop without
        // end.
        while (lo != hi) {
            const size_t mid = (lo + hi) / 2;
            if (nIndex < t[mid])
                hi = mid;
            else if (lo == mid)
                lo = hi;
            else
                lo = mid;
        }
        // The first round has already refused this node, so finding it again cannot help.
        if (lo == c) return GtxEpFail(); // the totals are inconsistent
        m_nLastNode = static_cast<uint32_t>(lo);
    }
    return GtxEpFail();
}

namespace {
// The committed leaf of a found point, or null (hook) when the local index is out of its points.
GtmEpMospt* LeafOfPoint(const GtmPointCloud::NodeIterator& it, uint32_t nLocal)
{
    GtmEpMospt* pLeaf = it.pNode != nullptr ? it.pNode->GetMospt() : nullptr;
    if (pLeaf == nullptr || nLocal >= pLeaf->GetTotalPointCount()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return pLeaf;
}

// Copies n elements of point nLocal's entry of an array (null array: hook, false).
template <class T> bool CopyEntry(const T* pArray, uint32_t nLocal, size_t n, T* pOut)
{
    if (pArray == nullptr || pOut == nullptr) return GtxEpFail();
    // Entries lie n elements apart: for point 4 and n = 3 the copy starts at element 12.
    std::memcpy(pOut, pArray + static_cast<size_t>(nLocal) * n, n * sizeof(T));
    return true;
}
} // namespace

GtmEpMospt* GtmPointCloud::FindLeafOfPoint(uint64_t nIndex, NodeIterator* pNode, uint32_t* pLocal)
{
    return FindPoint(nIndex, pNode, pLocal) ? LeafOfPoint(*pNode, *pLocal) : nullptr;
}

// The common body of the per-point getters: pGetter picks the leaf's array and n says how many
// elements a point has in it. The lock covers finding and copying together, so an edit on another
// thread cannot move the array in between.
template <class T>
bool GtmPointCloud::ReadPointEntry(uint64_t nIndex, const T* (GtmEpMospt::*pGetter)(), size_t n, T* pOut)
{
    LockGuard guard(*this);
    NodeIterator it;
    uint32_t nLocal = 0;
    GtmEpMospt* pLeaf = FindLeafOfPoint(nIndex, &it, &nLocal);
    return pLeaf != nullptr && CopyEntry((pLeaf->*pGetter)(), nLocal, n, pOut);
}

bool GtmPointCloud::GetPoint(uint64_t nIndex, float afPoint[3])
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetCoordinates, 3, afPoint);
}

bool GtmPointCloud::GetVector(uint64_t nIndex, float afVector[3])
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetNormalVectors, 3, afVector);
}

bool GtmPointCloud::GetColour(uint64_t nIndex, uint8_t acColour[4])
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetColours, 4, acColour);
}

bool GtmPointCloud::GetLayerNumber(uint64_t nIndex, uint8_t* pLayer)
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetLayerNumbers, 1, pLayer);
}

bool GtmPointCloud::GetValue16(uint64_t nIndex, uint16_t* pValue)
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetValues16, 1, pValue);
}

bool GtmPointCloud::GetPointIdentifier(uint64_t nIndex, uint64_t* pIdentifier)
{
    return ReadPointEntry(nIndex, &GtmEpMospt::GetPointIdentifiers, 1, pIdentifier);
}

// Answers the root's centre plus and minus its radius on each axis, so the box comes from the
// tree's cell and not from a pass over the points. Without a root the result is false and the box
// is inside out, with the largest float as minimum and its negative as maximum.
bool GtmPointCloud::GetBoundingBox(float box[6])
{
    LockGuard guard(*this);
    const float fMax = std::numeric_limits<float>::max();
    for (int a = 0; a < 3; ++a) {
        box[a] = fMax;
        box[a + 3] = -fMax;
    }
    const GtmEpMosptNode* pRoot = GetNodeForQomInternalUse(0);
    if (pRoot == nullptr) return false;
    for (int a = 0; a < 3; ++a) {
        box[a] = std::min(box[a], pRoot->GetCentre()[a] - pRoot->GetRadius());
        box[a + 3] = std::max(box[a + 3], pRoot->GetCentre()[a] + pRoot->GetRadius());
    }
    return true;
}

// Numbers the eight children by one bit per axis: 4 for x, 2 for y, 1 for z. A point above the
// centre in x and z and level with it in y gives 4 + 0 + 1 = 5. Equal counts as below. InsertPoint
// and IsValid must share this rule, or points would be looked for in another child than the one
// that holds them.
uint32_t GtmPointCloud::ChildOf(const float centre[3], const float point[3])
{
    return (point[0] > centre[0] ? 4u : 0u) | (point[1] > centre[1] ? 2u : 0u) | (point[2] > centre[2] ? 1u : 0u);
}

// ---- edits

bool GtmPointCloud::InsertPoints(const NodeIterator& leafNode, uint32_t n, const float* pCoordinates,
                                 const float* pVectors, const uint8_t* pColours, const uint8_t* pLayers,
                                 const uint16_t* pValues, const GtmEpAdditionalRecord* const* pRecords)
{
    LockGuard guard(*this);
    if (!IsWritable()) return GtxEpFail();
    if (n == 0) return true;
    GtmEpMosptNode* pLeafNode = GetNode(leafNode.index);
    // The coordinates, an array for each attribute the cloud has, and the record array are
    // required. The entries of pRecords may be null; the array itself may not.
    if (pCoordinates == nullptr || pRecords == nullptr || (m_bHasVectors && pVectors == nullptr)
        || (m_bHasColours && pColours == nullptr) || (m_bHasLayerNumbers && pLayers == nullptr)
        || (m_bHasValue16 && pValues == nullptr) || pLeafNode == nullptr || pLeafNode->GetMosptIndex() < 0)
        return GtxEpFail();
    // The way from the leaf node up to the root is collected once and used for the whole batch. It
    // is checked completely before the first point is added, so a broken chain changes nothing.
    std::vector<GtmEpMosptNode*> path{pLeafNode};
    for (uint32_t nParent = pLeafNode->GetParentIndex(); nParent != GTM_EP_NO_NODE;) {
        GtmEpMosptNode* pParent = GetNode(nParent);
        if (pParent == nullptr || path.size() > 64) return GtxEpFail(); // a broken or cyclic chain
        path.push_back(pParent);
        nParent = pParent->GetParentIndex();
    }
    for (uint32_t k = 0; k < n; ++k) {
        const size_t i = k;
        // The leaf node comes first. The point goes on to the next ancestor only while AddPoint
        // reports growth, so the climb ends at the first node that did not grow. The record with
        // the layer values is given to the leaf node alone.
        for (GtmEpMosptNode* pNode : path) {
            bool bGrew = false;
            if (!pNode->AddPoint(pCoordinates + 3 * i, m_bHasVectors ? pVectors + 3 * i : nullptr,
                                 m_bHasColours ? pColours + 4 * i : nullptr, m_bHasLayerNumbers ? pLayers + i : nullptr,
                                 m_bHasValue16 ? pValues + i : nullptr, pNode == pLeafNode ? pRecords[k] : nullptr,
                                 &bGrew))
                return GtxEpFail();
            if (!bGrew) break;
        }
    }
    return true;
}

// Finds the leaf node for the position by walking down from the root with ChildOf, then hands over
// to InsertPoints. The point stays pending until CommitEdits.
bool GtmPointCloud::InsertPoint(const float afPoint[3], const float* pVector, const uint8_t* pColour,
                                const uint8_t* pLayer, const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord)
{
    LockGuard guard(*this);
    if (!IsWritable() || m_nodes.empty() || afPoint == nullptr) return GtxEpFail();
    uint32_t nIndex = 0;
    for (int iDepth = 0;; ++iDepth) {
        GtmEpMosptNode* pNode = GetNode(nIndex);
        if (pNode == nullptr || iDepth > 64) return GtxEpFail();
        if (pNode->GetMosptIndex() >= 0) break;
        const uint32_t nFirst = pNode->GetFirstChildIndex();
        if (nFirst == GTM_EP_NO_NODE) return GtxEpFail(); // an inner node without children
        nIndex = nFirst + ChildOf(pNode->GetCentre(), afPoint);
    }
    NodeIterator it{static_cast<int32_t>(nIndex), GetNode(nIndex)};
    // A batch of one: the address of the pointer serves as the record array, so a null record is
    // allowed.
    return InsertPoints(it, 1, afPoint, pVector, pColour, pLayer, pValue, &pRecord);
}

// The point is only marked. The totals do not change, so the numbers of the other points hold
// until CommitEdits recounts, and a caller may go on removing or moving by the old numbers.
bool GtmPointCloud::RemovePoint(uint64_t nIndex)
{
    LockGuard guard(*this);
    if (!IsWritable()) return GtxEpFail();
    NodeIterator it;
    uint32_t nLocal = 0;
    if (!FindPoint(nIndex, &it, &nLocal)) return false;
    return it.pNode->MarkPointRemoved(nLocal) ? true : GtxEpFail();
}

// Copies the layer values of one point into a record that can be added elsewhere. The record
// points into store, so store must live, and must not change, for as long as the record is used.
bool GtmPointCloud::CollectLayerValues(GtmEpMospt& leaf, uint32_t nLocal, std::vector<std::vector<uint8_t>>& store,
                                       GtmEpAdditionalRecord& record)
{
    for (int iKind = 0; iKind < 2; ++iKind) {
        const bool bWork = iKind == 1;
        GtmEpAdditionalRecord::Channels& channels = bWork ? record.work : record.kept;
        for (const GtmPointCloudLayerRecord& layer : bWork ? m_nodeLayers : m_pointLayers) {
            // A negative id marks a free slot, which has no channel to read.
            if (layer.id < 0) continue;
            const uint32_t nId = static_cast<uint32_t>(layer.id);
            int32_t iSize = 0;
            if (!(bWork ? leaf.GetWorkDataSize(nId, &iSize) : leaf.GetKeptDataSize(nId, &iSize)) || iSize < 0)
                return GtxEpFail();
            const int32_t iTag = bWork ? leaf.GetWorkDataTag(nId, nLocal) : leaf.GetKeptDataTag(nId, nLocal);
            const uint8_t* pData = bWork ? leaf.GetWorkDataPtr(nId, nLocal) : leaf.GetKeptDataPtr(nId, nLocal);
            // Neither a tag nor data: the point has no value in this layer and the layer is left
            // out of the record.
            if (iTag < 0 && pData == nullptr) continue;
            // copied: the leaf's channel may move while the point is added again
            store.emplace_back(pData != nullptr ? std::vector<uint8_t>(pData, pData + iSize) : std::vector<uint8_t>());
            channels.ids.push_back(nId);
            channels.tags.push_back(static_cast<int8_t>(iTag));
            // Holds the place, so that ids, tags and data keep the same length.
            channels.data.push_back(nullptr);
        }
    }
    // the pointers are set once the store no longer grows
    size_t s = 0;
    // Kept channels first and work channels second, the order in which the store was filled; s
    // counts on it. A tag without data has an empty entry and gets a null pointer.
    for (auto* pChannels : {&record.kept, &record.work})
        for (auto& pData : pChannels->data) {
            pData = store[s].empty() ? nullptr : store[s].data();
            ++s;
        }
    return true;
}

// Moves a point by removing it and adding it again with the same attributes and layer values. Both
// halves are pending edits, so the point's old number still finds the old entry until CommitEdits.
bool GtmPointCloud::MovePoint(uint64_t nIndex, const float afPosition[3])
{
    LockGuard guard(*this);
    if (!IsWritable() || afPosition == nullptr) return GtxEpFail();
    NodeIterator it;
    uint32_t nLocal = 0;
    GtmEpMospt* pLeaf = FindLeafOfPoint(nIndex, &it, &nLocal);
    if (pLeaf == nullptr) return false;
    // Placeholders for attributes the cloud does not have; InsertPoints passes on only those that
    // are switched on.
    float vector[3] = {0, 0, 1};
    uint8_t colour[4] = {0, 0, 0, 0};
    uint8_t layer = 0;
    uint16_t value = 0;
    if ((m_bHasVectors && !CopyEntry(pLeaf->GetNormalVectors(), nLocal, 3, vector))
        || (m_bHasColours && !CopyEntry(pLeaf->GetColours(), nLocal, 4, colour))
        || (m_bHasLayerNumbers && !CopyEntry(pLeaf->GetLayerNumbers(), nLocal, 1, &layer))
        || (m_bHasValue16 && !CopyEntry(pLeaf->GetValues16(), nLocal, 1, &value)))
        return false;
    std::vector<std::vector<uint8_t>> store;
    GtmEpAdditionalRecord record;
    if (!CollectLayerValues(*pLeaf, nLocal, store, record)) return false;
    const GtmEpAdditionalRecord* pRecord = record.kept.ids.empty() && record.work.ids.empty() ? nullptr : &record;
    // Removed only after the attributes and layer values were copied, so a value that cannot be
    // read leaves the point where it was.
    if (!RemovePoint(nIndex)) return false;
    const float* c = it.pNode->GetCentre();
    const float h = it.pNode->GetHalfSize();
    bool bInside = true;
    // Strictly inside the cell on every axis. With centre 10 and half size 2, the position 11.9
    // stays in this leaf node, while 12 goes through InsertPoint, which searches again from the
    // root.
    for (int a = 0; a < 3; ++a) bInside = bInside && afPosition[a] > c[a] - h && afPosition[a] < c[a] + h;
    if (bInside) return InsertPoints(it, 1, afPosition, vector, colour, &layer, &value, &pRecord);
    return InsertPoint(afPosition, vector, colour, &layer, &value, pRecord);
}

// Makes pending edits final in a fixed order: leaves, then samples, which read the leaves, then
// totals. After it the global numbers may differ from before. Without bRecount, or on a cloud that
// is not writable, only the samples are rebuilt.
bool GtmPointCloud::CommitEdits(bool bRecount)
{
    LockGuard guard(*this);
    if (m_bReadOnly && GetNodeFormatNumber() < 3) return GtxEpFail();
    if (!m_nodes.empty()) {
        if (bRecount && IsWritable() && !CommitNodeList()) return GtxEpFail();
        if (!BuildAllSamples()) return GtxEpFail();
    }
    if (bRecount && IsWritable() && !RebuildPointCounts()) return GtxEpFail();
    return true;
}

// Adds one point and commits at once, which rebuilds samples and totals for the whole cloud. For
// many points, several InsertPoint calls followed by one CommitEdits(true) do that work once.
void GtmPointCloud::AddPoint(const double adPoint[3])
{
    LockGuard guard(*this);
    if (!IsWritable() || adPoint == nullptr) {
        GtxCallEpFailureHook();
        return;
    }
    // The cloud stores floats, so a coordinate keeps about seven significant digits of the double.
    const float afPoint[3]
        = {static_cast<float>(adPoint[0]), static_cast<float>(adPoint[1]), static_cast<float>(adPoint[2])};
    // An empty cloud has no cell to put the point in, so the tree is built from a reader that
    // delivers just this point.
    if (m_nodes.empty()) {
        GtmEpAPointReader reader(afPoint);
        if (!BuildFromReader(&reader)) GtxCallEpFailureHook();
        return;
    }
    // The values a point gets when the caller gives none; those of attributes the cloud lacks are
    // not used.
    const float vector[3] = {0, 0, 1};
    const uint8_t colour[4] = {0, 0, 0, 0};
    const uint8_t layer = 0;
    const uint16_t value = 0;
    if (!InsertPoint(afPoint, vector, colour, &layer, &value, nullptr) || !CommitEdits(true)) GtxCallEpFailureHook();
}

uint64_t GtmPointCloud::GetAllPoint(uint64_t nCapacity, double (*pPoints)[3])
{
    LockGuard guard(*this);
    const uint64_t nCount = GetPointCount();
    if (pPoints == nullptr) return nCount;
    for (uint64_t i = 0; i < std::min(nCount, nCapacity); ++i) {
        float p[3] = {0, 0, 0};
        if (!GetPoint(i, p)) {
            // A point that cannot be read is written as zeros, so the points after it keep their
            // places in the buffer.
            GtxCallEpFailureHook();
            p[0] = p[1] = p[2] = 0;
        }
        for (int a = 0; a < 3; ++a) pPoints[i][a] = p[a];
    }
    return nCount;
}

// ---- building

void GtmPointCloud::ClearNodes()
{
    LockGuard guard(*this);
    m_nodes.clear();
    m_leaves.clear();
    // Cleared after the nodes and leaves: a leaf released through RemoveMospt enters its slot
    // here, and the slot numbers mean nothing once the list is empty.
    m_freeLeafSlots.clear();
    m_pointCounts.clear();
    m_nLastNode = 0;
    m_bHasVectors = m_bHasColours = m_bHasLayerNumbers = m_bHasValue16 = false;
    m_bGatheredNodeData = false;
}

// Counts the points per layer number from scratch. A cloud without layer numbers leaves the
// histogram as it was, and leaves without points are passed over before their array is asked for.
void GtmPointCloud::RecountLayerNumbers()
{
    LockGuard guard(*this);
    if (!m_bHasLayerNumbers) return;
    std::memset(m_layerHistogram, 0, sizeof(m_layerHistogram));
    for (auto& pLeaf : m_leaves) {
        if (pLeaf == nullptr) continue;
        const uint32_t n = pLeaf->GetTotalPointCount();
        const uint8_t* pLayers = n != 0 ? pLeaf->GetLayerNumbers() : nullptr;
        if (pLayers == nullptr) continue;
        for (uint32_t i = 0; i < n; ++i) ++m_layerHistogram[pLayers[i]];
    }
}

// Fills an empty, writable cloud from a reader. The creator makes nodes and leaves; the totals,
// the layer histogram and the reader's own layers follow, since they need the finished tree.
bool GtmPointCloud::BuildFromReader(GtmEpPointReader* pReader)
{
    LockGuard guard(*this);
    if (!IsWritable() || pReader == nullptr || !m_nodes.empty()) return GtxEpFail();
    {
        // The inner block ends the creator's life before the points are counted.
        GtmEpMultiMosptCreator creator;
        if (!creator.Create(pReader, this)) {
            GtxCallEpFailureHook();
            // Takes away what was built so far, so the cloud is empty again and another build is
            // accepted.
            ClearNodes();
            return false;
        }
    }
    if (!RebuildPointCounts()) return GtxEpFail();
    // The reader's source name fills a gap only; a name set before is kept.
    if (const char* acSource = pReader->GetSourceName(); acSource != nullptr && GetSourceFileName().empty())
        SetSourceFileName(acSource);
    RecountLayerNumbers();
    if (pReader->HasPointLayers() || pReader->HasNodeLayers()) {
        if (!pReader->CopyLayersTo(this) || !pReader->Finish(this)) return GtxEpFail();
    }
    return true;
}

// ---- layers

bool GtmPointCloud::AddLayer(bool bWork, const std::string& strName, uint32_t nTypeOrSize, uint32_t* pId)
{
    LockGuard guard(*this);
    // bWork picks the family: node layers carry work data of nTypeOrSize bytes a point, point
    // layers carry kept data of the type nTypeOrSize.
    std::vector<GtmPointCloudLayerRecord>& layers = bWork ? m_nodeLayers : m_pointLayers;
    if (pId == nullptr || (!bWork && (!IsWritable() || nTypeOrSize > GTM_POINT_CLOUD_MAX_LAYER_TYPE)))
        return GtxEpFail();
    if (bWork && (!IsWritable() || nTypeOrSize > static_cast<uint32_t>(INT32_MAX))) return GtxEpFail();
    int32_t iFound = -1;
    // A name already in use is a failure, yet the caller still gets the id of the layer that has
    // it.
    if ((bWork ? FindNodeLayer(strName, &iFound) : FindPointLayer(strName, &iFound))) {
        *pId = static_cast<uint32_t>(iFound);
        return GtxEpFail();
    }
    if (bWork && m_bReuseWorkChannels) {
        // RemoveLayer leaves a work channel in place under a name made from its size. Example:
        // after a layer of size 8 was removed, a new one of size 8 takes over its record and id
        // and has the old values cleared; one of size 16 finds no match and gets a channel of its
        // own.
        const std::string strKey = GtxMakeEpWorkDataCacheSizeKey(static_cast<long>(nTypeOrSize));
        for (GtmPointCloudLayerRecord& layer : layers) {
            if (layer.id < 0 || layer.name != strKey) continue;
            layer.name = strName;
            for (auto& pNode : m_nodes)
                if (pNode == nullptr || !pNode->ClearAllWorkData(static_cast<uint32_t>(layer.id)))
                    GtxCallEpFailureHook();
            *pId = static_cast<uint32_t>(layer.id);
            return true;
        }
    }
    // The first free slot is used: with the ids 0, -1, 2 the new layer gets 1. The id equals the
    // slot, which IsValid checks.
    size_t nSlot = 0;
    while (nSlot < layers.size() && layers[nSlot].id >= 0) ++nSlot;
    if (nSlot > static_cast<size_t>(INT32_MAX)) return GtxEpFail();
    const uint32_t nId = static_cast<uint32_t>(nSlot);
    // The channel is made on every node before the record is entered, so a failure leaves the
    // layer list as it was.
    for (auto& pNode : m_nodes) {
        const bool bOk = pNode != nullptr
            && (bWork ? pNode->CreateWorkData(nId, static_cast<int32_t>(nTypeOrSize))
                      : pNode->CreateKeptData(nId, nTypeOrSize));
        if (!bOk) {
            GtxCallEpFailureHook();
            // the channel leaves every leaf again; the slot stays free
            for (auto& p : m_nodes)
                if (p != nullptr) bWork ? p->RemoveWorkData(nId) : p->RemoveKeptData(nId);
            return false;
        }
    }
    if (nSlot == layers.size()) layers.emplace_back();
    layers[nSlot] = {strName, static_cast<int32_t>(nId)};
    *pId = nId;
    return true;
}

// Frees a layer. With reuse switched on, a work layer is only renamed and its channels stay on the
// nodes; otherwise the channels are removed and the record is emptied.
bool GtmPointCloud::RemoveLayer(bool bWork, uint32_t nId)
{
    LockGuard guard(*this);
    if (!IsWritable()) return GtxEpFail();
    std::vector<GtmPointCloudLayerRecord>& layers = bWork ? m_nodeLayers : m_pointLayers;
    if (bWork && m_bReuseWorkChannels) {
        uint32_t nSize = 0;
        // The size is asked from a leaf node and is needed to build the key under which AddLayer
        // can find the channel again.
        if (nId >= layers.size() || layers[nId].id < 0 || !GetNodeLayerSize(nId, &nSize)) return GtxEpFail();
        layers[nId].name = GtxMakeEpWorkDataCacheSizeKey(static_cast<long>(nSize));
        return true;
    }
    // A node that fails calls the hook and the loop goes on, so the other nodes still lose the
    // channel.
    for (auto& pNode : m_nodes)
        if (pNode == nullptr || !(bWork ? pNode->RemoveWorkData(nId) : pNode->RemoveKeptData(nId)))
            GtxCallEpFailureHook();
    if (nId >= layers.size()) return GtxEpFail();
    if (layers[nId].id < 0) GtxCallEpFailureHook(); // already free
    // The emptied record stays in the list, because erasing it would shift the later layers away
    // from their ids.
    layers[nId] = {};
    return true;
}

bool GtmPointCloud::AddPointLayer(const std::string& strName, uint32_t nType, uint32_t* pId)
{
    return AddLayer(false, strName, nType, pId);
}
bool GtmPointCloud::RemovePointLayer(uint32_t nId)
{
    return RemoveLayer(false, nId);
}
bool GtmPointCloud::AddNodeLayer(const std::string& strName, uint32_t nSize, uint32_t* pId)
{
    return AddLayer(true, strName, nSize, pId);
}
bool GtmPointCloud::RemoveNodeLayer(uint32_t nId)
{
    return RemoveLayer(true, nId);
}

namespace {
// Not finding a name is a normal answer, false without the hook, and sets the id to the length of
// the list. Free slots are passed over, so an empty name does not match one of them.
bool FindLayer(const std::vector<GtmPointCloudLayerRecord>& layers, const std::string& strName, int32_t* pId)
{
    if (pId == nullptr) return GtxEpFail();
    for (const GtmPointCloudLayerRecord& layer : layers) {
        if (layer.id >= 0 && layer.name == strName) {
            *pId = layer.id;
            return true;
        }
    }
    *pId = static_cast<int32_t>(layers.size());
    return false;
}
} // namespace

bool GtmPointCloud::FindPointLayer(const std::string& strName, int32_t* pId) const
{
    LockGuard guard(*this);
    return FindLayer(m_pointLayers, strName, pId);
}

bool GtmPointCloud::FindNodeLayer(const std::string& strName, int32_t* pId) const
{
    LockGuard guard(*this);
    return FindLayer(m_nodeLayers, strName, pId);
}

namespace {
// Lets a caller give an index alone: the node is looked up at first use and kept in the iterator.
// A pointer already there is used as it is.
GtmEpMosptNode* Resolve(GtmPointCloud& cloud, GtmPointCloud::NodeIterator& it)
{
    if (it.pNode == nullptr && it.index >= 0) it.pNode = cloud.GetNode(it.index);
    return it.pNode;
}
} // namespace

bool GtmPointCloud::IsLeafNode(NodeIterator& it)
{
    LockGuard guard(*this);
    const GtmEpMosptNode* pNode = Resolve(*this, it);
    return pNode != nullptr && pNode->GetMosptIndex() >= 0;
}

bool GtmPointCloud::GetNodeCentre(NodeIterator& it, float afCentre[3])
{
    LockGuard guard(*this);
    const GtmEpMosptNode* pNode = Resolve(*this, it);
    if (pNode == nullptr || afCentre == nullptr) return GtxEpFail();
    std::memcpy(afCentre, pNode->GetCentre(), 3 * sizeof(float));
    return true;
}

bool GtmPointCloud::GetChildNodes(NodeIterator& it, NodeIterator children[8])
{
    LockGuard guard(*this);
    const GtmEpMosptNode* pNode = Resolve(*this, it);
    if (pNode == nullptr || children == nullptr) return GtxEpFail();
    // A leaf node has no children and answers a quiet false; an inner node without its eight
    // children is a failure and calls the hook.
    if (pNode->GetMosptIndex() >= 0) return false;
    const uint32_t nFirst = pNode->GetFirstChildIndex();
    if (nFirst == GTM_EP_NO_NODE || static_cast<uint64_t>(nFirst) + 8 > m_nodes.size()) return GtxEpFail();
    for (uint32_t c = 0; c < 8; ++c) children[c] = {static_cast<int32_t>(nFirst + c), GetNode(nFirst + c)};
    return true;
}

GtmPointCloud::NodeIterator GtmPointCloud::FirstLeafNode()
{
    // Index -1 makes the search begin at node 0.
    return NextLeafNode({-1, nullptr});
}

GtmPointCloud::NodeIterator GtmPointCloud::NextLeafNode(const NodeIterator& it)
{
    LockGuard guard(*this);
    // Goes through the node list in index order and takes the entries as they stand, without the
    // loading that GetNode does. The end is an iterator whose pNode is null, which is what callers
    // test.
    for (size_t i = static_cast<size_t>(it.index + 1); i < m_nodes.size(); ++i)
        if (m_nodes[i] != nullptr && m_nodes[i]->GetMosptIndex() >= 0)
            return {static_cast<int32_t>(i), m_nodes[i].get()};
    return {};
}

bool GtmPointCloud::GetPointLayerType(uint32_t nId, uint32_t* pType)
{
    LockGuard guard(*this);
    if (pType == nullptr) return GtxEpFail();
    *pType = 9;
    // AddLayer makes a channel on every node, so the first leaf node can answer for the cloud. A
    // cloud without one fails.
    GtmEpMosptNode* pNode = FirstLeafNode().pNode;
    return pNode != nullptr && pNode->GetKeptDataType(nId, pType) ? true : GtxEpFail();
}

bool GtmPointCloud::GetNodeLayerSize(uint32_t nId, uint32_t* pSize)
{
    LockGuard guard(*this);
    if (pSize == nullptr) return GtxEpFail();
    *pSize = 0;
    // As for the point layer's type, one leaf node answers for all. The size is set to 0 first, so
    // a failed call leaves a defined value.
    GtmEpMosptNode* pNode = FirstLeafNode().pNode;
    int32_t iSize = 0;
    if (pNode == nullptr || !pNode->GetWorkDataSize(nId, &iSize) || iSize < 0) return GtxEpFail();
    *pSize = static_cast<uint32_t>(iSize);
    return true;
}

// ---- clone and transform

GtmPointCloud* GtmPointCloud::CreateTransformedClone(double dTol, const double adXform[16])
{
    LockGuard guard(*this);
    auto pClone = std::make_unique<GtmPointCloud>();
    // an empty cloud's copy is an empty cloud (its reader would have no point and no box)
    if (m_nodes.empty()) return pClone.release();
    // The points are fed through a reader into a tree of their own, so the copy may order them
    // differently from this cloud.
    GtmEpPointCloudPointReader reader(this, dTol, adXform);
    if (!pClone->BuildFromReader(&reader)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    // Mended: the layer records come back at the same ids, free ones included, since the layer
    // values are copied channel by channel under their ids. A free record is taken by a stand-in
    // layer (slots fill smallest first) that is removed again once every layer is in place; the
    // copy reuses no work channel meanwhile, so that a record kept for reuse comes back as it is.
    pClone->SetReuseWorkChannels(false);
    for (int iKind = 0; iKind < 2; ++iKind) {
        const bool bWork = iKind == 1;
        const std::vector<GtmPointCloudLayerRecord>& layers = bWork ? m_nodeLayers : m_pointLayers;
        std::vector<uint32_t> standIns;
        for (size_t i = 0; i < layers.size(); ++i) {
            const GtmPointCloudLayerRecord& layer = layers[i];
            uint32_t nTypeOrSize = 0, nId = 0;
            const bool bFree = layer.id < 0;
            const std::string strName = bFree ? "\x01free " + std::to_string(i) : layer.name;
            const bool bOk = (bFree
                              || (bWork ? GetNodeLayerSize(static_cast<uint32_t>(layer.id), &nTypeOrSize)
                                        : GetPointLayerType(static_cast<uint32_t>(layer.id), &nTypeOrSize)))
                && (bWork ? pClone->AddNodeLayer(strName, nTypeOrSize, &nId)
                          : pClone->AddPointLayer(strName, nTypeOrSize, &nId))
                && nId == i;
            if (!bOk) {
                GtxCallEpFailureHook();
                return nullptr;
            }
            if (bFree) standIns.push_back(nId);
        }
        for (uint32_t nId : standIns) {
            if (!(bWork ? pClone->RemoveNodeLayer(nId) : pClone->RemovePointLayer(nId))) {
                GtxCallEpFailureHook();
                return nullptr;
            }
        }
    }
    pClone->SetReuseWorkChannels(m_bReuseWorkChannels);
    const uint64_t n = pClone->GetPointCount();
    // Values are copied point by point because equal numbers in copy and source need not mean the
    // same point; CopyPointLayerValues goes by the identifier.
    for (uint64_t i = 0; i < n; ++i) {
        if (!pClone->CopyPointLayerValues(i, this)) {
            GtxCallEpFailureHook();
            return nullptr;
        }
    }
    // The identifiers have served to match the copy's points with the source's and are dropped.
    for (auto& pNode : pClone->m_nodes)
        if (pNode != nullptr && pNode->GetMosptIndex() >= 0) pNode->ClearPointIdentifiers();
    return pClone.release();
}

GtmMultiPointImpl* GtmPointCloud::CreateClone()
{
    // A plain copy takes the same way as a transformed one, with no matrix.
    return CreateTransformedClone(1e-12, nullptr);
}

// Fetches the layer values for one point of this cloud from the source it was built from. The
// point's identifier is its number in the source, where FindLeafOfPoint finds the leaf to read.
bool GtmPointCloud::CopyPointLayerValues(uint64_t nIndex, GtmPointCloud* pSource)
{
    LockGuard guard(*this);
    if (pSource == nullptr) return GtxEpFail();
    // no layer in the source: nothing to copy
    const auto inUse = [](const std::vector<GtmPointCloudLayerRecord>& v) {
        return std::any_of(v.begin(), v.end(), [](const GtmPointCloudLayerRecord& r) { return r.id >= 0; });
    };
    // A source whose layer slots are all free has nothing to give, and the identifiers are not
    // even read.
    if (!inUse(pSource->m_pointLayers) && !inUse(pSource->m_nodeLayers)) return true;
    uint64_t nSourceIndex = 0;
    if (!GetPointIdentifier(nIndex, &nSourceIndex)) return false;
    NodeIterator sourceIt;
    uint32_t nSourceLocal = 0;
    GtmEpMospt* pSourceLeaf = pSource->FindLeafOfPoint(nSourceIndex, &sourceIt, &nSourceLocal);
    if (pSourceLeaf == nullptr) return false;
    std::vector<std::vector<uint8_t>> store;
    GtmEpAdditionalRecord record;
    if (!pSource->CollectLayerValues(*pSourceLeaf, nSourceLocal, store, record)) return false;
    NodeIterator it;
    uint32_t nLocal = 0;
    if (!FindPoint(nIndex, &it, &nLocal)) return false;
    // store is still alive here, which the pointers inside the record need.
    return it.pNode->SetAdditionalRecord(nLocal, &record) ? true : GtxEpFail();
}

// Answers this when the points were moved in place, a new cloud when they were rebuilt, and null
// on failure. The caller must go on with the answered pointer. Clouds with vectors, and larger
// movements, take the rebuilt way.
GtmMultiPointImpl* GtmPointCloud::Transform(double dTol, const double adXform[16])
{
    LockGuard guard(*this);
    if (!IsWritable() || adXform == nullptr) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    // Mended: pending edits are committed first, so that they are carried through the transform;
    // moving the committed points over them would lose a pending removal and keep an old copy of
    // a pending move.
    if (!m_nodes.empty() && !CommitEdits(true)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    const uint64_t n = GetPointCount();
    if (n == 0) return this;
    if (m_bHasVectors) return CreateTransformedClone(dTol, adXform);
    float box[6];
    if (!GetBoundingBox(box)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    double dDiagonal2 = 0;
    // Widened to double before the subtraction, so the extent is not computed in float.
    for (int a = 0; a < 3; ++a) dDiagonal2 += (double{box[a + 3]} - box[a]) * (double{box[a + 3]} - box[a]);
    double dMovement = 0;
    for (int iCorner = 0; iCorner < 8; ++iCorner) {
        // The three bits of iCorner choose minimum or maximum per axis. Corner 5 is binary 101:
        // box[3], box[1], box[5], that is the largest x, the smallest y and the largest z.
        const double adCorner[3] = {box[iCorner & 4 ? 3 : 0], box[iCorner & 2 ? 4 : 1], box[iCorner & 1 ? 5 : 2]};
        double adMoved[3];
        GtxTransformCoord(dTol, adXform, adCorner, adMoved);
        // the sum of the squared excesses beyond the box on each axis (0 inside)
        double dSquare = 0;
        for (int a = 0; a < 3; ++a) {
            const double dExcess = adMoved[a] < box[a] ? box[a] - adMoved[a]
                : adMoved[a] > box[a + 3]              ? adMoved[a] - box[a + 3]
                                                       : 0.0;
            dSquare += dExcess * dExcess;
        }
        dMovement = std::max(dMovement, std::sqrt(dSquare));
    }
    // Up to one hundredth of the diagonal the old tree is kept. A box of 10 on each side has a
    // diagonal of about 17.32 and a bound of about 0.173: a shift by 0.1 is done in place, one by
    // 0.5 makes a new cloud. What counts is how far a corner leaves the box, so a shrinking that
    // stays inside counts as 0.
    if (dMovement > 0.01 * std::sqrt(dDiagonal2)) return CreateTransformedClone(dTol, adXform);
    // MovePoint leaves the totals alone, so number i means the same point through the whole loop;
    // the commit after it renumbers.
    for (uint64_t i = 0; i < n; ++i) {
        float p[3];
        if (!GetPoint(i, p)) {
            GtxCallEpFailureHook();
            return nullptr;
        }
        const double adOld[3] = {p[0], p[1], p[2]};
        double adNew[3];
        GtxTransformCoord(dTol, adXform, adOld, adNew);
        const float afNew[3]
            = {static_cast<float>(adNew[0]), static_cast<float>(adNew[1]), static_cast<float>(adNew[2])};
        if (!MovePoint(i, afNew)) {
            GtxCallEpFailureHook();
            return nullptr;
        }
    }
    if (!CommitEdits(true)) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return this;
}

// ---- checks

bool GtmPointCloud::IsEqual(GtmPointCloud& other)
{
    // Nodes are compared by position in the list, so equal points in a differently built tree
    // count as unequal. Of the layers, only names and ids of the point layers are compared. A
    // difference also calls the failure hook.
    LockGuard guard(*this);
    if (m_nodes.size() != other.m_nodes.size() || m_bIrregularCells != other.m_bIrregularCells) return GtxEpFail();
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        GtmEpMosptNode* a = m_nodes[i].get();
        GtmEpMosptNode* b = other.m_nodes[i].get();
        if (a == nullptr || b == nullptr || !a->IsEqual(*b)) return GtxEpFail();
    }
    if (m_pointLayers.size() != other.m_pointLayers.size()) return GtxEpFail();
    for (size_t i = 0; i < m_pointLayers.size(); ++i)
        if (m_pointLayers[i].name != other.m_pointLayers[i].name || m_pointLayers[i].id != other.m_pointLayers[i].id)
            return GtxEpFail();
    return true;
}

// Checks the cloud from the outside in: nodes, layer records, totals, links, and last the place of
// each point. Later steps lean on earlier ones; once the first loop has passed, for instance,
// entries of m_nodes are used without a null test.
bool GtmPointCloud::IsValid()
{
    LockGuard guard(*this);
    for (auto& pNode : m_nodes)
        if (pNode == nullptr || !pNode->IsValid()) return GtxEpFail();
    for (const auto* pLayers : {&m_pointLayers, &m_nodeLayers})
        for (size_t i = 0; i < pLayers->size(); ++i) {
            const GtmPointCloudLayerRecord& r = (*pLayers)[i];
            // A record is either free, with id -1 and no name, or carries its own slot number as
            // id.
            if (!((r.id == -1 && r.name.empty()) || r.id == static_cast<int32_t>(i))) return GtxEpFail();
        }
    if (m_pointCounts.empty() || m_pointCounts.size() != m_nodes.size()) return GtxEpFail();
    for (size_t i = 1; i < m_pointCounts.size(); ++i)
        if (m_pointCounts[i] < m_pointCounts[i - 1]) return GtxEpFail();
    uint64_t nSum = 0;
    for (auto& pNode : m_nodes)
        if (pNode->GetMosptIndex() >= 0) nSum += pNode->GetTotalPointCount();
    // The last total was summed over all nodes and nSum over the leaf nodes, so equality means
    // that inner nodes add no points of their own.
    if (nSum != m_pointCounts.back() || m_bIrregularCells) return GtxEpFail();
    for (size_t i = 0; i < m_nodes.size(); ++i) {
        GtmEpMosptNode& node = *m_nodes[i];
        if (node.GetMosptIndex() < 0) {
            const uint32_t nFirst = node.GetFirstChildIndex();
            if (nFirst == GTM_EP_NO_NODE || static_cast<uint64_t>(nFirst) + 8 > m_nodes.size()) return GtxEpFail();
            continue;
        }
        const uint32_t n = node.GetTotalPointCount();
        if (n == 0) continue;
        const float* pCoordinates = node.GetCoordinates();
        if (pCoordinates == nullptr) return GtxEpFail();
        for (uint32_t k = 0; k < n; ++k) {
            // Walks down from the root as InsertPoint does and must arrive at the node that holds
            // the point. A point level with a cell's centre therefore has to lie in the lower
            // child on that axis. The depth bound ends the walk on cyclic links.
            uint32_t nAt = 0;
            for (int iDepth = 0; m_nodes[nAt]->GetMosptIndex() < 0; ++iDepth) {
                const uint32_t nFirst = m_nodes[nAt]->GetFirstChildIndex();
                if (iDepth > 64 || nFirst == GTM_EP_NO_NODE || static_cast<uint64_t>(nFirst) + 8 > m_nodes.size())
                    return GtxEpFail();
                nAt = nFirst + ChildOf(m_nodes[nAt]->GetCentre(), pCoordinates + 3 * static_cast<size_t>(k));
            }
            if (nAt != i) return GtxEpFail();
        }
    }
    return true;
}

// Checks links by raising an archive exception, not through the failure hook. The first loop looks
// at each node alone, the second follows the links from the root. An empty cloud passes.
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
        // GetMospt comes first because it answers null for an index beyond the list; leafUsed is
        // indexed only after that.
        if (iLeaf >= 0) {
            // a leaf outside the list, gone, shared, or beside children
            if (GetMospt(iLeaf) == nullptr || leafUsed[static_cast<size_t>(iLeaf)]
                || pNode->GetFirstChildIndex() != GTM_EP_NO_NODE)
                refuse();
            leafUsed[static_cast<size_t>(iLeaf)] = true;
        }
        // The root must have no parent and every other node must name one.
        if ((i == 0) != (pNode->GetParentIndex() == GTM_EP_NO_NODE)) refuse();
    }
    // every node reached from the root exactly once: no cycle, no orphan
    std::vector<bool> reached(n, false);
    // The nodes still to visit are kept in a vector and not on the call stack, so a long chain of
    // links costs no deep recursion.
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
            // A child reached twice, or one that names another parent, is refused before it is
            // queued, so a node is queued at most once and the walk ends.
            if (reached[c] || m_nodes[c]->GetParentIndex() != v) refuse();
            reached[c] = true;
            ++nReached;
            todo.push_back(c);
        }
    }
    // Example: a root, its eight children and eight more below one of them make 17. If the list
    // holds 18, one node hangs on no parent's children and the cloud is refused.
    if (nReached != n) refuse();
}

} // namespace gtl
