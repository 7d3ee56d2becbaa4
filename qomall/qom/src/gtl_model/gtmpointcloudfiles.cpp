// GtmPointCloud's persistence: stored properties, the basic and primitive information, the
// gathered node data, the layer-number file, the file set (link files, primitive storage, Open,
// Save) and the archive form. Formats: docs/point-cloud.md ("Point cloud: files").
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepbyterecord.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanager.h"
#include "qomall/qom/src/gtl_model/gtmepoutofcoremanagerkeyowner.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>

namespace gtl {

namespace {

constexpr size_t kBasicInfoReserve = 1048576;
constexpr uint64_t kLayerFileVersion = 2;
constexpr uint32_t kLayerSectionEnd = 0xFFFFFFFFu;

[[noreturn]] void Refuse(int32_t iCause = GTM_ARCHIVE_GENERIC)
{
    GtxThrowArchiveException(iCause, "");
}

// A value the record must hold: a short or lying record is refused as endOfFile.
void Need(bool bRead)
{
    if (!bRead) Refuse(GTM_ARCHIVE_END_OF_FILE);
}

// A layer record read from outside: in use with id = its position, or free (-1, no name).
void RefuseMisplacedLayer(const GtmPointCloudLayerRecord& layer, size_t nPosition)
{
    if (!(layer.id == static_cast<int32_t>(nPosition) || (layer.id == -1 && layer.name.empty())))
        Refuse(GTM_ARCHIVE_BAD_INDEX);
}

// folder + "/" + name; "" when there is no folder (nothing is looked for then).
std::string InFolder(const std::string& strFolder, const std::string& strName)
{
    return strFolder.empty() ? "" : strFolder + "/" + strName;
}

bool FileExists(const std::string& strPath)
{
    struct stat st { };
    return !strPath.empty() && ::stat(strPath.c_str(), &st) == 0;
}

// A name read from a file or an archive that is used as a file name: one path component, not
// "." or "..", no NUL. Anything else could lead a storage or file outside its directory.
bool IsPlainFileName(const std::string& s)
{
    return !s.empty() && s != "." && s != ".." && s.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

GtmEpOutOfCoreManager* ManagerOf(const std::unique_ptr<GtmEpOutOfCoreManagerKeyOwner>& pOwner)
{
    return pOwner ? GtmEpOutOfCoreManager::Find(pOwner->GetKey()) : nullptr;
}

// A storage to read from or write to: an enabled manager with a storage.
bool HasStorage(const GtmEpOutOfCoreManager* pManager)
{
    return pManager != nullptr && pManager->IsEnabled() && pManager->HasStorage();
}

// Reads the storage's user data when it holds any (its length is stored in the parameter's last
// eight bytes); false when the read fails.
bool ReadStoredUserData(GtmEpOutOfCoreManager& manager, std::vector<uint8_t>& data)
{
    const std::array<uint8_t, 64> parameter = manager.GetStorageParameter();
    uint64_t nUserData = 0;
    for (int i = 0; i < 8; ++i) nUserData |= static_cast<uint64_t>(parameter[56 + i]) << (8 * i);
    data.clear();
    return nUserData == 0 || manager.ReadStorageUserData(data);
}

// The layer-number file's C stream, closed on every way out.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian values written to or read from a C stream.
bool PutLe(std::FILE* f, uint64_t v, size_t nBytes)
{
    uint8_t b[8];
    for (size_t i = 0; i < nBytes; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    return std::fwrite(b, 1, nBytes, f) == nBytes;
}

bool GetLe(std::FILE* f, uint64_t& v, size_t nBytes)
{
    uint8_t b[8];
    if (std::fread(b, 1, nBytes, f) != nBytes) return false;
    v = 0;
    for (size_t i = 0; i < nBytes; ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return true;
}

// Nodes and leaves collected breadth first from a root over iLevels levels (all levels when
// negative): each existing node joins the node list, a node with a leaf adds its leaf, an inner
// node adds its eight children to the next level; the existing nodes of the level after the last
// become the next roots.
struct Collected {
    std::vector<int32_t> nodes;
    std::vector<int32_t> leaves;
    std::vector<uint32_t> nextRoots;
};

Collected Collect(const GtmPointCloud& cloud, uint32_t nRoot, int iLevels)
{
    Collected out;
    std::vector<uint32_t> level{nRoot};
    for (int d = 0; !level.empty() && (iLevels < 0 || d < iLevels); ++d) {
        std::vector<uint32_t> next;
        for (uint32_t nIndex : level) {
            const GtmEpMosptNode* pNode = cloud.GetNode(nIndex);
            if (pNode == nullptr) continue;
            if (out.nodes.size() >= cloud.GetNodeCount()) { // a node reached twice: the links loop
                GtxCallEpFailureHook();
                return out;
            }
            out.nodes.push_back(static_cast<int32_t>(nIndex));
            const uint32_t nFirst = pNode->GetFirstChildIndex();
            if (pNode->GetMosptIndex() >= 0) {
                out.leaves.push_back(pNode->GetMosptIndex());
            } else if (nFirst != GTM_EP_NO_NODE && static_cast<uint64_t>(nFirst) + 8 <= cloud.GetNodeCount()) {
                for (uint32_t c = 0; c < 8; ++c) next.push_back(nFirst + c);
            } else {
                GtxCallEpFailureHook(); // an inner node without children
            }
        }
        level.swap(next);
    }
    for (uint32_t nIndex : level)
        if (cloud.GetNode(nIndex) != nullptr) out.nextRoots.push_back(nIndex);
    return out;
}

// Entry i of `of` is the position of the list that holds i (-1: none).
std::vector<int32_t> Membership(const std::vector<std::vector<int32_t>>& lists, size_t nEntries)
{
    std::vector<int32_t> of(nEntries, -1);
    for (size_t g = 0; g < lists.size(); ++g)
        for (int32_t i : lists[g])
            if (i >= 0 && static_cast<size_t>(i) < nEntries) of[static_cast<size_t>(i)] = static_cast<int32_t>(g);
    return of;
}

// The ids are kept when asked and as many as the blocks; otherwise every block gets a new one.
void ReuseOrDrop(std::vector<uint64_t>& ids, bool bReuse, size_t nBlocks)
{
    if (!(bReuse && ids.size() == nBlocks)) ids.assign(nBlocks, 0);
}

// The cloud's box is not stored: it is node 0's cube (centre +- half size), as the build set it.
void SetBoxFromRoot(GtmPointCloud& cloud)
{
    const GtmEpMosptNode* pRoot = cloud.GetNodeForQomInternalUse(0);
    if (pRoot == nullptr) return;
    float box[6];
    for (int a = 0; a < 3; ++a) {
        box[a] = pRoot->GetCentre()[a] - pRoot->GetHalfSize();
        box[a + 3] = pRoot->GetCentre()[a] + pRoot->GetHalfSize();
    }
    cloud.SetBox(box);
}

} // namespace

// ---- places and names

std::string GtmPointCloud::GetFolder() const
{
    return m_strFolder.empty() ? GtmEpOutOfCoreManager::GetWorkDirectory() : m_strFolder;
}

std::string GtmPointCloud::GetPrimitiveFilePath() const
{
    return InFolder(GetFolder(), m_strName + "_primitive");
}

std::string GtmPointCloud::GetSecondPrimitiveFilePath() const
{
    return InFolder(kGtmPointCloudSettings.acSecondPrimitiveFolder, m_strName + "_primitive");
}

GtmEpOutOfCoreManager* GtmPointCloud::PointManager() const
{
    return m_nPointKey != 0 ? GtmEpOutOfCoreManager::Find(m_nPointKey) : nullptr;
}

GtmEpOutOfCoreManager* GtmPointCloud::PrimitiveManager() const
{
    if (m_pSecondPrimitiveKeyOwner) return ManagerOf(m_pSecondPrimitiveKeyOwner);
    return ManagerOf(m_pPrimitiveKeyOwner);
}

void GtmPointCloud::StorePointBlock(uint64_t& nId, const std::vector<uint8_t>& data)
{
    GtmEpOutOfCoreManager* pManager = PointManager();
    if (!HasStorage(pManager) || !pManager->WriteStorageFileContent(nId, data)) Refuse();
}

// ---- loading entries through their groups

void GtmPointCloud::LoadEntry(GtmEpOutOfCoreData& entry, bool bLeaf, int64_t iIndex) const
{
    const std::vector<int32_t>& groups = bLeaf ? m_gathered.leafGroups : m_gathered.nodeGroups;
    const std::vector<uint64_t>& ids = bLeaf ? m_gathered.leafGroupIds : m_gathered.nodeGroupIds;
    const int32_t iGroup = static_cast<uint64_t>(iIndex) < groups.size() ? groups[static_cast<size_t>(iIndex)] : -1;
    if (iGroup >= 0 && static_cast<size_t>(iGroup) < ids.size()) {
        bool bFound = false;
        std::vector<uint8_t> block;
        GtmEpOutOfCoreManager* pManager = PointManager();
        if (HasStorage(pManager) && pManager->ReadStorageFileContent(ids[static_cast<size_t>(iGroup)], block)) {
            // group block: i32 count k, then k entries {i32 index, i32 length L, L record bytes}
            GtmEpByteRecordReader r(block);
            int32_t k = 0;
            if (r.I32(k) && k >= 0 && r.CanHold(static_cast<uint64_t>(k), 8)) {
                for (int32_t e = 0; e < k; ++e) {
                    int32_t iAt = -1, iLength = 0;
                    if (!r.I32(iAt) || !r.I32(iLength) || iLength < 0 || static_cast<size_t>(iLength) > r.Remaining())
                        break; // checked: length against the block
                    const uint8_t* p = block.data() + r.Position();
                    r.Skip(static_cast<uint64_t>(iLength));
                    const size_t nEntries = bLeaf ? m_leaves.size() : m_nodes.size();
                    if (iLength == 0 || iAt < 0 || static_cast<size_t>(iAt) >= nEntries) continue;
                    GtmEpOutOfCoreData* pAt = bLeaf
                        ? static_cast<GtmEpOutOfCoreData*>(m_leaves[static_cast<size_t>(iAt)].get())
                        : static_cast<GtmEpOutOfCoreData*>(m_nodes[static_cast<size_t>(iAt)].get());
                    if (pAt == nullptr) continue;
                    const std::vector<uint8_t> record(p, p + iLength);
                    pAt->LoadContents(&record);
                    bFound = bFound || iAt == iIndex;
                }
            }
        }
        if (!bFound) GtxCallEpFailureHook();
    }
    entry.LoadContents(nullptr);
}

// ---- stored properties and the source file name

bool GtmPointCloud::GetStoredProperty(const std::string& strKey, std::vector<uint8_t>& data)
{
    LockGuard guard(*this);
    if (m_nStorageMode != 1) return false;
    for (const GtmPointCloudStoredProperty& property : m_storedProperties) {
        if (property.key != strKey || property.nStorageId == 0) continue;
        GtmEpOutOfCoreManager* pManager = PointManager();
        try {
            if (!HasStorage(pManager) || !pManager->ReadStorageFileContent(property.nStorageId, data))
                return GtxEpFail();
        } catch (...) {
            return GtxEpFail();
        }
        return true;
    }
    return false;
}

bool GtmPointCloud::SetStoredProperty(const std::string& strKey, const std::vector<uint8_t>& data)
{
    LockGuard guard(*this);
    if (m_nStorageMode != 1) return false;
    if (!IsWritable()) return GtxEpFail();
    GtmPointCloudStoredProperty* pFound = nullptr;
    for (GtmPointCloudStoredProperty& property : m_storedProperties)
        if (property.key == strKey) pFound = &property;
    uint64_t nId = pFound != nullptr ? pFound->nStorageId : 0;
    GtmEpOutOfCoreManager* pManager = PointManager();
    try {
        if (!HasStorage(pManager) || !pManager->WriteStorageFileContent(nId, data)) return GtxEpFail();
    } catch (...) {
        return GtxEpFail();
    }
    if (pFound != nullptr)
        pFound->nStorageId = nId;
    else
        m_storedProperties.push_back({strKey, nId});
    return true;
}

std::string GtmPointCloud::GetSourceFileName()
{
    LockGuard guard(*this);
    if (m_iSourceFileNameState == -1) {
        std::vector<uint8_t> value;
        m_iSourceFileNameState = 0;
        if (GetStoredProperty(kGtmPointCloudSettings.acSourceFileNameKey, value)) {
            // value: u64 length, then the bytes
            GtmEpByteRecordReader r(value);
            std::string strName;
            if (r.String(strName)) {
                m_strSourceFileName = strName;
                m_iSourceFileNameState = 1;
            } else {
                GtxCallEpFailureHook(); // a value shorter than its length
            }
        }
    }
    return m_strSourceFileName;
}

bool GtmPointCloud::SetSourceFileName(const std::string& strName)
{
    LockGuard guard(*this);
    if (!IsWritable()) return GtxEpFail();
    std::vector<uint8_t> value;
    GtmEpByteRecordWriter(value).String(strName);
    // in storage mode 0 there is no store: the name is kept in memory only
    if (m_nStorageMode == 1 && !SetStoredProperty(kGtmPointCloudSettings.acSourceFileNameKey, value)) return false;
    m_strSourceFileName = strName;
    m_iSourceFileNameState = 1;
    return true;
}

// ---- basic and primitive information

void GtmPointCloud::WriteBasicInfo(bool bRegatherFull, bool bRegatherPreview)
{
    LockGuard guard(*this);
    GTU_TRY_BEGIN("GtmPointCloud::WriteBasicInfo")
        if (m_bReadOnly) {
            GtxCallEpFailureHook();
            return;
        }
        if (m_nStorageMode != 1) Refuse();
        std::vector<uint8_t> out;
        out.reserve(kBasicInfoReserve);
        GtmEpByteRecordWriter w(out);
        const int64_t iFormat = GetNodeFormatNumber();
        w.U64(static_cast<uint64_t>(iFormat)); // 1: node format
        w.U64(static_cast<uint64_t>(iFormat)); // 2: node format needed to read
        // 3-6: node and leaf entries: u32 presence, then storage id, stored size, capacity (u64)
        const auto entry = [&](const GtmEpOutOfCoreData* p) {
            w.U32(p != nullptr ? 1 : 0);
            if (p == nullptr) return;
            w.U64(p->GetStorageId());
            w.U64(p->GetStoredSize());
            w.U64(p->GetStoredCapacity());
        };
        w.U64(m_nodes.size());
        for (size_t i = 0; i < m_nodes.size(); ++i) entry(GetNode(static_cast<int64_t>(i)));
        w.U64(m_leaves.size());
        for (size_t i = 0; i < m_leaves.size(); ++i) entry(GetMospt(static_cast<int64_t>(i)));
        // 7-11: flags by format
        w.U32(m_bHasVectors ? 1 : 0);
        w.U32(m_bHasColours ? 1 : 0);
        if (iFormat >= 1) w.U32(m_bHasLayerNumbers ? 1 : 0);
        if (iFormat >= 2) w.U32(m_bHasValue16 ? 1 : 0);
        if (iFormat >= 4) {
            w.U32(m_bGatheredNodeData ? 1 : 0);
            if (m_bGatheredNodeData) WriteGatheredNodeData(out, bRegatherFull, bRegatherPreview); // 12
        }
        // 13-14: point layers {name, id}
        w.U64(m_pointLayers.size());
        for (const GtmPointCloudLayerRecord& layer : m_pointLayers) {
            w.String(layer.name);
            w.U32(static_cast<uint32_t>(layer.id));
        }
        // 15-16: running totals; 17: irregular cells; 18-19: stored properties {key, id}
        w.U64(m_pointCounts.size());
        for (uint64_t n : m_pointCounts) w.U64(n);
        w.U32(m_bIrregularCells ? 1 : 0);
        w.U64(m_storedProperties.size());
        for (const GtmPointCloudStoredProperty& property : m_storedProperties) {
            w.String(property.key);
            w.U64(property.nStorageId);
        }
        // Mended: the primitive information goes before the points' basic information, whose write
        // is the commit point of a save; written after it, a failed write left the new points with
        // the old primitive information and the save reported as failed. When the commit fails, the
        // primitive information as it was is written back.
        GtmEpOutOfCoreManager* pPrimitive = m_bPrimitiveReadOnly ? nullptr : PrimitiveManager();
        std::vector<uint8_t> oldPrimitive;
        if (HasStorage(pPrimitive) && !ReadStoredUserData(*pPrimitive, oldPrimitive)) pPrimitive = nullptr;
        if (!m_bPrimitiveReadOnly) WritePrimitiveInfo();
        if (GtmEpOutOfCoreManager* pManager = PointManager()) {
            // mended: a refused write fails the save instead of passing unnoticed
            if (!pManager->WriteStorageUserData(out)) {
                if (HasStorage(pPrimitive) && !pPrimitive->WriteStorageUserData(oldPrimitive)) GtxCallEpFailureHook();
                Refuse();
            }
        }
    GTU_TRY_END
}

void GtmPointCloud::WritePrimitiveInfo()
{
    LockGuard guard(*this);
    GTU_TRY_BEGIN("GtmPointCloud::WriteBasicInfo")
        if (m_nStorageMode != 1) Refuse();
        if (m_bPrimitiveReadOnly) {
            GtxCallEpFailureHook();
            return;
        }
        GtmEpOutOfCoreManager* pManager = PrimitiveManager();
        if (pManager == nullptr) return;
        // u64 count, then {name: string, value: u64}
        std::vector<uint8_t> out;
        GtmEpByteRecordWriter w(out);
        w.U64(m_primitiveRecords.size());
        for (const GtmPointCloudPrimitiveRecord& record : m_primitiveRecords) {
            w.String(record.name);
            w.U64(record.nValue);
        }
        if (!pManager->WriteStorageUserData(out)) Refuse();
    GTU_TRY_END
}

void GtmPointCloud::WriteGatheredNodeData(std::vector<uint8_t>& out, bool bRegatherFull, bool bRegatherPreview)
{
    LockGuard guard(*this);
    GTU_TRY_BEGIN("GtmPointCloud::WriteGatheredNodeData")
        if (m_nPointKey != 0 && PointManager() == nullptr) {
            GtxCallEpFailureHook();
            return;
        }
        GtmPointCloudGatheredIndex& g = m_gathered;
        if (bRegatherFull) g.nodeGroups.clear();
        if (bRegatherPreview) g.nodeChunks.clear();
        WriteGatheredGroups(bRegatherFull);
        if (g.nodeChunks.empty()) WriteGatheredChunks(bRegatherPreview);

        // the ten arrays, each a u32 count and its elements, i32 or u64 (9 and 10 from format 5 on)
        GtmEpByteRecordWriter w(out);
        g.ForEachArray(GetNodeFormatNumber() >= 5, [&](const auto& v) {
            w.U32(static_cast<uint32_t>(v.size()));
            for (const auto x : v) {
                if constexpr (sizeof(x) == 4)
                    w.I32(x);
                else
                    w.U64(x);
            }
        });
    GTU_TRY_END
}

void GtmPointCloud::WriteGatheredGroup(bool bLeaf, const std::vector<int32_t>& members, uint64_t& nId)
{
    // a block of records: i32 count, then {i32 index, i32 length, record bytes}
    std::vector<uint8_t> block;
    GtmEpByteRecordWriter w(block);
    w.I32(static_cast<int32_t>(members.size()));
    for (int32_t i : members) {
        std::vector<uint8_t> record;
        const bool bWritten = bLeaf ? (GetMospt(i) != nullptr && GetMospt(i)->WriteRecord(&record))
                                    : (GetNode(i) != nullptr && GetNode(i)->WriteRecord(&record));
        if (!bWritten) {
            GtxCallEpFailureHook();
            record.clear();
        }
        w.I32(i);
        w.I32(static_cast<int32_t>(record.size()));
        block.insert(block.end(), record.begin(), record.end());
    }
    StorePointBlock(nId, block);
}

void GtmPointCloud::WriteGatheredGroups(bool bRegatherFull)
{
    GtmPointCloudGatheredIndex& g = m_gathered;
    if (g.nodeGroups.empty()) {
        std::vector<std::vector<int32_t>> nodeGroups, leafGroups;
        if (GetNodeForQomInternalUse(0) != nullptr) {
            // group 0: the top four levels; then one group per subtree below them
            Collected top = Collect(*this, 0, 4);
            if (!top.nodes.empty()) nodeGroups.push_back(top.nodes);
            if (!top.leaves.empty()) leafGroups.push_back(top.leaves);
            for (uint32_t nRoot : top.nextRoots) {
                Collected sub = Collect(*this, nRoot, -1);
                nodeGroups.push_back(sub.nodes);
                leafGroups.push_back(sub.leaves);
            }
        }
        g.nodeGroups = Membership(nodeGroups, m_nodes.size());
        g.leafGroups = Membership(leafGroups, m_leaves.size());
        ReuseOrDrop(g.nodeGroupIds, bRegatherFull, nodeGroups.size());
        ReuseOrDrop(g.leafGroupIds, bRegatherFull, leafGroups.size());
        for (size_t k = 0; k < nodeGroups.size(); ++k) WriteGatheredGroup(false, nodeGroups[k], g.nodeGroupIds[k]);
        for (size_t k = 0; k < leafGroups.size(); ++k) WriteGatheredGroup(true, leafGroups[k], g.leafGroupIds[k]);
        return;
    }
    // Mended: groups kept from an earlier save are written again with the records of now,
    // in place under their ids; a stale group would hand out records whose blocks are gone.
    for (int iKind = 0; iKind < 2; ++iKind) {
        const bool bLeaf = iKind == 1;
        const std::vector<int32_t>& of = bLeaf ? g.leafGroups : g.nodeGroups;
        std::vector<uint64_t>& ids = bLeaf ? g.leafGroupIds : g.nodeGroupIds;
        std::vector<std::vector<int32_t>> members(ids.size());
        const size_t nEntries = bLeaf ? m_leaves.size() : m_nodes.size();
        for (size_t i = 0; i < of.size() && i < nEntries; ++i) {
            const bool bExists = bLeaf ? m_leaves[i] != nullptr : m_nodes[i] != nullptr;
            if (bExists && of[i] >= 0 && static_cast<size_t>(of[i]) < ids.size())
                members[static_cast<size_t>(of[i])].push_back(static_cast<int32_t>(i));
        }
        for (size_t k = 0; k < ids.size(); ++k) WriteGatheredGroup(bLeaf, members[k], ids[k]);
    }
}

void GtmPointCloud::WriteGatheredPreview(bool bLeaf, bool bValues, const std::vector<int32_t>& members, uint64_t& nId)
{
    // preview block: u32 count, then {u32 index, u32 length, encoded bytes}
    std::vector<uint8_t> block;
    GtmEpByteRecordWriter w(block);
    w.U32(static_cast<uint32_t>(members.size()));
    for (int32_t i : members) {
        std::vector<uint8_t> encoded;
        bool bEncoded = false;
        if (bLeaf) {
            GtmEpMospt* p = GetMospt(i);
            bEncoded = p != nullptr && (bValues ? p->EncodeValue16(encoded) : p->EncodeQuantisedPoints(encoded));
        } else {
            GtmEpMosptNode* p = GetNode(i);
            bEncoded = p != nullptr && (bValues ? p->EncodeValue16(encoded) : p->EncodeQuantisedPoints(encoded));
        }
        if (!bEncoded) GtxCallEpFailureHook();
        w.U32(static_cast<uint32_t>(i));
        w.U32(static_cast<uint32_t>(encoded.size()));
        block.insert(block.end(), encoded.begin(), encoded.end());
    }
    StorePointBlock(nId, block);
}

void GtmPointCloud::WriteGatheredChunks(bool bRegatherPreview)
{
    GtmPointCloudGatheredIndex& g = m_gathered;
    std::vector<std::vector<int32_t>> nodeChunks, leafChunks;
    std::deque<uint32_t> roots;
    if (GetNodeForQomInternalUse(0) != nullptr) roots.push_back(0);
    while (!roots.empty() && nodeChunks.size() <= m_nodes.size()) {
        Collected chunk = Collect(*this, roots.front(), 3);
        roots.pop_front();
        if (!chunk.nodes.empty()) nodeChunks.push_back(chunk.nodes);
        if (!chunk.leaves.empty()) leafChunks.push_back(chunk.leaves);
        roots.insert(roots.end(), chunk.nextRoots.begin(), chunk.nextRoots.end());
    }
    g.nodeChunks = Membership(nodeChunks, m_nodes.size());
    g.leafChunks = Membership(leafChunks, m_leaves.size());
    ReuseOrDrop(g.nodeChunkPointIds, bRegatherPreview, nodeChunks.size());
    ReuseOrDrop(g.nodeChunkValueIds, bRegatherPreview, nodeChunks.size());
    ReuseOrDrop(g.leafChunkPointIds, bRegatherPreview, leafChunks.size());
    ReuseOrDrop(g.leafChunkValueIds, bRegatherPreview, leafChunks.size());
    for (size_t k = 0; k < nodeChunks.size(); ++k) {
        WriteGatheredPreview(false, false, nodeChunks[k], g.nodeChunkPointIds[k]);
        WriteGatheredPreview(false, true, nodeChunks[k], g.nodeChunkValueIds[k]);
    }
    for (size_t k = 0; k < leafChunks.size(); ++k) {
        WriteGatheredPreview(true, false, leafChunks[k], g.leafChunkPointIds[k]);
        WriteGatheredPreview(true, true, leafChunks[k], g.leafChunkValueIds[k]);
    }
}

void GtmPointCloud::ReadGatheredNodeDataIndex(GtmEpByteRecordReader& r)
{
    m_gathered = {};
    // each array: u32 count c (checked against what remains), then c elements
    m_gathered.ForEachArray(GetNodeFormatNumber() >= 5, [&](auto& v) {
        uint32_t c = 0;
        Need(r.U32(c) && r.CanHold(c, sizeof(v[0])));
        v.resize(c);
        for (auto& x : v) {
            if constexpr (sizeof(x) == 4)
                Need(r.I32(x));
            else
                Need(r.U64(x));
        }
    });
}

void GtmPointCloud::ReadBasicInfoAndCreateMospt()
{
    LockGuard guard(*this);
    GTU_TRY_BEGIN("GtmPointCloud::ReadBasicInfoAndCreateMospt")
        if (m_nStorageMode != 1) Refuse();
        std::vector<uint8_t> data;
        if (GtmEpOutOfCoreManager* pManager = PointManager();
            HasStorage(pManager) && !pManager->ReadStorageUserData(data))
            Refuse();
        ClearNodes();
        m_gathered = {};
        if (m_nWorkKey == 0) GetWorkKeyOwner();
        GtmEpByteRecordReader r(data);
        uint64_t nFormat = 0, nNeeded = 0;
        Need(r.U64(nFormat) && r.U64(nNeeded));
        if (nFormat > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) Refuse();
        SetNodeFormatNumber(static_cast<int64_t>(nFormat));
        if (nNeeded > static_cast<uint64_t>(kGtmPointCloudSettings.iNewestReadableFormat)) Refuse();
        ReadStorageEntries(r, false);
        ReadStorageEntries(r, true);
        uint32_t v = 0, c = 0, l = 0, s = 0, gathered = 0;
        Need(r.U32(v) && r.U32(c));
        if (nFormat >= 1) Need(r.U32(l));
        if (nFormat >= 2) Need(r.U32(s));
        if (nFormat >= 4) Need(r.U32(gathered));
        SetAttributeFlags(v != 0, c != 0, l != 0, s != 0);
        m_bGatheredNodeData = gathered != 0;
        if (m_bGatheredNodeData) ReadGatheredNodeDataIndex(r);
        // point layers: {name, id}; a record in use has id = its position, a free one -1 and no name
        uint64_t nLayers = 0;
        Need(r.U64(nLayers) && r.CanHold(nLayers, 12));
        std::vector<GtmPointCloudLayerRecord> layers(static_cast<size_t>(nLayers));
        for (size_t i = 0; i < layers.size(); ++i) {
            uint32_t nId = 0;
            Need(r.String(layers[i].name) && r.U32(nId));
            layers[i].id = static_cast<int32_t>(nId);
            RefuseMisplacedLayer(layers[i], i);
        }
        m_pointLayers.swap(layers);
        m_nodeLayers.clear();
        uint64_t nTotals = 0;
        Need(r.U64(nTotals) && r.CanHold(nTotals, 8));
        m_pointCounts.assign(static_cast<size_t>(nTotals), 0);
        for (uint64_t& n : m_pointCounts) Need(r.U64(n));
        m_nLastNode = 0;
        uint32_t nIrregular = 0;
        Need(r.U32(nIrregular));
        m_bIrregularCells = nIrregular != 0;
        uint64_t nProperties = 0;
        Need(r.U64(nProperties) && r.CanHold(nProperties, 16));
        std::vector<GtmPointCloudStoredProperty> properties(static_cast<size_t>(nProperties));
        for (GtmPointCloudStoredProperty& property : properties)
            Need(r.String(property.key) && r.U64(property.nStorageId));
        m_storedProperties.swap(properties);
        m_iSourceFileNameState = -1;
        m_strSourceFileName.clear();

        ReadPrimitiveRecords();
    GTU_TRY_END
}

void GtmPointCloud::ReadStorageEntries(GtmEpByteRecordReader& r, bool bLeaf)
{
    // entries: u32 presence (0 or 1), then three u64 when present
    uint64_t n = 0;
    Need(r.U64(n) && r.CanHold(n, 4));
    if (n > static_cast<uint64_t>(INT32_MAX)) Refuse();
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t nPresent = 0;
        Need(r.U32(nPresent));
        if (nPresent > 1) Refuse();
        if (nPresent == 0) {
            if (bLeaf)
                m_leaves.emplace_back();
            else
                m_nodes.emplace_back();
            continue;
        }
        uint64_t nId = 0, nSize = 0, nCapacity = 0;
        Need(r.U64(nId) && r.U64(nSize) && r.U64(nCapacity));
        const uint32_t nIndex = bLeaf ? GtmEpMospt::CreateEmptyMospt(this, m_nPointKey, m_nWorkKey)
                                      : GtmEpMosptNode::CreateEmptyNode(this, m_nPointKey, m_nWorkKey);
        if (nIndex != i) Refuse();
        GtmEpOutOfCoreData& entry = bLeaf ? static_cast<GtmEpOutOfCoreData&>(*m_leaves[nIndex]) : *m_nodes[nIndex];
        entry.SetStoragePlace(nId, nSize, nCapacity);
        entry.SetLoaded(false); // read from storage when first needed
    }
}

void GtmPointCloud::ReadPrimitiveRecords()
{
    // primitive information: u64 count, then {name, value}; none when nothing was stored
    GtmEpOutOfCoreManager* pPrimitive = PrimitiveManager();
    if (HasStorage(pPrimitive)) {
        std::vector<uint8_t> primitive;
        if (!ReadStoredUserData(*pPrimitive, primitive)) Refuse();
        GtmEpByteRecordReader p(primitive);
        std::vector<GtmPointCloudPrimitiveRecord> records;
        if (!primitive.empty()) {
            uint64_t nRecords = 0;
            Need(p.U64(nRecords) && p.CanHold(nRecords, 16));
            records.resize(static_cast<size_t>(nRecords));
            for (GtmPointCloudPrimitiveRecord& record : records) Need(p.String(record.name) && p.U64(record.nValue));
        }
        m_primitiveRecords.swap(records);
    }
}

// ---- the layer-number file

bool GtmPointCloud::WriteLayerNumberFile(const std::string& strPath)
{
    LockGuard guard(*this);
    if (GetNodeFormatNumber() < 3) return GtxEpFail();
    // Mended: written under a temporary name in the same folder and renamed over the old file
    // once complete, so a failed write never leaves a truncated file behind.
    std::string strTemporary = strPath + ".XXXXXX";
    const int fd = ::mkstemp(strTemporary.data());
    if (fd < 0) return false;
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    ::fchmod(fd, 0666 & ~nMask);
    FilePtr f(::fdopen(fd, "wb"));
    if (!f) {
        ::close(fd);
        ::unlink(strTemporary.c_str());
        return false;
    }
    bool bOk = PutLe(f.get(), kLayerFileVersion, 8);
    const uint8_t zeros[1024] = {};
    bOk = bOk && std::fwrite(zeros, 1, sizeof zeros, f.get()) == sizeof zeros;
    const off_t nTables = ::ftello(f.get());
    std::vector<uint64_t> leafOffsets(m_leaves.size(), 0), nodeOffsets(m_nodes.size(), 0);
    const auto tables = [&]() {
        bool b = PutLe(f.get(), leafOffsets.size(), 8);
        for (uint64_t o : leafOffsets) b = b && PutLe(f.get(), o, 8);
        b = b && PutLe(f.get(), nodeOffsets.size(), 8);
        for (uint64_t o : nodeOffsets) b = b && PutLe(f.get(), o, 8);
        return b;
    };
    bOk = bOk && nTables >= 0 && tables();
    // record: u32 index, u32 value count, u8 bits per value, u32 length L, L bytes
    const auto record = [&](size_t i, GtmEpMosptPointArrays<false>* pLeafData, GtmEpMosptPointArrays<true>* pSample,
                            uint8_t& nBits) {
        uint32_t nCount = 0;
        const std::vector<uint8_t>& bytes = pLeafData != nullptr ? pLeafData->GetCompressedLayerNumbers(nCount, nBits)
                                                                 : pSample->GetCompressedLayerNumbers(nCount, nBits);
        return PutLe(f.get(), i, 4) && PutLe(f.get(), nCount, 4) && PutLe(f.get(), nBits, 1)
            && PutLe(f.get(), bytes.size(), 4)
            && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f.get()) == bytes.size());
    };
    bool bAllZero = true;
    uint64_t nZeroSum = 0;
    for (size_t i = 0; bOk && i < m_leaves.size(); ++i) {
        GtmEpMospt* pLeaf = GetMospt(static_cast<int64_t>(i));
        if (pLeaf == nullptr) continue;
        const off_t nAt = ::ftello(f.get());
        uint8_t nBits = 0;
        bOk = nAt > 0 && record(i, &pLeaf->GetPointData(), nullptr, nBits);
        leafOffsets[i] = static_cast<uint64_t>(nAt);
        if (bAllZero && nBits == 0)
            nZeroSum += pLeaf->GetTotalPointCount();
        else
            bAllZero = false;
    }
    bOk = bOk && PutLe(f.get(), kLayerSectionEnd, 4);
    for (size_t i = 0; bOk && i < m_nodes.size(); ++i) {
        GtmEpMosptNode* pNode = GetNode(static_cast<int64_t>(i));
        if (pNode == nullptr) continue;
        const off_t nAt = ::ftello(f.get());
        uint8_t nBits = 0;
        bOk = nAt > 0 && record(i, nullptr, &pNode->GetSample(), nBits);
        nodeOffsets[i] = static_cast<uint64_t>(nAt);
    }
    bOk = bOk && PutLe(f.get(), kLayerSectionEnd, 4);
    if (bOk && bAllZero) {
        std::memset(m_layerHistogram, 0, sizeof(m_layerHistogram));
        m_layerHistogram[0] = nZeroSum;
    }
    for (uint64_t n : m_layerHistogram) bOk = bOk && PutLe(f.get(), n, 8);
    // the offsets are known now: back to the tables
    bOk = bOk && ::fseeko(f.get(), nTables, SEEK_SET) == 0 && tables();
    bOk = bOk && std::fflush(f.get()) == 0 && ::fsync(::fileno(f.get())) == 0;
    bOk = (std::fclose(f.release()) == 0) && bOk;
    if (bOk && std::rename(strTemporary.c_str(), strPath.c_str()) == 0) return true;
    ::unlink(strTemporary.c_str());
    return GtxEpFail();
}

bool GtmPointCloud::ReadLayerNumberFile(const std::string& strPath)
{
    LockGuard guard(*this);
    if (GetNodeFormatNumber() < 3) return false;
    FilePtr f(std::fopen(strPath.c_str(), "rb"));
    if (!f) return true; // nothing to read
    if (::fseeko(f.get(), 0, SEEK_END) != 0) return GtxEpFail();
    const off_t nFileSize = ::ftello(f.get());
    if (nFileSize < 0 || ::fseeko(f.get(), 0, SEEK_SET) != 0) return GtxEpFail();
    const auto remaining = [&]() -> uint64_t {
        const off_t nAt = ::ftello(f.get());
        return nAt < 0 || nAt > nFileSize ? 0 : static_cast<uint64_t>(nFileSize - nAt);
    };
    uint64_t nVersion = 0;
    uint8_t reserved[1024];
    if (!GetLe(f.get(), nVersion, 8) || std::fread(reserved, 1, sizeof reserved, f.get()) != sizeof reserved)
        return GtxEpFail();
    // the two counts and their offset tables (the offsets are not needed for reading)
    for (size_t nListSize : {m_leaves.size(), m_nodes.size()}) {
        uint64_t n = 0;
        if (!GetLe(f.get(), n, 8) || n > remaining() / 8) return GtxEpFail(); // checked: count against the file
        if (n != nListSize) GtxCallEpFailureHook();
        if (::fseeko(f.get(), static_cast<off_t>(8 * n), SEEK_CUR) != 0) return GtxEpFail();
    }
    std::vector<uint8_t> bytes;
    bytes.reserve(kBasicInfoReserve);
    for (int iSection = 0; iSection < 2; ++iSection) {
        const bool bLeaves = iSection == 0;
        for (;;) {
            uint64_t nIndex = 0, nCount = 0, nBits = 0, nLength = 0;
            if (!GetLe(f.get(), nIndex, 4)) return GtxEpFail();
            if ((nIndex & 0x80000000u) != 0) break; // the section's end
            if (!GetLe(f.get(), nCount, 4) || !GetLe(f.get(), nBits, 1) || !GetLe(f.get(), nLength, 4))
                return GtxEpFail();
            if (nLength > remaining()) return GtxEpFail(); // checked: length against the file
            if (!(nBits == 0 || nBits == 1 || nBits == 2 || nBits == 4 || nBits == 8)) return GtxEpFail();
            bytes.resize(static_cast<size_t>(nLength));
            if (nLength != 0 && std::fread(bytes.data(), 1, bytes.size(), f.get()) != bytes.size()) return GtxEpFail();
            GtmEpMospt* pLeaf = bLeaves ? GetMospt(static_cast<int64_t>(nIndex)) : nullptr;
            GtmEpMosptNode* pNode = bLeaves ? nullptr : GetNode(static_cast<int64_t>(nIndex));
            if (pLeaf == nullptr && pNode == nullptr) return GtxEpFail();
            // checked: no more values than the object has points (they are expanded in memory)
            const uint32_t nPoints = pLeaf != nullptr ? pLeaf->GetPointData().GetStoredPointCount()
                                                      : pNode->GetSample().GetStoredPointCount();
            if (nCount > nPoints) return GtxEpFail();
            // checked: the record expands to its values; a damaged one is refused here, not found
            // later as layer numbers all 0
            if (!GtxIsLayerNumberRecordWhole(bytes, static_cast<uint32_t>(nCount), static_cast<uint8_t>(nBits)))
                return false;
            if (pLeaf != nullptr)
                pLeaf->GetPointData().SetCompressedLayerNumbers(bytes, static_cast<uint32_t>(nCount),
                                                                static_cast<uint8_t>(nBits));
            else
                pNode->GetSample().SetCompressedLayerNumbers(bytes, static_cast<uint32_t>(nCount),
                                                             static_cast<uint8_t>(nBits));
        }
    }
    if (nVersion == 0) return true;
    uint64_t histogram[256];
    for (uint64_t& n : histogram) {
        if (!GetLe(f.get(), n, nVersion == 1 ? 4 : 8)) {
            std::memset(m_layerHistogram, 0xFF, sizeof(m_layerHistogram)); // no counts known
            return GtxEpFail();
        }
        if (nVersion == 1)
            n = static_cast<uint64_t>(
                static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(n)))); // widened with its sign
    }
    std::memcpy(m_layerHistogram, histogram, sizeof(histogram));
    return true;
}

bool GtmPointCloud::WriteLayerNumberFileInFolder()
{
    LockGuard guard(*this);
    if (m_strNodeDataFileName.empty()) {
        if (m_strName.empty()) return GtxEpFail();
        m_strNodeDataFileName = m_strName + "_layer";
    }
    const std::string strPath = InFolder(GetFolder(), m_strNodeDataFileName);
    return !strPath.empty() && WriteLayerNumberFile(strPath) ? true : GtxEpFail();
}

// ---- the file set

bool GtmPointCloud::ReadLinkFile(const std::string& strPath, std::string& strTarget)
{
    strTarget.clear();
    FilePtr f(std::fopen(strPath.c_str(), "rb"));
    if (!f) return false;
    char head[8];
    if (std::fread(head, 1, 8, f.get()) != 8 || std::memcmp(head, "LINK_TO:", 8) != 0) return false;
    if (::fseeko(f.get(), 0, SEEK_END) != 0) return false;
    const off_t nFileSize = ::ftello(f.get());
    if (nFileSize < 8 || ::fseeko(f.get(), 8, SEEK_SET) != 0) return false;
    // Mended: the length is decimal digits up to ':' and must fit in the rest of the file (no
    // atoi, which takes signs, blanks and overflows).
    uint64_t nLength = 0;
    bool bDigits = false;
    for (int c = std::fgetc(f.get());; c = std::fgetc(f.get())) {
        if (c == EOF) return false; // no ':': length 0, no link
        if (c == ':') break;
        if (c < '0' || c > '9') return false;
        nLength = nLength * 10 + static_cast<uint64_t>(c - '0');
        bDigits = true;
        if (nLength > static_cast<uint64_t>(nFileSize)) return false; // checked: length against the file
    }
    const off_t nAt = ::ftello(f.get());
    if (!bDigits || nLength == 0 || nAt < 0 || nLength > static_cast<uint64_t>(nFileSize - nAt)) return false;
    std::string strRead(static_cast<size_t>(nLength), '\0');
    if (std::fread(strRead.data(), 1, strRead.size(), f.get()) != strRead.size()) return false;
    // safe form: the target names a storage in the link directory, never a path out of it
    if (!IsPlainFileName(strRead)) return false;
    strTarget = strRead;
    return true;
}

GtmEpOutOfCoreManagerKeyOwner* GtmPointCloud::PreparePrimitiveStorage(bool bOpening, bool bPrimitiveReadOnly)
{
    LockGuard guard(*this);
    const std::string strSecondFolder = kGtmPointCloudSettings.acSecondPrimitiveFolder;
    const std::string p1 = GetPrimitiveFilePath(), p2 = GetSecondPrimitiveFilePath();
    const bool e1 = FileExists(p1);
    const bool e2 = !strSecondFolder.empty() && FileExists(p2);
    if (!strSecondFolder.empty() && e1 && !bPrimitiveReadOnly && !e2) {
        std::error_code error;
        if (!std::filesystem::copy_file(p1, p2, std::filesystem::copy_options::overwrite_existing, error))
            GtxCallEpFailureHook();
        if (m_pPrimitiveKeyOwner) {
            GtmEpOutOfCoreManager::SetDiscarding(m_pPrimitiveKeyOwner->GetKey());
            m_pPrimitiveKeyOwner.reset();
        }
    }
    if (m_strPrimitiveStorageName.empty() && !m_strName.empty()) m_strPrimitiveStorageName = m_strName + "_primitive";
    const auto create = [&](const std::string& strDirectory, uint32_t nOpeningMode) {
        if (!m_bOutOfCore) return GtmEpOutOfCoreManager::CreateKeyOwner(0xFFFFFFFFu, false, nullptr, 0, nullptr);
        const uint32_t nMode = m_nStorageMode == 0 ? 0 : bOpening ? nOpeningMode : 1;
        const GtuString directory(strDirectory, GtxGetDefaultStringCode());
        return GtmEpOutOfCoreManager::CreateKeyOwner(
            static_cast<uint32_t>(kGtmPointCloudSettings.iResidentBlockLimit), true,
            m_strPrimitiveStorageName.empty() ? nullptr : m_strPrimitiveStorageName.c_str(), nMode, &directory);
    };
    // Mended: the working copy's storage only where a second primitive folder is set; with none
    // (this system) a new cloud's primitive storage would be asked of an empty directory, and a
    // storage that cannot be made stops every later storage of the process.
    if (!strSecondFolder.empty() && ((!e1 && !bOpening) || FileExists(p2))) {
        if (!m_pSecondPrimitiveKeyOwner) m_pSecondPrimitiveKeyOwner = create(strSecondFolder, 2);
        return m_pSecondPrimitiveKeyOwner.get();
    }
    if (!m_pPrimitiveKeyOwner) m_pPrimitiveKeyOwner = create(GetFolder(), 2 + (bPrimitiveReadOnly ? 1 : 0));
    return m_pPrimitiveKeyOwner.get();
}

void GtmPointCloud::Open(const std::string& strName, const char* acLayerNumberFile, bool bReadOnly,
                         bool bPrimitiveReadOnly)
{
    LockGuard guard(*this);
    TmpChangeOutOfCoreFileKeepedBase keepWorkDirectory;
    GTU_TRY_BEGIN("GtmPointCloud::Open")
        const std::string strLinkDirectory = GtmEpOutOfCoreManager::GetExtraPathSetting();
        std::string strLinked;
        if (!strLinkDirectory.empty()) {
            std::string strTarget;
            if (ReadLinkFile(InFolder(GetFolder(), strName), strTarget)) strLinked = strTarget + ".poc";
        }
        Release();
        Initialize();
        m_strFolder = GetFolder();
        if (m_nStorageMode != 1 || m_strFolder.empty()) Refuse();
        if (!strLinked.empty()) {
            GtmEpOutOfCoreManager::SetWorkDirectory(strLinkDirectory.c_str());
            m_strName = strLinked;
        } else {
            m_strName = strName;
        }
        // a storage that is not there is refused before one is made in its place
        if (!FileExists(InFolder(GtmEpOutOfCoreManager::GetWorkDirectory(), m_strName))) Refuse();
        GetPointKeyOwner(true, bReadOnly);
        GtmEpOutOfCoreManager* pManager = PointManager();
        if (!HasStorage(pManager)) Refuse();
        m_strStorageDirectory = GtuString(pManager->GetDirectory()).GetString();
        m_strOpenedName = m_strName;
        if (!strLinked.empty()) m_strName = strName;
        const bool e1 = FileExists(GetPrimitiveFilePath());
        const bool e2
            = kGtmPointCloudSettings.acSecondPrimitiveFolder[0] != '\0' && FileExists(GetSecondPrimitiveFilePath());
        if (!e1 || e2) bPrimitiveReadOnly = false;
        if (!m_pPrimitiveKeyOwner && (e1 || e2)) {
            if (!m_strName.empty() && m_strPrimitiveStorageName.empty())
                m_strPrimitiveStorageName = m_strName + "_primitive";
            GtmEpOutOfCoreManagerKeyOwner* pOwner = PreparePrimitiveStorage(true, bPrimitiveReadOnly);
            if (pOwner == nullptr || !HasStorage(GtmEpOutOfCoreManager::Find(pOwner->GetKey()))) Refuse();
        }
        ReadBasicInfoAndCreateMospt();
        // every record read now and the links of the tree checked, so that a damaged file set is
        // refused here and not half-way through later work
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (m_nodes[i] != nullptr && (GetNode(static_cast<int64_t>(i)), !m_nodes[i]->IsLoaded())) Refuse();
        for (size_t i = 0; i < m_leaves.size(); ++i)
            if (m_leaves[i] != nullptr && (GetMospt(static_cast<int64_t>(i)), !m_leaves[i]->IsLoaded())) Refuse();
        CheckOctreeLinks();
        SetBoxFromRoot(*this);
        m_bReadOnly = bReadOnly;
        m_bPrimitiveReadOnly = bPrimitiveReadOnly;
        if (GetNodeFormatNumber() >= 3 && m_bHasLayerNumbers && acLayerNumberFile != nullptr
            && !ReadLayerNumberFile(acLayerNumberFile))
            Refuse();
    GTU_TRY_END
}

void GtmPointCloud::OpenInFolder(const std::string& strName, bool bReadOnly, bool bPrimitiveReadOnly)
{
    LockGuard guard(*this);
    if (strName.empty()) {
        GtxCallEpFailureHook();
        return;
    }
    const std::string strLayerFile = GetFolder() + "/" + strName + "_layer";
    Open(strName, strLayerFile.c_str(), bReadOnly, bPrimitiveReadOnly);
}

bool GtmPointCloud::Save(bool bRegatherFull, bool bRegatherPreview)
{
    LockGuard guard(*this);
    GTU_TRY_BEGIN("GtmPointCloud::Save")
        return SaveUnlocked(bRegatherFull, bRegatherPreview);
    GTU_TRY_END
}

bool GtmPointCloud::SaveUnlocked(bool bRegatherFull, bool bRegatherPreview)
{
    if (m_bReadOnly) return GetNodeFormatNumber() >= 3 ? true : GtxEpFail();
    if (m_nStorageMode != 1) return true;
    GtmEpOutOfCoreManager* pManager = PointManager();
    // Mended: every step is checked; a save that did not reach the storage is a failure.
    if (!HasStorage(pManager)) return GtxEpFail();
    // Mended: a cloud opened through a link keeps its name (the storage is "<target>.poc"), so
    // that the archive still names the link file.
    if (m_strOpenedName.empty() || m_strOpenedName == m_strName) m_strName = pManager->GetStorageName();
    m_storageParameter = pManager->GetStorageParameter();
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (GtmEpMosptNode* p = GetNode(static_cast<int64_t>(i)); p != nullptr && !p->UnloadAll()) return GtxEpFail();
    for (size_t i = 0; i < m_leaves.size(); ++i)
        if (GtmEpMospt* p = GetMospt(static_cast<int64_t>(i)); p != nullptr && !p->UnloadAll()) return GtxEpFail();
    for (size_t i = 0; i < m_nodes.size(); ++i)
        if (GtmEpMosptNode* p = GetNode(static_cast<int64_t>(i)); p != nullptr && !p->OnWriteToStorage())
            return GtxEpFail();
    for (size_t i = 0; i < m_leaves.size(); ++i) {
        GtmEpMospt* p = GetMospt(static_cast<int64_t>(i));
        if (p == nullptr) continue;
        GtmEpMosptNodeSearchData& search = p->GetSearchData();
        if (!search.Load()) return GtxEpFail();
        search.GetPointIndicesForEdit().clear();
        search.GetCellOffsetsForEdit().clear();
        search.GetValuesForEdit().clear();
        if (!p->OnWriteToStorage()) return GtxEpFail();
    }
    WriteBasicInfo(bRegatherFull, bRegatherPreview);
    // the basic information names the new state: what only the old one used goes now
    if (pManager->KeepsStoredState() && !pManager->CommitStoredState()) GtxCallEpFailureHook();
    if (!pManager->FlushStorage()) return GtxEpFail();
    if (GtmEpOutOfCoreManager* pPrimitive = PrimitiveManager();
        HasStorage(pPrimitive) && !m_bPrimitiveReadOnly && !pPrimitive->FlushStorage())
        return GtxEpFail();
    return true;
}

// ---- archive form

void GtmPointCloud::WriteArchiveMode0(GtmArchive& ar) const
{
    ar << static_cast<int64_t>(m_nodes.size());
    for (const auto& pNode : m_nodes) {
        if (pNode == nullptr) Refuse();
        ar << *pNode;
    }
    ar << static_cast<uint32_t>(m_bHasVectors ? 1 : 0) << static_cast<uint32_t>(m_bHasColours ? 1 : 0);
    ar << static_cast<int64_t>(m_pointLayers.size());
    for (const GtmPointCloudLayerRecord& layer : m_pointLayers) ar << layer.name << static_cast<uint32_t>(layer.id);
    ar << static_cast<uint32_t>(m_bIrregularCells ? 1 : 0);
}

void GtmPointCloud::ReadArchiveMode0(GtmArchive& ar)
{
    ClearNodes();
    const uint64_t n = ar.ReadCheckedInt64Count(1);
    if (n > static_cast<uint64_t>(INT32_MAX)) Refuse();
    if (n != 0 && m_nPointKey == 0 && m_nWorkKey == 0) {
        GetWorkKeyOwner();
        GetPointKeyOwner(false, false);
    }
    m_nodes.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t nIndex = GtmEpMosptNode::CreateEmptyNode(this, m_nPointKey, m_nWorkKey);
        if (nIndex != i) Refuse();
        ar >> *m_nodes[nIndex];
    }
    uint32_t nVectors = 0, nColours = 0;
    ar >> nVectors >> nColours;
    m_bHasVectors = nVectors != 0;
    m_bHasColours = nColours != 0;
    const uint64_t nLayers = ar.ReadCheckedInt64Count(2);
    std::vector<GtmPointCloudLayerRecord> layers(static_cast<size_t>(nLayers));
    for (size_t i = 0; i < layers.size(); ++i) {
        uint32_t nId = 0;
        ar >> layers[i].name >> nId;
        layers[i].id = static_cast<int32_t>(nId);
        RefuseMisplacedLayer(layers[i], i);
    }
    m_pointLayers.swap(layers);
    m_nodeLayers.clear();
    // the tree read from outside is checked before anything walks it
    CheckOctreeLinks();
    SetBoxFromRoot(*this);
    if (!RebuildPointCounts()) Refuse();
    m_nLastNode = 0;
    uint32_t nIrregular = 0;
    ar >> nIrregular;
    m_bIrregularCells = nIrregular != 0;
}

GtmArchive& operator<<(GtmArchive& ar, const GtmPointCloud& constCloud)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive& ar, const GtmPointCloud& zPointCloud)")
        // writing in storage mode 1 saves the cloud first
        GtmPointCloud& cloud = const_cast<GtmPointCloud&>(constCloud);
        GtmPointCloud::LockGuard guard(cloud);
        if (cloud.m_nStorageMode == 0) {
            cloud.WriteArchiveMode0(ar);
        } else if (cloud.m_nStorageMode == 1) {
            // Mended: a failed save or layer-number file fails the archive's save (it would be
            // written as if the cloud were on file).
            if (cloud.IsWritable() && !cloud.Save(false, false)) Refuse();
            ar << cloud.m_strName;
            if (!ar.IsRaw() && cloud.GetNodeFormatNumber() >= 3 && cloud.m_bHasLayerNumbers
                && !cloud.WriteLayerNumberFileInFolder())
                Refuse();
        } else {
            GtxCallEpFailureHook();
        }
    GTU_TRY_END
    return ar;
}

GtmArchive& operator>>(GtmArchive& ar, GtmPointCloud& cloud)
{
    GTU_TRY_BEGIN("operator>>(GtmArchive& ar, GtmPointCloud& zPointCloud)")
        GtmPointCloud::LockGuard guard(cloud);
        if (cloud.m_nStorageMode == 0) {
            cloud.ReadArchiveMode0(ar);
        } else if (cloud.m_nStorageMode == 1) {
            std::string strName;
            ar >> strName;
            // safe form: the archive names a file in the cloud's folder, never a path out of it
            if (!IsPlainFileName(strName)) Refuse();
            const std::string strPath = InFolder(cloud.GetFolder(), strName);
            if (FilePtr f{strPath.empty() ? nullptr : std::fopen(strPath.c_str(), "rb")}) {
                f.reset();
                const bool bReadOnly = kGtmPointCloudSettings.bReadOnlyArchiveDefault;
                if (ar.IsRaw())
                    cloud.Open(strName, nullptr, bReadOnly, true);
                else
                    cloud.OpenInFolder(strName, bReadOnly, true);
            }
        } else {
            GtxCallEpFailureHook();
        }
    GTU_TRY_END
    return ar;
}

} // namespace gtl
