/*
 * Implements the nodes of a point-cloud octree: a node either refers to a leaf by its index in the
 * cloud's list, or is an inner node that can hold a thinned sample of its children's points. Most
 * calls look the leaf up through the cloud and pass the work on; without one they fall back to the
 * sample, do nothing or fail. Added points first widen the extended radius, Commit turns that into
 * the radius, and an inner node's box follows from the radius, so nodes are committed before
 * samples are built. The record and archive forms save and restore the node's own fields.
 */
#include "qomall/qom/src/gtl_model/gtmepmosptnode.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmeplevelorder.h"
#include "qomall/qom/src/gtl_model/gtmeprecord.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace gtl {

namespace {

// Equal when neither value is the greater one. Zero equals minus zero, and a NaN on either side
// also counts as the same, since both comparisons are then false.
bool Same(float a, float b)
{
    return !(a < b) && !(a > b);
}

// Passes the pointer through unchanged, null included; the hook is the sole extra effect, so
// callers still have to test the result.
template <class T> T* NullOrFail(T* p)
{
    if (p == nullptr) GtxCallEpFailureHook();
    return p;
}

} // namespace

// The point key also goes to the base block and to the sample, so the node's record and its sample
// share one key. A new node counts as loaded because its fields already are its contents.
GtmEpMosptNode::GtmEpMosptNode(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey)
    : GtmEpOutOfCoreData(nPointKey), m_pCloud(pCloud), m_nPointKey(nPointKey), m_nWorkKey(nWorkKey),
      m_sample(pCloud, nPointKey)
{
    SetLoaded(true);
}

GtmEpMosptNode::~GtmEpMosptNode()
{
    // Reaches into the cloud's leaf list, so the cloud must still be alive and its list usable
    // while its nodes are destroyed.
    ReleaseMospt();
}

// Takes the geometry from the leaf's box, so the leaf must be in the cloud's list already. If the
// index names no leaf, the hook is called but a node without a leaf is still added and its index
// returned.
uint32_t GtmEpMosptNode::CreateNodeForMospt(GtmPointCloud* pCloud, uint32_t nParent, int32_t iLeaf, uint32_t nPointKey,
                                            uint32_t nWorkKey)
{
    auto pNode = std::make_unique<GtmEpMosptNode>(pCloud, nPointKey, nWorkKey);
    pNode->m_nParent = nParent;
    pNode->m_iLeaf = iLeaf;
    const GtmEpMospt* pLeaf = pCloud->GetMospt(iLeaf);
    if (pLeaf == nullptr) {
        GtxCallEpFailureHook();
        pNode->m_iLeaf = -1;
    } else {
        const float* b = pLeaf->GetBox();
        for (int a = 0; a < 3; ++a) pNode->m_centre[a] = (b[a] + b[a + 3]) / 2;
        const float h = (b[3] - b[0]) / 2; // the cube's half size from its x extent
        pNode->m_fHalfSize = h;
        // Half the diagonal of the cube, so the sphere around the centre reaches the corners. A
        // box from 0 to 4 on each axis gives centre 2, half size 2 and radius sqrt(12), about
        // 3.46.
        pNode->m_fRadius = std::sqrt(3 * h * h);
        pNode->m_fExtendedRadius = pNode->m_fRadius;
    }
    return pCloud->AddNode(std::move(pNode));
}

GtmEpMosptNode* GtmEpMosptNode::CreateNodeWithNewMospt(GtmPointCloud* pCloud, uint32_t nParent,
                                                       const GtmEpPointAttributes& attributes, const float box[6],
                                                       uint32_t nPointKey, uint32_t nWorkKey)
{
    // The leaf comes first because the node copies its centre and radius from the leaf's box.
    const uint32_t nLeaf = GtmEpMospt::CreateMospt(pCloud, attributes, box, nPointKey, nWorkKey);
    return pCloud->GetNode(CreateNodeForMospt(pCloud, nParent, static_cast<int32_t>(nLeaf), nPointKey, nWorkKey));
}

uint32_t GtmEpMosptNode::CreateEmptyNode(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey)
{
    return pCloud->AddNode(std::make_unique<GtmEpMosptNode>(pCloud, nPointKey, nWorkKey));
}

bool GtmEpMosptNode::CloudInStorage() const
{
    // Mode 1 is the one in which record reads, record writes and UnloadAll go ahead; with any
    // other mode, or no cloud, they call the hook and answer false.
    return m_pCloud != nullptr && m_pCloud->GetStorageMode() == 1;
}

// ---- record ----

bool GtmEpMosptNode::OnReadFromStorage()
{
    return OnReadFromBuffer(nullptr);
}

// Reading and writing both run through this one list, so the order and width of the fields are the
// stored format. Inserting, removing or swapping a line changes how existing records are read.
template <class Io> void GtmEpMosptNode::RecordFields(Io& io, int64_t iFormat)
{
    io.I32(m_iLeaf);
    io.F32s(m_centre, 3);
    io.F32(m_fHalfSize);
    io.F32(m_fRadius);
    io.F32(m_fExtendedRadius);
    io.U32(m_nParent);
    io.U32(m_nFirstChild);
    io.Flag(m_bHasSample);
    io.Place(m_sample);
    io.PointCount(m_sample);
    io.U32s(m_levelTable, GTM_EP_LEVEL_TABLE_WORDS);
    // Records below format 3 end with the level table; the number must stay last and conditional
    // so that the earlier fields keep their places.
    if (iFormat >= 3) io.I32(m_iUniformLayer);
}

bool GtmEpMosptNode::OnReadFromBuffer(const std::vector<uint8_t>* pBuffer)
{
    if (!CloudInStorage()) return GtxEpFail();
    // The format number fixes both the expected record size and the set of fields, so the same
    // value has to go to both.
    const int64_t iFormat = m_pCloud->GetNodeFormatNumber();
    // untrusted record: a leaf index below -1 names nothing; the level table must be ordered
    const auto check = [](const uint8_t* p) {
        int32_t iLeaf = 0;
        GtmEpRecordReader(p).I32(iLeaf);
        // The level table starts at byte 68: nine 4-byte words up to the first child index make
        // 36, and the sample flag, place and point count take the other 32. A change to the fields
        // before the table in RecordFields must change this offset too. An index of -1 passes, as
        // it stands for a node without a leaf.
        return iLeaf >= -1 && GtxEpIsRecordLevelTableOrdered(p, 68);
    };
    if (!GtxEpReadRecord(*this, GtxEpNodeRecordSize(iFormat), pBuffer, check,
                         [&](auto& io) { RecordFields(io, iFormat); }))
        return false;
    // The older record holds no uniform layer, so the field is reset; otherwise a value from
    // before the read would survive.
    if (iFormat < 3) m_iUniformLayer = -1;
    return true;
}

// A null pOut sends the record to storage, otherwise it is built in the buffer; OnWriteToStorage
// is the null case.
bool GtmEpMosptNode::WriteRecord(std::vector<uint8_t>* pOut)
{
    if (!CloudInStorage()) return GtxEpFail();
    const int64_t iFormat = m_pCloud->GetNodeFormatNumber();
    return GtxEpWriteRecord(*this, GtxEpNodeRecordSize(iFormat), pOut,
                            [&](GtmEpRecordWriter& w) { RecordFields(w, iFormat); });
}

bool GtmEpMosptNode::OnWriteToStorage()
{
    return WriteRecord(nullptr);
}

// ---- checks ----

bool GtmEpMosptNode::IsValid()
{
    GtmEpMospt* pLeaf = GetMospt();
    if (m_iLeaf >= 0 && (pLeaf == nullptr || !pLeaf->IsValid())) return GtxEpFail();
    // The comparisons are negated so that a NaN fails as well. The extended radius may lie below
    // the radius by up to 0.001 to allow for rounding: radius 5 with 4.9995 passes, with 4.99 it
    // fails.
    if (!(m_fHalfSize >= 0) || !(m_fRadius >= 0) || !(m_fRadius - 0.001f <= m_fExtendedRadius)) return GtxEpFail();
    // The root's children take indexes 1 to 8, so the children of any other node start at 9 or
    // later. A non-root node without children must hold a value of at least 9 here too.
    if (m_nParent != GTM_EP_NO_NODE && m_nFirstChild < 9) return GtxEpFail();
    if (m_nParent == GTM_EP_NO_NODE && m_pCloud->GetNodeCount() > 1 && m_nFirstChild != 1) return GtxEpFail();
    if (!m_sample.Load()) return GtxEpFail();
    const GtmEpPointVector<float>& coordinates = m_sample.GetCoordinates();
    if (!m_bHasSample) {
        // A node without a sample must have neither points in memory nor a stored block left over
        // from an earlier one.
        if (!coordinates.empty() || m_sample.GetStorageId() != 0) return GtxEpFail();
        return true;
    }
    if (pLeaf != nullptr) return GtxEpFail(); // a leaf and a sample
    const uint64_t n = coordinates.size() / 3;
    // Mended: the samples lie in the cloud's bounding box, which grows with the root's radius when
    // points are inserted or moved; the cube the cloud was built in stays behind.
    float box[6];
    if (!m_pCloud->GetBoundingBox(box)) return GtxEpFail();
    if (coordinates.size() % 3 != 0 || !GtxEpArePointsInBox(coordinates, box)
        || !GtxEpDoArraysFit(n, m_sample.GetNormalVectors().size(), m_sample.GetColours().size(),
                             m_sample.GetLayerNumbers(true).size(), m_sample.GetValues16().size())
        || !GtxEpIsLevelTableValid(m_levelTable, n))
        return GtxEpFail();
    return true;
}

// Compares leaf, centre, half size, radius, links and uniform layer. The extended radius, the
// sample and the node's own level table take no part, so two nodes that differ just there are
// equal.
bool GtmEpMosptNode::IsEqual(GtmEpMosptNode& other)
{
    GtmEpMospt* pLeaf = GetMospt();
    GtmEpMospt* pOther = other.GetMospt();
    if ((pLeaf == nullptr) != (pOther == nullptr)) return GtxEpFail();
    if (pLeaf != nullptr && !pLeaf->IsEqual(*pOther)) return false;
    for (int a = 0; a < 3; ++a) {
        if (!Same(m_centre[a], other.m_centre[a])) return GtxEpFail();
    }
    if (!Same(m_fHalfSize, other.m_fHalfSize) || !Same(m_fRadius, other.m_fRadius) || m_nParent != other.m_nParent
        || m_nFirstChild != other.m_nFirstChild || m_iUniformLayer != other.m_iUniformLayer)
        return GtxEpFail();
    return true;
}

// ---- leaf and access ----

GtmEpMospt* GtmEpMosptNode::GetMospt() const
{
    return m_pCloud != nullptr ? m_pCloud->GetMosptForQomInternalUse(m_iLeaf) : nullptr;
}

GtmEpMospt* GtmEpMosptNode::LeafOrFail() const
{
    return NullOrFail(GetMospt());
}

bool GtmEpMosptNode::SetMosptIndex(int32_t iLeaf)
{
    // A node that already has a leaf index refuses another, since overwriting it would lose track
    // of the leaf in the cloud's list; ReleaseMospt has to come first.
    if (m_iLeaf >= 0) return GtxEpFail();
    m_iLeaf = iLeaf;
    SetDirty();
    return true;
}

// Removes the leaf from the cloud's list and clears the index in either case, so a second call
// does nothing. It does not mark the node dirty; Split and the archive reader do that themselves.
void GtmEpMosptNode::ReleaseMospt()
{
    // a leaf index that names no leaf of the list (read from a record) has nothing to remove
    if (m_iLeaf >= 0 && m_pCloud != nullptr && m_pCloud->GetMosptForQomInternalUse(m_iLeaf) != nullptr)
        m_pCloud->RemoveMospt(m_iLeaf);
    m_iLeaf = -1;
}

void GtmEpMosptNode::GetBox(float box[6]) const
{
    if (const GtmEpMospt* pLeaf = GetMospt()) {
        std::memcpy(box, pLeaf->GetBox(), 6 * sizeof(float));
        return;
    }
    // An inner node's box is built from the radius, not the half size, because Commit can grow the
    // radius to take in points outside the original cube. Centre 2 and radius 3.46 give -1.46 to
    // 5.46 on that axis. Growth not yet committed does not show here.
    for (int a = 0; a < 3; ++a) {
        box[a] = m_centre[a] - m_fRadius;
        box[a + 3] = m_centre[a] + m_fRadius;
    }
}

void GtmEpMosptNode::GetLevelTable(uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]) const
{
    if (const GtmEpMospt* pLeaf = GetMospt())
        pLeaf->GetLevelTable(table);
    else
        std::memcpy(table, m_levelTable, sizeof(m_levelTable));
}

// Counts leaf points; an inner node answers 0 even when it holds a sample, whose points are copies
// of points further down.
uint32_t GtmEpMosptNode::GetTotalPointCount() const
{
    const GtmEpMospt* pLeaf = GetMospt();
    return pLeaf != nullptr ? pLeaf->GetTotalPointCount() : 0;
}

// Draws on the leaf's committed points or, failing that, on the sample. MakeSample relies on this
// to read leaf and inner children alike.
bool GtmEpMosptNode::CopyPoints(uint32_t n, float* pCoordinates, float* pNormals, uint8_t* pColours, uint8_t* pLayers,
                                uint16_t* pValues)
{
    if (GtmEpMospt* pLeaf = GetMospt())
        return pLeaf->GetPointData().CopyPoints(n, pCoordinates, pNormals, pColours, pLayers, pValues);
    if (m_bHasSample) return m_sample.CopyPoints(n, pCoordinates, pNormals, pColours, pLayers, pValues);
    return GtxEpFail();
}

bool GtmEpMosptNode::EncodeQuantisedPoints(std::vector<uint8_t>& out)
{
    // Cleared before the leaf test, so a node with a leaf answers true with an empty buffer.
    out.clear();
    if (GetMospt() != nullptr) return true; // the leaf is encoded on its own
    if (!m_bHasSample) return GtxEpFail();
    float box[6];
    GetBox(box);
    return m_sample.EncodeQuantisedPoints(box, out);
}

bool GtmEpMosptNode::EncodeValue16(std::vector<uint8_t>& out)
{
    out.clear();
    if (GetMospt() != nullptr) return true;
    if (!m_bHasSample) return GtxEpFail();
    return m_sample.EncodeValue16(out);
}

bool GtmEpMosptNode::UnloadAll()
{
    if (!CloudInStorage()) return GtxEpFail();
    // For a read-only cloud this succeeds and keeps the sample in memory. The leaf's blocks are
    // not touched here; they have their own UnloadAll.
    if (m_pCloud->IsReadOnly()) return true;
    return m_sample.Unload();
}

// The leaf's answer, or the fallback (after the failure hook) when the node has no leaf.
template <class Result, class... Params, class... Args>
Result GtmEpMosptNode::FromLeaf(Result (GtmEpMospt::*pfnMember)(Params...), std::type_identity_t<Result> fallback,
                                Args... args) const
{
    // The result type is deduced from the member pointer alone, as type_identity_t keeps the
    // fallback out of deduction; that is what lets callers pass a bare nullptr or -1. The
    // arguments form a separate pack and convert to the parameter types at the call.
    GtmEpMospt* p = LeafOrFail();
    return p ? (p->*pfnMember)(args...) : fallback;
}

const float* GtmEpMosptNode::GetCoordinates()
{
    return FromLeaf(&GtmEpMospt::GetCoordinates, nullptr);
}
const float* GtmEpMosptNode::GetNormalVectors()
{
    return FromLeaf(&GtmEpMospt::GetNormalVectors, nullptr);
}
const uint8_t* GtmEpMosptNode::GetColours()
{
    return FromLeaf(&GtmEpMospt::GetColours, nullptr);
}
const uint8_t* GtmEpMosptNode::GetLayerNumbers()
{
    return FromLeaf(&GtmEpMospt::GetLayerNumbers, nullptr);
}
const uint16_t* GtmEpMosptNode::GetValues16()
{
    return FromLeaf(&GtmEpMospt::GetValues16, nullptr);
}
const uint64_t* GtmEpMosptNode::GetPointIdentifiers()
{
    return FromLeaf(&GtmEpMospt::GetPointIdentifiers, nullptr);
}

bool GtmEpMosptNode::ClearPointIdentifiers()
{
    GtmEpMospt* p = LeafOrFail();
    if (p == nullptr) return false;
    p->ClearPointIdentifiers();
    return true;
}

// Without a leaf these succeed doing nothing.
bool GtmEpMosptNode::CreateKeptData(uint32_t nId, uint32_t nType)
{
    GtmEpMospt* p = GetMospt();
    return p == nullptr || p->CreateKeptData(nId, nType);
}
bool GtmEpMosptNode::CreateWorkData(uint32_t nId, int32_t iSize)
{
    GtmEpMospt* p = GetMospt();
    return p == nullptr || p->CreateWorkData(nId, iSize);
}
bool GtmEpMosptNode::ClearAllWorkData(uint32_t nId)
{
    GtmEpMospt* p = GetMospt();
    return p == nullptr || p->ClearAllWorkData(nId);
}

bool GtmEpMosptNode::RemoveKeptData(uint32_t nId)
{
    // Set before the leaf is looked up, so a node without a leaf is marked dirty as well although
    // nothing is removed.
    SetDirty();
    GtmEpMospt* p = GetMospt();
    return p == nullptr || p->RemoveKeptData(nId);
}

bool GtmEpMosptNode::RemoveWorkData(uint32_t nId)
{
    SetDirty();
    GtmEpMospt* p = GetMospt();
    return p == nullptr || p->RemoveWorkData(nId);
}

const uint8_t* GtmEpMosptNode::GetKeptDataPtr(uint32_t nId, uint32_t nIndex)
{
    return FromLeaf(&GtmEpMospt::GetKeptDataPtr, nullptr, nId, nIndex);
}
const uint8_t* GtmEpMosptNode::GetWorkDataPtr(uint32_t nId, uint32_t nIndex)
{
    return FromLeaf(&GtmEpMospt::GetWorkDataPtr, nullptr, nId, nIndex);
}
bool GtmEpMosptNode::GetKeptDataSize(uint32_t nId, int32_t* pSize)
{
    return FromLeaf(&GtmEpMospt::GetKeptDataSize, false, nId, pSize);
}
bool GtmEpMosptNode::GetWorkDataSize(uint32_t nId, int32_t* pSize)
{
    return FromLeaf(&GtmEpMospt::GetWorkDataSize, false, nId, pSize);
}
bool GtmEpMosptNode::GetKeptDataType(uint32_t nId, uint32_t* pType)
{
    return FromLeaf(&GtmEpMospt::GetKeptDataType, false, nId, pType);
}
int32_t GtmEpMosptNode::GetKeptDataTag(uint32_t nId, uint32_t nIndex)
{
    return FromLeaf(&GtmEpMospt::GetKeptDataTag, -1, nId, nIndex);
}
int32_t GtmEpMosptNode::GetWorkDataTag(uint32_t nId, uint32_t nIndex)
{
    return FromLeaf(&GtmEpMospt::GetWorkDataTag, -1, nId, nIndex);
}

// ---- edits ----

bool GtmEpMosptNode::AddPoint(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                              const uint8_t* pLayer, const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord,
                              bool* pBoxGrew)
{
    if (coordinates == nullptr || pBoxGrew == nullptr) return GtxEpFail();
    *pBoxGrew = true;
    const float dx = coordinates[0] - m_centre[0], dy = coordinates[1] - m_centre[1], dz = coordinates[2] - m_centre[2];
    const float fDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Only the extended radius moves; the radius and GetBox of an inner node keep their values
    // until Commit. With centre (2, 2, 2) and both radii 3.46, a point at (6, 2, 2) lies 4 away
    // and makes the extended radius 4.
    if (fDistance > m_fExtendedRadius) {
        // The extended radius may start slightly below the radius, within the tolerance of
        // IsValid. With 4.9995 against a radius of 5, a distance of 4.9998 gives 5, not a value
        // still below the radius.
        m_fExtendedRadius = fDistance < m_fRadius ? m_fRadius : fDistance;
        SetDirty();
    }
    GtmEpMospt* pLeaf = GetMospt();
    if (pLeaf == nullptr) return true;
    return pLeaf->AddPointGrowBox(coordinates, pNormal, pColour, pLayer, pValue, pRecord, pBoxGrew);
}

// Unlike AddPoint it leaves the radii alone, uses the leaf's plain AddPoint, which reports whether
// a split is due, and passes no additional data.
bool GtmEpMosptNode::AddPointForBuild(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                                      const uint8_t* pLayer, const uint16_t* pValue, bool* pNeedsSplit,
                                      const uint64_t* pIdentifier)
{
    SetDirty();
    GtmEpMospt* pLeaf = LeafOrFail();
    return pLeaf != nullptr
        && pLeaf->AddPoint(coordinates, pNormal, pColour, pLayer, pValue, pNeedsSplit, pIdentifier, nullptr);
}

bool GtmEpMosptNode::TakePendingPointsForBuild(GtmEpPendingPoints& points)
{
    SetDirty();
    GtmEpMospt* pLeaf = LeafOrFail();
    return pLeaf != nullptr && pLeaf->TakePendingPoints(points);
}

// Turns a leaf node into an inner one. nNodeIndex must be this node's own index, as it becomes the
// parent of the eight children. bWithPoints chooses between handing down the pending points and
// splitting a leaf that is still empty.
bool GtmEpMosptNode::Split(uint32_t nNodeIndex, uint32_t childIndexes[8], bool bWithPoints)
{
    SetDirty();
    GtmEpMospt* pLeaf = LeafOrFail();
    if (pLeaf == nullptr || childIndexes == nullptr) return false;
    uint32_t leaves[8];
    // On failure the node keeps its leaf and first child index, and childIndexes is not written.
    if (!(bWithPoints ? pLeaf->SplitPending(leaves) : pLeaf->SplitEmpty(leaves))) return false;
    for (int i = 0; i < 8; ++i)
        childIndexes[i]
            = CreateNodeForMospt(m_pCloud, nNodeIndex, static_cast<int32_t>(leaves[i]), m_nPointKey, m_nWorkKey);
    // Comes after the split because the leaf supplies the boxes, flags and points of the new ones.
    // From here on the node has no leaf and pLeaf must not be used.
    ReleaseMospt();
    // The node stores just the first index, so the eight nodes are added back to back in octant
    // order with no other node in between.
    m_nFirstChild = childIndexes[0];
    return true;
}

bool GtmEpMosptNode::MarkPointRemoved(uint32_t nIndex)
{
    GtmEpMospt* pLeaf = LeafOrFail();
    if (pLeaf == nullptr) return false;
    SetDirty();
    return pLeaf->MarkPointRemoved(nIndex);
}

bool GtmEpMosptNode::SetAdditionalRecord(uint32_t nIndex, const GtmEpAdditionalRecord* pRecord)
{
    GtmEpMospt* pLeaf = LeafOrFail();
    if (pLeaf == nullptr) return false;
    SetDirty();
    return pLeaf->SetAdditionalRecord(nIndex, pRecord);
}

bool GtmEpMosptNode::Commit(const GtmEpLevelOrder* pInOrder)
{
    SetDirty();
    // Takes over the growth gathered by AddPoint, for inner nodes too; these then have nothing
    // more to do. It must run before MakeSample, whose box comes from this radius and whose input
    // is the children's committed points.
    m_fRadius = m_fExtendedRadius;
    GtmEpMospt* pLeaf = GetMospt();
    return pLeaf == nullptr || pLeaf->CommitEdits(pInOrder);
}

// Runs the two halves in turn: MakeSample works the arrays out into made, TakeSample moves them
// into the node's sample block. A failure in the first half skips the second.
bool GtmEpMosptNode::BuildSampleFromChildren(bool bLayersOnly, GtmEpMosptNode* children[8], bool bHasNormals,
                                             bool bHasColours, bool bHasLayers, bool bHasValues)
{
    MadeSample made;
    return MakeSample(bLayersOnly, children, bHasNormals, bHasColours, bHasLayers, bHasValues, made)
        && TakeSample(bLayersOnly, bHasLayers, bHasValues, made);
}

// Gathers the upper levels of the eight children, orders them in this node's box and keeps the
// result in made without touching the sample block. Inner children need their own sample first, as
// CopyPoints reads from it. With bLayersOnly the order is worked out again but just the layer
// numbers are kept, so the children's points must be those the existing sample was built from.
bool GtmEpMosptNode::MakeSample(bool bLayersOnly, GtmEpMosptNode* children[8], bool bHasNormals, bool bHasColours,
                                bool bHasLayers, bool bHasValues, MadeSample& made)
{
    // Stays false when there is nothing to store; for a node with a leaf both halves then succeed
    // without effect.
    made.bTake = false;
    if (GetMospt() != nullptr) return true;
    if (children == nullptr) return GtxEpFail();
    if (bLayersOnly && !m_bHasSample) return GtxEpFail();
    for (int i = 0; i < 8; ++i) {
        if (children[i] == nullptr || !children[i]->HasPoints()) return GtxEpFail();
    }
    if (!bLayersOnly) {
        SetDirty();
        // The old sample is given up before the work starts, so a full build that fails later
        // leaves the node marked as having none.
        m_bHasSample = false;
        std::memset(m_levelTable, 0, sizeof(m_levelTable));
    }
    const bool bAll = !bLayersOnly;
    // The points of levels 1 to 6 of each child, gathered into arrays of this thread that the next
    // sample built here uses again (the coordinates are always gathered: they decide the order).
    thread_local struct Gathered {
        GtmEpWorkArray<float> coordinates, normals;
        GtmEpWorkArray<uint8_t> colours, layers;
        GtmEpWorkArray<uint16_t> values;
    } gathered;
    uint32_t counts[8];
    size_t nTotal = 0;
    for (int i = 0; i < 8; ++i) {
        uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
        children[i]->GetLevelTable(table);
        // Points are stored in level order, so the first table[11] points of a child are exactly
        // those of levels 1 to 6 and can be copied as one run.
        counts[i] = table[11];
        nTotal += counts[i];
    }
    float* pCoordinates = GtxEpWorkRoom(gathered.coordinates, 3 * nTotal, 3);
    // A null pointer marks an attribute that is not gathered; a layers-only run leaves out
    // normals, colours and values.
    float* pNormals = bAll && bHasNormals ? GtxEpWorkRoom(gathered.normals, 3 * nTotal, 3) : nullptr;
    uint8_t* pColours = bAll && bHasColours ? GtxEpWorkRoom(gathered.colours, 4 * nTotal, 4) : nullptr;
    uint8_t* pLayers = bHasLayers ? GtxEpWorkRoom(gathered.layers, nTotal, 1) : nullptr;
    uint16_t* pValues = bAll && bHasValues ? GtxEpWorkRoom(gathered.values, nTotal, 1) : nullptr;
    // Running offset in points, scaled by the width of each array. If the first child gives 5
    // points, the second one's coordinates start at float 15, its colours at byte 20 and its
    // layers at 5.
    size_t nGathered = 0;
    for (int i = 0; i < 8; ++i) {
        const uint32_t n = counts[i];
        if (n != 0
            && !children[i]->CopyPoints(n, pCoordinates + 3 * nGathered, pNormals ? pNormals + 3 * nGathered : nullptr,
                                        pColours ? pColours + 4 * nGathered : nullptr,
                                        pLayers ? pLayers + nGathered : nullptr,
                                        pValues ? pValues + nGathered : nullptr))
            return false;
        const GtmEpMospt* pLeaf = children[i]->GetMospt();
        const int32_t iUniform
            = pLeaf != nullptr ? pLeaf->GetUniformLayerNumber() : children[i]->GetUniformLayerNumber();
        // A uniform layer of 0 or more stands for all points of the child and replaces whatever
        // was copied, so this has to follow CopyPoints. A leaf child keeps the number in its leaf,
        // an inner child in the node.
        if (bHasLayers && iUniform >= 0) std::fill_n(pLayers + nGathered, n, static_cast<uint8_t>(iUniform));
        nGathered += n;
    }
    float box[6];
    GetBox(box);
    GtmEpLevelOrder result;
    GtxEpOrderInBox(pCoordinates, static_cast<uint32_t>(nGathered), box, m_pCloud->GetNodeFormatNumber() >= 4, result);
    // Every gathered point must end up either in the order or among the deep ones; a shortfall
    // fails the build. Deep points are not stored: of 100 gathered with 10 deep, the sample keeps
    // 90.
    if (result.order.size() + result.deep.size() != nGathered) return GtxEpFail();
    // Applies the same order to each attribute, with nPer elements per point, so that entry i of
    // every array describes the same point. The results go into made, which leaves the thread's
    // work arrays free for the next node.
    const auto inOrder = [&result](const auto* p, size_t nPer) { return GtxEpInOrder(p, result.order, nPer); };
    if (bAll) {
        std::memcpy(made.levelTable, result.levelTable, sizeof(made.levelTable));
        made.coordinates = inOrder(pCoordinates, 3);
        made.normals = inOrder(pNormals, 3);
        made.colours = inOrder(pColours, 4);
        made.values = inOrder(pValues, 1);
        made.nStored = static_cast<uint32_t>(result.order.size());
    }
    made.layers = inOrder(pLayers, 1);
    made.bTake = true;
    return true;
}

bool GtmEpMosptNode::TakeSample(bool bLayersOnly, bool bHasLayers, bool bHasValues, MadeSample& made)
{
    if (!made.bTake) return true;
    // Loaded before any array is replaced: a layers-only run changes one array and must keep the
    // stored coordinates and other attributes.
    if (!m_sample.Load()) return GtxEpFail();
    if (!bLayersOnly) {
        std::memcpy(m_levelTable, made.levelTable, sizeof(m_levelTable));
        m_sample.GetCoordinatesForEdit() = std::move(made.coordinates);
        m_sample.GetNormalVectorsForEdit() = std::move(made.normals);
        // Normals and colours are replaced in every full build, so an attribute that was not
        // gathered does not keep values from the former sample; the 16-bit values are replaced
        // only when bHasValues is set.
        m_sample.GetColoursForEdit() = std::move(made.colours);
        if (bHasValues) m_sample.GetValues16ForEdit() = std::move(made.values);
        m_sample.GetPointIdentifiersForEdit().clear();
        // Must match the coordinates just moved in: the number of points kept in the order,
        // without the deep ones.
        m_sample.SetStoredPointCount(made.nStored);
    }
    if (bHasLayers) m_sample.GetLayerNumbersForEdit(true) = std::move(made.layers);
    m_bHasSample = true;
    return true;
}

// ---- archive form ----

GtmArchive& operator<<(GtmArchive& ar, const GtmEpMosptNode& node)
{
    GtmEpMospt* pLeaf = node.GetMospt();
    ar << static_cast<uint32_t>(pLeaf != nullptr ? 1 : 0);
    if (pLeaf != nullptr) pLeaf->WriteArchiveBody(ar);
    for (float f : node.m_centre) ar << f;
    ar << node.m_fHalfSize << node.m_fRadius;
    ar << static_cast<int64_t>(node.m_nParent) << static_cast<int64_t>(node.m_nFirstChild)
       << static_cast<uint32_t>(node.m_bHasSample ? 1 : 0);
    // The sample may have to be read from storage before it can be written out, which needs a
    // non-const block although the node is passed as const.
    GtmEpMosptNodeExPointData& sample = const_cast<GtmEpMosptNodeExPointData&>(node.m_sample);
    if (!sample.Load()) GtxCallEpFailureHook();
    GtxEpWriteArchiveArray(ar, sample.GetCoordinates());
    GtxEpWriteArchiveArray(ar, sample.GetNormalVectors());
    GtxEpWriteArchiveArray(ar, sample.GetColours());
    GtxEpWriteArchiveLevels(ar, node.m_levelTable);
    return ar;
}

namespace {
// An index widened to i64 in the archive: it must fit the u32 field again.
uint32_t ReadIndex(GtmArchive& ar)
{
    int64_t i = 0;
    ar >> i;
    // GTM_EP_NO_NODE itself passes, because a root is written with it as parent; negative values
    // and anything above it are refused.
    if (i < 0 || i > static_cast<int64_t>(GTM_EP_NO_NODE)) GtxThrowArchiveException(GTM_ARCHIVE_BAD_INDEX, "");
    return static_cast<uint32_t>(i);
}
} // namespace

GtmArchive& operator>>(GtmArchive& ar, GtmEpMosptNode& node)
{
    if (node.m_pCloud == nullptr) GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    if (GtxEpReadArchiveFlag(ar)) {
        node.ReleaseMospt();
        // The empty leaf must be in the cloud's list, and its index set, before GetMospt can find
        // it and the body can be read into it.
        node.m_iLeaf
            = static_cast<int32_t>(GtmEpMospt::CreateEmptyMospt(node.m_pCloud, node.m_nPointKey, node.m_nWorkKey));
        node.GetMospt()->ReadArchiveBody(ar);
    }
    // Everything after the leaf is read into locals and checked first, so an exception from here
    // on leaves these fields and the sample as they were; a leaf already read stays with the node.
    float centre[3], fHalfSize = 0, fRadius = 0;
    for (float& f : centre) ar >> f;
    ar >> fHalfSize >> fRadius;
    const uint32_t nParent = ReadIndex(ar);
    const uint32_t nFirstChild = ReadIndex(ar);
    const bool bHasSample = GtxEpReadArchiveFlag(ar);
    GtmEpPointVector<float> coordinates, normals;
    GtmEpPointVector<uint8_t> colours;
    GtxEpReadArchiveArray(ar, coordinates);
    GtxEpReadArchiveArray(ar, normals);
    GtxEpReadArchiveArray(ar, colours);
    // untrusted counts: the sample's arrays describe the same points, only a node with a sample
    // has any, and a node with a leaf has none
    const uint64_t n = coordinates.size() / 3;
    // The two zeros stand for layer numbers and 16-bit values, which the archive form does not
    // carry for samples. A sample flag with no points is accepted.
    if (coordinates.size() % 3 != 0 || !GtxEpDoArraysFit(n, normals.size(), colours.size(), 0, 0)
        || (!bHasSample && n != 0) || (bHasSample && node.m_iLeaf >= 0))
        GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    GtxEpReadArchiveLevels(ar, table, n);

    std::memcpy(node.m_centre, centre, sizeof(centre));
    node.m_fHalfSize = fHalfSize;
    node.m_fRadius = fRadius;
    // The archive holds one radius, so both start equal and no uncommitted growth is pending after
    // a read.
    node.m_fExtendedRadius = fRadius;
    node.m_nParent = nParent;
    node.m_nFirstChild = nFirstChild;
    node.m_bHasSample = bHasSample;
    // Swapped in without copying; the former arrays go away with the locals.
    node.m_sample.GetCoordinatesForEdit().swap(coordinates);
    node.m_sample.GetNormalVectorsForEdit().swap(normals);
    node.m_sample.GetColoursForEdit().swap(colours);
    node.m_sample.SetStoredPointCount(static_cast<uint32_t>(n));
    std::memcpy(node.m_levelTable, table, sizeof(table));
    node.SetDirty();
    return ar;
}

} // namespace gtl
