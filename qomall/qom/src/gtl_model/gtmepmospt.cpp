/*
 * Holds the points of one octree leaf and carries every change to them from edit to commit. New
 * points wait in a pending block and removals are only marked in the flags; CommitEdits then drops
 * the marked points, appends the pending ones and has ReorderByLevel put them into level order.
 * Throughout, a list of pre-commit indexes travels along, so that the additional channels can
 * follow their points. A leaf with pending points and none committed can instead hand them to
 * eight child leaves with SplitPending. Failures are reported through the failure hook and a false
 * or null answer; only the archive reader refuses bad input by throwing.
 */
#include "qomall/qom/src/gtl_model/gtmepmospt.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmeprecord.h"
#include "qomall/qom/src/gtl_model/gtmpointcloud.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace gtl {

namespace {

// Neither less nor greater counts as the same, so two NaNs match where == would call them
// different. A NaN also matches any number, and 0 matches -0.
bool Same(float a, float b)
{
    return !(a < b) && !(a > b);
}

bool SameFloats(const GtmEpPointVector<float>& a, const GtmEpPointVector<float>& b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!Same(a[i], b[i])) return false;
    }
    return true;
}

// Keeps the points whose flag is clear: entries of point i move down to the next free position.
template <class T> void Compact(GtmEpPointVector<T>& v, const std::vector<uint8_t>& flags, size_t nPer)
{
    // Entries beyond one per flag are allowed: they are not looked at here and close up behind the
    // kept ones.
    if (v.size() < flags.size() * nPer) return; // empty (or checked short) arrays stay as they are
    size_t nOut = 0;
    for (size_t i = 0; i < flags.size(); ++i) {
        if ((flags[i] & GTM_EP_POINT_REMOVED) != 0) continue;
        // nOut never passes i, so an entry is only moved down onto a place already read, and the
        // two ranges cannot overlap when they differ. With flags {0, removed, 0} and nPer 3,
        // entries 6 to 8 of point 2 move to 3 to 5.
        if (nOut != i)
            std::copy_n(v.begin() + static_cast<std::ptrdiff_t>(i * nPer), nPer,
                        v.begin() + static_cast<std::ptrdiff_t>(nOut * nPer));
        ++nOut;
    }
    // Only the gap between the last kept point and the end of the flagged range is erased: entries
    // 6 to 8 in the example above.
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(nOut * nPer),
            v.begin() + static_cast<std::ptrdiff_t>(flags.size() * nPer));
}

// Empties every array of a pending block.
void ClearArrays(GtmEpMosptNodeExPointData& block)
{
    block.GetCoordinatesForEdit().clear();
    block.GetNormalVectorsForEdit().clear();
    block.GetColoursForEdit().clear();
    block.GetLayerNumbersForEdit(true).clear();
    block.GetValues16ForEdit().clear();
    block.GetPointIdentifiersForEdit().clear();
}

// Moves everything out of from, which ends empty. Counts derived from it must therefore be taken
// before the call.
template <class T> void Append(GtmEpPointVector<T>& to, GtmEpPointVector<T>& from)
{
    if (to.empty())
        to.swap(from); // the first commit of a leaf takes the pending arrays as they are
    else
        to.insert(to.end(), from.begin(), from.end());
    // Swapping with a temporary gives the memory back, where clear() would keep the capacity.
    GtmEpPointVector<T>().swap(from);
}

// The leaf's per-point arrays taken for change (the layer numbers only when the leaf has them),
// and the identifiers of the pending block, which run parallel to them.
struct EditArrays {
    // Stands in for the layer array of a leaf without layers. Being empty, it passes Fit and comes
    // out of Compact and GtxEpInOrder empty, so Each needs no special case.
    GtmEpPointVector<uint8_t> noLayers;
    GtmEpPointVector<float>& coordinates;
    GtmEpPointVector<float>& normals;
    GtmEpPointVector<uint8_t>& colours;
    GtmEpPointVector<uint8_t>& layers;
    GtmEpPointVector<uint16_t>& values;
    // Kept in the pending block but covering the committed points too: those come first, the
    // pending points' identifiers after them.
    GtmEpPointVector<uint64_t>& ids;

    EditArrays(GtmEpMosptNodePointData& data, GtmEpMosptNodeExPointData& pending, bool bLayers)
        : coordinates(data.GetCoordinatesForEdit()), normals(data.GetNormalVectorsForEdit()),
          colours(data.GetColoursForEdit()), layers(bLayers ? data.GetLayerNumbersForEdit() : noLayers),
          values(data.GetValues16ForEdit()), ids(pending.GetPointIdentifiersForEdit())
    {
    }
    // A copy's layers member would still refer to the noLayers of the object it was copied from.
    EditArrays(const EditArrays&) = delete;
    // Rounds down when the coordinates end in a partial point, which is why Fit checks the
    // remainder first.
    size_t Count() const { return coordinates.size() / 3; }
    // Whole points, and every other array empty or one entry per point.
    bool Fit() const
    {
        return coordinates.size() % 3 == 0
            && GtxEpDoArraysFit(Count(), normals.size(), colours.size(), layers.size(), values.size());
    }
    // f(array, entries per point) for each per-point array of the point block.
    template <class F> void Each(F f)
    {
        // The identifiers are left out, because they belong to the pending block; callers that
        // compact or reorder must treat ids separately to keep it parallel.
        f(coordinates, 3);
        f(normals, 3);
        f(colours, 4);
        f(layers, 1);
        f(values, 1);
    }
};

// Equal bounds pass, so the all-zero box of CreateEmptyMospt is ordered. A NaN bound fails, as
// every comparison with it is false.
bool IsOrderedBox(const float* b)
{
    return b[0] <= b[3] && b[1] <= b[4] && b[2] <= b[5];
}

// Being noreturn, it lets the code after a failed check rely on the condition without an else
// branch.
[[noreturn]] void Refuse()
{
    GtxThrowArchiveException(GTM_ARCHIVE_GENERIC, "");
}

} // namespace

// Tests against the box widened on each side by a tenth of its length on that axis: 0 to 10
// becomes -1 to 11. A flat axis gets no margin, and an empty array passes.
bool GtxEpArePointsInBox(const GtmEpPointVector<float>& coordinates, const float box[6])
{
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        const float fMargin = (box[a + 3] - box[a]) / 10;
        lo[a] = box[a] - fMargin;
        hi[a] = box[a + 3] + fMargin;
    }
    for (size_t i = 0; i + 2 < coordinates.size(); i += 3) {
        for (int a = 0; a < 3; ++a) {
            // Asked as "not inside" rather than "outside", so that a NaN coordinate fails.
            if (!(coordinates[i + a] >= lo[a] && coordinates[i + a] <= hi[a])) return false;
        }
    }
    return true;
}

// Compares squared lengths, which saves the root: 0.99 to 1.01 squared allows lengths of about
// 0.995 to 1.005. A NaN fails, and an empty array passes.
bool GtxEpAreNormalsUnit(const GtmEpPointVector<float>& normals)
{
    for (size_t i = 0; i + 2 < normals.size(); i += 3) {
        const float f = normals[i] * normals[i] + normals[i + 1] * normals[i + 1] + normals[i + 2] * normals[i + 2];
        if (!(f >= 0.99f && f <= 1.01f)) return false;
    }
    return true;
}

// Sizes are in array entries, not points: for n = 2 the normals must have 0 or 6, the colours 0 or
// 8, layers and values 0 or 2 each. For n = 0 every array must be empty.
bool GtxEpDoArraysFit(uint64_t n, size_t nNormalFloats, size_t nColourBytes, size_t nLayers, size_t nValues)
{
    return (nNormalFloats == 0 || nNormalFloats == 3 * n) && (nColourBytes == 0 || nColourBytes == 4 * n)
        && (nLayers == 0 || nLayers == n) && (nValues == 0 || nValues == n);
}

// Formats 1, 2 and 3 each add one four-byte field to the 164 bytes of format 0, so format 2 gives
// 172 and any format from 3 on gives 176. This must stay in step with the fields that RecordFields
// visits.
uint64_t GtxEpLeafRecordSize(int64_t iFormat)
{
    return 164 + 4 * static_cast<uint64_t>(std::clamp<int64_t>(iFormat, 0, 3));
}
uint64_t GtxEpNodeRecordSize(int64_t iFormat)
{
    return iFormat >= 3 ? 128 : 124;
}

// The point key goes to the leaf itself, its point arrays and its kept channels; the work key goes
// to the flags, work channels, pending block and search data. Children made by a split receive the
// same two keys.
GtmEpMospt::GtmEpMospt(GtmPointCloud* pCloud, const GtmEpPointAttributes& attributes, const float box[6],
                       uint32_t nPointKey, uint32_t nWorkKey)
    : GtmEpOutOfCoreData(nPointKey), m_pCloud(pCloud), m_pointData(pCloud, nPointKey), m_flags(nWorkKey),
      m_kept(nPointKey), m_work(nWorkKey), m_attributes(attributes), m_pending(pCloud, nWorkKey), m_search(nWorkKey),
      m_nPointKey(nPointKey), m_nWorkKey(nWorkKey)
{
    // Both boxes start equal. Afterwards AddPointGrowBox widens only the working box, and m_box
    // takes it over at the next commit.
    std::memcpy(m_box, box, sizeof(m_box));
    std::memcpy(m_workBox, box, sizeof(m_workBox));
    SetLoaded(true);
}

GtmEpMospt::~GtmEpMospt() = default;

// The cloud takes ownership of the new leaf; the caller gets only its index and looks the leaf up
// through the cloud.
uint32_t GtmEpMospt::CreateMospt(GtmPointCloud* pCloud, const GtmEpPointAttributes& attributes, const float box[6],
                                 uint32_t nPointKey, uint32_t nWorkKey)
{
    return pCloud->AddMospt(std::make_unique<GtmEpMospt>(pCloud, attributes, box, nPointKey, nWorkKey));
}

// The zero box and default attributes are placeholders, replaced when OnReadFromBuffer or
// ReadArchiveBody fills the leaf.
uint32_t GtmEpMospt::CreateEmptyMospt(GtmPointCloud* pCloud, uint32_t nPointKey, uint32_t nWorkKey)
{
    const float box[6] = {0, 0, 0, 0, 0, 0};
    return CreateMospt(pCloud, GtmEpPointAttributes{}, box, nPointKey, nWorkKey);
}

// The precondition of reading, writing and unloading the leaf. It also covers a null cloud, so
// those methods may use m_pCloud once it holds.
bool GtmEpMospt::CloudInStorage() const
{
    return m_pCloud != nullptr && m_pCloud->GetStorageMode() == 1;
}

const GtmEpPointVector<uint8_t>& GtmEpMospt::Layers()
{
    // From format 3 on the layer numbers are padded to the stored point count when read; a leaf
    // without layer numbers is not given any.
    static const GtmEpPointVector<uint8_t> s_none;
    // In older formats the array is handed out even when the attribute is off, so that IsValid can
    // still notice numbers that the flag denies. The empty array is static because a reference to
    // it is returned.
    if (!m_attributes.bLayers && m_pCloud->GetNodeFormatNumber() >= 3) return s_none;
    return m_pointData.GetLayerNumbers();
}

// ---- record ----

bool GtmEpMospt::OnReadFromStorage()
{
    return OnReadFromBuffer(nullptr);
}

// One field list serves reader and writer, so the two cannot drift apart. The order of the calls
// is the layout of the record: the level table must start at byte 76, where OnReadFromBuffer
// checks it before any field is taken, and fields of newer formats may only follow at the end.
template <class Io> void GtmEpMospt::RecordFields(Io& io, int64_t iFormat)
{
    io.F32s(m_box, 6);
    io.F32s(m_workBox, 6);
    io.Place(m_pointData);
    io.PointCount(m_pointData);
    io.U32s(m_levelTable, GTM_EP_LEVEL_TABLE_WORDS);
    io.Place(m_kept);
    io.Flag(m_attributes.bNormals);
    io.Flag(m_attributes.bColours);
    if (iFormat >= 1) io.Flag(m_attributes.bLayers);
    if (iFormat >= 2) io.Flag(m_attributes.bValues);
    if (iFormat >= 3) io.I32(m_iUniformLayer);
}

bool GtmEpMospt::OnReadFromBuffer(const std::vector<uint8_t>* pBuffer)
{
    if (!CloudInStorage()) return GtxEpFail();
    const int64_t iFormat = m_pCloud->GetNodeFormatNumber();
    // untrusted record: the level table must be ordered before the leaf takes it
    if (!GtxEpReadRecord(
            *this, GtxEpLeafRecordSize(iFormat), pBuffer,
            [](const uint8_t* p) { return GtxEpIsRecordLevelTableOrdered(p, 76); },
            [&](auto& io) { RecordFields(io, iFormat); }))
        return false;
    // A record of an older format has no such fields, so RecordFields left these members as they
    // were. They are reset here, or a leaf that held other values before the read would keep them.
    if (iFormat < 1) m_attributes.bLayers = false;
    if (iFormat < 2) m_attributes.bValues = false;
    if (iFormat < 3) m_iUniformLayer = -1;
    return true;
}

// The size and the field list both come from the same format number, so the bytes written match
// the size announced.
bool GtmEpMospt::WriteRecord(std::vector<uint8_t>* pOut)
{
    if (!CloudInStorage()) return GtxEpFail();
    const int64_t iFormat = m_pCloud->GetNodeFormatNumber();
    return GtxEpWriteRecord(*this, GtxEpLeafRecordSize(iFormat), pOut,
                            [&](GtmEpRecordWriter& w) { RecordFields(w, iFormat); });
}

bool GtmEpMospt::OnWriteToStorage()
{
    return WriteRecord(nullptr);
}

// ---- checks ----

bool GtmEpMospt::IsValid()
{
    // 1. boxes ordered; a box that is not a cube only calls the hook
    if (!IsOrderedBox(m_box) || !IsOrderedBox(m_workBox)) return GtxEpFail();
    // The tolerance is absolute: sides of 10 and 10.005 pass quietly, while 10 and 10.02 call the
    // hook and checking goes on.
    const float fX = m_box[3] - m_box[0];
    if (std::fabs(fX - (m_box[4] - m_box[1])) > 0.01f || std::fabs(fX - (m_box[5] - m_box[2])) > 0.01f)
        GtxCallEpFailureHook();
    // 2. coordinates: n points inside the widened box
    if (!m_pointData.Load() || !m_flags.Load()) return GtxEpFail();
    const GtmEpPointVector<float>& coordinates = m_pointData.GetCoordinates();
    // The flags may be absent, for example after a read from storage, and then the stored count
    // stands in for their number.
    const uint64_t n = m_flags.GetFlags().empty() ? GetTotalPointCount() : m_flags.GetFlags().size();
    if (coordinates.size() != 3 * n || !GtxEpArePointsInBox(coordinates, m_box)) return GtxEpFail();
    // 3. the other arrays
    const GtmEpPointVector<float>& normals = m_pointData.GetNormalVectors();
    // Taken through Layers() because the raw array may be padded for a leaf that has no layer
    // numbers, which would then fail the flag check below.
    const size_t nLayers = Layers().size();
    if (!GtxEpDoArraysFit(n, normals.size(), m_pointData.GetColours().size(), nLayers, m_pointData.GetValues16().size())
        || !GtxEpAreNormalsUnit(normals))
        return GtxEpFail();
    // 4. level table
    if (!GtxEpIsLevelTableValid(m_levelTable, n)) return GtxEpFail();
    // 5. additional data
    const GtmEpAdditionalData* pKept = m_kept.GetData();
    const GtmEpAdditionalData* pWork = m_work.GetData();
    if (pKept == nullptr || pWork == nullptr || !pKept->IsValid() || !pWork->IsValid()) return GtxEpFail();
    // 6. flags match the arrays
    const auto flagsMatch = [this](size_t nNormals, size_t nColours, size_t nLayerBytes, size_t nValues) {
        // Works both ways: an attribute without its array fails, and so does an array without its
        // attribute.
        return m_attributes.bNormals == (nNormals != 0) && m_attributes.bColours == (nColours != 0)
            && m_attributes.bLayers == (nLayerBytes != 0) && m_attributes.bValues == (nValues != 0);
    };
    // An empty leaf has empty arrays whatever its attributes say, so the match is asked only when
    // there are points.
    if (n > 0
        && !flagsMatch(normals.size(), m_pointData.GetColours().size(), nLayers, m_pointData.GetValues16().size()))
        return GtxEpFail();
    // 7. pending points
    if (!m_pending.Load()) return GtxEpFail();
    const GtmEpPointVector<float>& pending = m_pending.GetCoordinates();
    // Checked before the division, which would silently drop a partial point.
    if (pending.size() % 3 != 0) return GtxEpFail();
    const uint64_t nPending = pending.size() / 3;
    const GtmEpPointVector<float>& pendingNormals = m_pending.GetNormalVectors();
    const size_t nPendingLayers = m_pending.GetLayerNumbers(true).size();
    if (!GtxEpDoArraysFit(nPending, pendingNormals.size(), m_pending.GetColours().size(), nPendingLayers,
                          m_pending.GetValues16().size())
        || !GtxEpAreNormalsUnit(pendingNormals))
        return GtxEpFail();
    if (nPending > 0
        && !flagsMatch(pendingNormals.size(), m_pending.GetColours().size(), nPendingLayers,
                       m_pending.GetValues16().size()))
        return GtxEpFail();
    // 8. search data
    if (!m_search.Load()) return GtxEpFail();
    const std::vector<uint32_t>& indices = m_search.GetPointIndices();
    // Without indices there is no cell index to check; CommitEdits leaves the leaf in that state.
    if (!indices.empty()) {
        if (indices.size() != n) return GtxEpFail();
        std::vector<bool> seen(indices.size(), false);
        for (uint32_t i : indices) {
            // n entries, each below n and none seen twice, prove that the indices name every point
            // exactly once. The range test comes first because it guards the access to seen.
            if (i >= n || seen[i]) return GtxEpFail();
            seen[i] = true;
        }
        const std::vector<uint32_t>& offsets = m_search.GetCellOffsets();
        if (offsets.size() != (m_bFineGrid ? 512u : 64u) || !std::is_sorted(offsets.begin(), offsets.end())
            || static_cast<uint64_t>(offsets.back()) + 1 != n)
            return GtxEpFail();
        const std::vector<float>& values = m_search.GetValues();
        const size_t nRun = m_bFineGrid ? 3 : 7;
        if (values.size() != 3 * nRun) return GtxEpFail();
        for (size_t run = 0; run < 3; ++run) {
            for (size_t i = 1; i < nRun; ++i) {
                // The negated form makes a NaN fail; equal neighbours pass.
                if (!(values[run * nRun + i - 1] <= values[run * nRun + i])) return GtxEpFail();
            }
        }
    }
    return true;
}

// Compares the box, the committed arrays, the kept channels, the attributes and the uniform layer.
// Pending points, work channels, the working box, the level table and the search data do not
// count, and of the flags only their number does. Any difference calls the failure hook, not just
// a failed load.
bool GtmEpMospt::IsEqual(GtmEpMospt& other)
{
    for (int i = 0; i < 6; ++i) {
        if (!Same(m_box[i], other.m_box[i])) return GtxEpFail();
    }
    if (!m_pointData.Load() || !other.m_pointData.Load() || !m_flags.Load() || !other.m_flags.Load())
        return GtxEpFail();
    GtmEpMosptNodePointData& a = m_pointData;
    GtmEpMosptNodePointData& b = other.m_pointData;
    if (m_flags.GetFlags().size() != other.m_flags.GetFlags().size()
        || !SameFloats(a.GetCoordinates(), b.GetCoordinates())
        || !SameFloats(a.GetNormalVectors(), b.GetNormalVectors()) || a.GetColours() != b.GetColours()
        || Layers() != other.Layers() || a.GetValues16() != b.GetValues16())
        return GtxEpFail();
    const GtmEpAdditionalData* pKept = m_kept.GetData();
    const GtmEpAdditionalData* pOther = other.m_kept.GetData();
    if (pKept == nullptr || pOther == nullptr || !pKept->IsEqual(*pOther)) return GtxEpFail();
    const GtmEpPointAttributes& f = other.m_attributes;
    if (m_attributes.bNormals != f.bNormals || m_attributes.bColours != f.bColours || m_attributes.bLayers != f.bLayers
        || m_attributes.bValues != f.bValues || m_iUniformLayer != other.m_iUniformLayer)
        return GtxEpFail();
    return true;
}

// ---- access ----

bool GtmEpMospt::UnloadAll()
{
    if (!CloudInStorage()) return GtxEpFail();
    if (m_pCloud->IsReadOnly()) return true;
    // Each Unload stands to the left of &&, so a failure is remembered but does not keep the
    // remaining parts from being unloaded.
    bool bOk = m_pointData.Unload();
    bOk = m_kept.Unload() && bOk;
    bOk = m_work.Unload() && bOk;
    bOk = m_pending.Unload() && bOk;
    bOk = m_search.Unload() && bOk;
    return bOk;
}

void GtmEpMospt::GetLevelTable(uint32_t table[GTM_EP_LEVEL_TABLE_WORDS]) const
{
    // The size is taken from the member: the parameter is really a pointer, and its sizeof would
    // be that of a pointer.
    std::memcpy(table, m_levelTable, sizeof(m_levelTable));
}

namespace {
// Shared by the getters below: null plus a hook call when the attribute is missing, a load failed
// or the array is empty. Asking an empty leaf for its coordinates therefore counts as a failure
// too.
template <class T> const T* DataOrFail(bool bHas, const GtmEpPointVector<T>& v)
{
    if (!bHas || v.empty()) {
        GtxCallEpFailureHook();
        return nullptr;
    }
    return v.data();
}
} // namespace

const float* GtmEpMospt::GetCoordinates()
{
    return DataOrFail(m_pointData.Load(), m_pointData.GetCoordinates());
}
const float* GtmEpMospt::GetNormalVectors()
{
    return DataOrFail(m_pointData.Load() && m_attributes.bNormals, m_pointData.GetNormalVectors());
}
const uint8_t* GtmEpMospt::GetColours()
{
    return DataOrFail(m_pointData.Load() && m_attributes.bColours, m_pointData.GetColours());
}
const uint8_t* GtmEpMospt::GetLayerNumbers()
{
    return m_attributes.bLayers ? DataOrFail(true, m_pointData.GetLayerNumbers()) : DataOrFail(false, Layers());
}
const uint16_t* GtmEpMospt::GetValues16()
{
    return DataOrFail(m_pointData.Load() && m_attributes.bValues, m_pointData.GetValues16());
}
const uint64_t* GtmEpMospt::GetPointIdentifiers()
{
    // Identifiers are read from the pending block even for committed points, since that is where
    // they stay after a commit.
    return DataOrFail(m_pending.Load(), m_pending.GetPointIdentifiers());
}

// Afterwards CommitEdits treats the leaf as having no identifiers, which it accepts, and
// AddPointGrowBox stops adding placeholder ones.
void GtmEpMospt::ClearPointIdentifiers()
{
    if (m_pending.Load()) GtmEpPointVector<uint64_t>().swap(m_pending.GetPointIdentifiersForEdit());
}

// ---- additional data ----

bool GtmEpMospt::CreateKeptData(uint32_t nId, uint32_t nType)
{
    GtmEpAdditionalData* p = m_kept.GetDataForModify();
    // The channel is made for the committed points only; pending points are not in this count.
    if (p == nullptr || !p->CreateData(nId, nType, GtmEpAdditionalData::GetTypeSize(nType), GetTotalPointCount()))
        return GtxEpFail();
    SetDirty();
    return true;
}

bool GtmEpMospt::CreateWorkData(uint32_t nId, int32_t iElementSize)
{
    GtmEpAdditionalData* p = m_work.GetDataForModify();
    return p != nullptr && p->CreateData(nId, GTM_EP_UNTYPED_CHANNEL, iElementSize, GetTotalPointCount()) ? true
                                                                                                          : GtxEpFail();
}

bool GtmEpMospt::RemoveKeptData(uint32_t nId)
{
    GtmEpAdditionalData* p = m_kept.GetDataForModify();
    SetDirty();
    return p != nullptr && p->RemoveData(nId) ? true : GtxEpFail();
}

bool GtmEpMospt::RemoveWorkData(uint32_t nId)
{
    GtmEpAdditionalData* p = m_work.GetDataForModify();
    SetDirty();
    return p != nullptr && p->RemoveData(nId) ? true : GtxEpFail();
}

const uint8_t* GtmEpMospt::GetKeptDataPtr(uint32_t nId, uint32_t nIndex)
{
    const GtmEpAdditionalData* p = m_kept.GetData();
    // The additional data takes the point index first and the channel second, the reverse of this
    // method's own parameters. Both are uint32_t, so the compiler would not notice them swapped.
    return p != nullptr ? p->GetDataPtr(nIndex, nId) : nullptr;
}

const uint8_t* GtmEpMospt::GetWorkDataPtr(uint32_t nId, uint32_t nIndex)
{
    const GtmEpAdditionalData* p = m_work.GetData();
    return p != nullptr ? p->GetDataPtr(nIndex, nId) : nullptr;
}

bool GtmEpMospt::GetKeptDataSize(uint32_t nId, int32_t* pSize)
{
    const GtmEpAdditionalData* p = m_kept.GetData();
    return p != nullptr && p->GetDataSize(nId, pSize);
}

bool GtmEpMospt::GetWorkDataSize(uint32_t nId, int32_t* pSize)
{
    const GtmEpAdditionalData* p = m_work.GetData();
    return p != nullptr && p->GetDataSize(nId, pSize);
}

bool GtmEpMospt::GetKeptDataType(uint32_t nId, uint32_t* pType)
{
    const GtmEpAdditionalData* p = m_kept.GetData();
    return p != nullptr && p->GetDataType(nId, pType);
}

int32_t GtmEpMospt::GetKeptDataTag(uint32_t nId, uint32_t nIndex)
{
    const GtmEpAdditionalData* p = m_kept.GetData();
    return p != nullptr ? p->GetDataTag(nIndex, nId) : -1;
}

int32_t GtmEpMospt::GetWorkDataTag(uint32_t nId, uint32_t nIndex)
{
    const GtmEpAdditionalData* p = m_work.GetData();
    return p != nullptr ? p->GetDataTag(nIndex, nId) : -1;
}

bool GtmEpMospt::ClearAllWorkData(uint32_t nId)
{
    GtmEpAdditionalData* p = m_work.GetDataForModify();
    return p != nullptr && p->ClearAllData(nId);
}

// ---- edits ----

bool GtmEpMospt::ApplyRecord(uint32_t nIndex, const GtmEpAdditionalRecord& record)
{
    // Kept channels come first and work channels second, in both arrays; the undo below depends on
    // that order.
    GtmEpAdditionalData* pSets[2] = {m_kept.GetDataForModify(), m_work.GetDataForModify()};
    const GtmEpAdditionalRecord::Channels* pLists[2] = {&record.kept, &record.work};
    for (int s = 0; s < 2; ++s) {
        const GtmEpAdditionalRecord::Channels& list = *pLists[s];
        for (size_t c = 0; c < list.ids.size(); ++c) {
            // The tag and data lists may be shorter than the id list. A missing tag becomes -1 and
            // missing data null, and each then skips its own step, so a channel with neither is
            // passed over without failing.
            const int8_t iTag = c < list.tags.size() ? list.tags[c] : -1;
            const void* pData = c < list.data.size() ? list.data[c] : nullptr;
            bool bOk = pSets[s] != nullptr;
            if (bOk && iTag >= 0) bOk = pSets[s]->SetDataTag(nIndex, list.ids[c], iTag);
            if (bOk && pData != nullptr) bOk = pSets[s]->SetData(nIndex, list.ids[c], pData);
            if (bOk) continue;
            GtxCallEpFailureHook();
            // undo: the channels set so far for this point, work channels then kept channels
            for (int u = s; u >= 0; --u) {
                // In the list that failed, the channels up to and including the failing one are
                // cleared, and in an earlier list all of them. With two kept and three work
                // channels and a failure at work channel 1, work 1 and 0 are cleared, then kept 1
                // and 0.
                const size_t nSet = u == s ? c + 1 : pLists[u]->ids.size();
                // Testing before the decrement lets an unsigned index count down to 0 without
                // wrapping.
                for (size_t k = nSet; k-- > 0;) {
                    if (pSets[u] != nullptr) pSets[u]->ClearData(nIndex, pLists[u]->ids[k]);
                }
            }
            return false;
        }
    }
    return true;
}

// Adds one point to the pending block; the committed arrays stay untouched until CommitEdits.
// Every attribute the leaf has must be supplied, and data for one it lacks is ignored. The
// identifier is optional for each call, but a commit accepts only none at all or one for every
// point.
bool GtmEpMospt::AddPoint(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                          const uint8_t* pLayer, const uint16_t* pValue, bool* pNeedsSplit, const uint64_t* pIdentifier,
                          const GtmEpAdditionalRecord* pRecord)
{
    SetDirty();
    const GtmEpPointAttributes& a = m_attributes;
    if (coordinates == nullptr || (a.bNormals && pNormal == nullptr) || (a.bColours && pColour == nullptr)
        || (a.bLayers && pLayer == nullptr) || (a.bValues && pValue == nullptr))
        return GtxEpFail();
    if (!m_pending.Load()) return GtxEpFail();
    GtmEpPointVector<float>& pending = m_pending.GetCoordinatesForEdit();
    // The index the point has before a commit: with 4 committed and 1 pending point the new one is
    // 5. Its additional data is stored under this index, and CommitEdits lists the same number as
    // its source.
    const uint64_t nIndex = static_cast<uint64_t>(GetTotalPointCount()) + pending.size() / 3;
    if (nIndex >= 0xFFFFFFFFu) return GtxEpFail(); // point indexes are 32-bit
    // Done before anything is appended, so a refused record leaves the pending arrays parallel.
    if (pRecord != nullptr && !ApplyRecord(static_cast<uint32_t>(nIndex), *pRecord)) return false;
    // element by element: a library copy call per point of a few bytes costs more than the copy
    for (int k = 0; k < 3; ++k) pending.push_back(coordinates[k]);
    if (a.bNormals) {
        GtmEpPointVector<float>& normals = m_pending.GetNormalVectorsForEdit();
        for (int k = 0; k < 3; ++k) normals.push_back(pNormal[k]);
    }
    if (a.bColours) {
        GtmEpPointVector<uint8_t>& colours = m_pending.GetColoursForEdit();
        for (int k = 0; k < 4; ++k) colours.push_back(pColour[k]);
    }
    if (a.bLayers) m_pending.GetLayerNumbersForEdit(true).push_back(*pLayer);
    if (a.bValues) m_pending.GetValues16ForEdit().push_back(*pValue);
    if (pIdentifier != nullptr) m_pending.GetPointIdentifiersForEdit().push_back(*pIdentifier);
    // Only pending points count towards the threshold: with a threshold of 1000, the 1001st
    // pending point asks for a split.
    if (pNeedsSplit != nullptr) *pNeedsSplit = pending.size() / 3 > m_pCloud->GetSplitThreshold();
    return true;
}

// Adds a point that may lie outside the working box, first widening that box to hold it and making
// it a cube again. m_box keeps its old extent until the commit.
bool GtmEpMospt::AddPointGrowBox(const float coordinates[3], const float* pNormal, const uint8_t* pColour,
                                 const uint8_t* pLayer, const uint16_t* pValue, const GtmEpAdditionalRecord* pRecord,
                                 bool* pBoxGrew)
{
    if (coordinates == nullptr || pBoxGrew == nullptr) return GtxEpFail();
    bool bGrew = false;
    for (int a = 0; a < 3; ++a) {
        if (coordinates[a] < m_workBox[a]) {
            m_workBox[a] = coordinates[a];
            bGrew = true;
        }
        if (coordinates[a] > m_workBox[a + 3]) {
            m_workBox[a + 3] = coordinates[a];
            bGrew = true;
        }
    }
    if (bGrew) {
        float half[3];
        for (int a = 0; a < 3; ++a) half[a] = (m_workBox[a + 3] - m_workBox[a]) / 2;
        // The longest axis sets the size of the cube and stays as it is. Of equally long axes the
        // later one is chosen, which makes no difference to the size.
        const int iKeep = half[0] > half[1] && half[0] > half[2] ? 0 : (half[1] > half[2] ? 1 : 2);
        for (int a = 0; a < 3; ++a) {
            if (a == iKeep) continue;
            // The shorter axes are widened about their own centres. If a cube of 0 to 10 gets a
            // point at x = 14, x becomes 0 to 14, and y and z become -2 to 12.
            const float fCentre = (m_workBox[a] + m_workBox[a + 3]) / 2;
            m_workBox[a] = fCentre - half[iKeep];
            m_workBox[a + 3] = fCentre + half[iKeep];
        }
    }
    *pBoxGrew = bGrew;
    // Mended: while the leaf holds identifiers parallel to its points (a build kept the reader's),
    // a point added by an edit gets GTM_EP_NO_POINT_IDENTIFIER, so that the arrays stay parallel
    // and the commit takes it.
    static constexpr uint64_t nNone = GTM_EP_NO_POINT_IDENTIFIER;
    const bool bHoldsIds = m_pending.Load() && !m_pending.GetPointIdentifiers().empty();
    return AddPoint(coordinates, pNormal, pColour, pLayer, pValue, nullptr, bHoldsIds ? &nNone : nullptr, pRecord);
}

bool GtmEpMospt::SetAdditionalRecord(uint32_t nIndex, const GtmEpAdditionalRecord* pRecord)
{
    if (pRecord == nullptr) return GtxEpFail();
    SetDirty();
    return ApplyRecord(nIndex, *pRecord);
}

bool GtmEpMospt::SplitPending(uint32_t leafIndexes[8])
{
    if (leafIndexes == nullptr || !m_pointData.Load() || !m_pending.Load()) return GtxEpFail();
    // The leaf must have pending points and no committed ones, because only the pending arrays are
    // handed out below.
    if (m_pending.GetCoordinates().empty() || !m_pointData.GetCoordinates().empty()) return GtxEpFail();
    const size_t n = m_pending.GetCoordinates().size() / 3;
    const GtmEpPointAttributes& a = m_attributes;
    // the pending arrays must hold every attribute of every point before they are indexed
    const size_t nIds = m_pending.GetPointIdentifiers().size();
    if ((a.bNormals && m_pending.GetNormalVectors().size() != 3 * n)
        || (a.bColours && m_pending.GetColours().size() != 4 * n)
        || (a.bLayers && m_pending.GetLayerNumbers(true).size() != n)
        || (a.bValues && m_pending.GetValues16().size() != n) || (nIds != 0 && nIds != n))
        return GtxEpFail();
    // the points leave this leaf (the node drops it after the split): taken, not copied
    const GtmEpPointVector<float> pending = std::move(m_pending.GetCoordinatesForEdit());
    const GtmEpPointVector<float> normals = std::move(m_pending.GetNormalVectorsForEdit());
    const GtmEpPointVector<uint8_t> colours = std::move(m_pending.GetColoursForEdit());
    const GtmEpPointVector<uint8_t> layers = std::move(m_pending.GetLayerNumbersForEdit(true));
    const GtmEpPointVector<uint16_t> values = std::move(m_pending.GetValues16ForEdit());
    const GtmEpPointVector<uint64_t> ids = std::move(m_pending.GetPointIdentifiersForEdit());
    // A moved-from vector is valid but its contents are unspecified; clearing makes the block
    // certainly empty.
    ClearArrays(m_pending);
    GtmEpMospt* children[8];
    if (!CreateOctantLeaves(leafIndexes, children)) return false;
    float centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (m_box[k] + m_box[k + 3]) / 2;
    // one pass in point order: each child receives its points in the order they came
    for (size_t p = 0; p < n; ++p) {
        // The child number must select the same half that CreateOctantLeaves gives that child as
        // its box. With the centre at (5, 5, 5), the point (7, 5, 6) goes to 4 + 0 + 1 = 5: upper
        // x, lower y because equal goes down, upper z.
        GtmEpMospt* pLeaf = children[GtxEpChildOf(&pending[3 * p], centre)];
        // The first fixed null asks for no split answer, so a child that ends above the threshold
        // is not reported here; the last passes no record, so additional channels are not carried
        // into the children.
        if (!pLeaf->AddPoint(&pending[3 * p], a.bNormals ? &normals[3 * p] : nullptr,
                             a.bColours ? &colours[4 * p] : nullptr, a.bLayers ? &layers[p] : nullptr,
                             a.bValues ? &values[p] : nullptr, nullptr, ids.empty() ? nullptr : &ids[p], nullptr))
            return false;
    }
    return true;
}

// Makes the eight children in octant order and returns both their indexes and their pointers. They
// inherit the attributes, the keys and the uniform layer, but no points.
bool GtmEpMospt::CreateOctantLeaves(uint32_t leafIndexes[8], GtmEpMospt* children[8])
{
    float centre[3];
    for (int k = 0; k < 3; ++k) centre[k] = (m_box[k] + m_box[k + 3]) / 2;
    for (int i = 0; i < 8; ++i) {
        float box[6];
        for (int k = 0; k < 3; ++k) {
            // Bit 4 of the child number stands for x, 2 for y and 1 for z, as in GtxEpChildOf.
            // Neighbours share the very same centre value, so no gap opens between them.
            const bool bUpper = (i & (4 >> k)) != 0;
            box[k] = bUpper ? centre[k] : m_box[k];
            box[k + 3] = bUpper ? m_box[k + 3] : centre[k];
        }
        leafIndexes[i] = CreateMospt(m_pCloud, m_attributes, box, m_nPointKey, m_nWorkKey);
        children[i] = m_pCloud->GetMosptForQomInternalUse(leafIndexes[i]);
        if (children[i] == nullptr) return GtxEpFail();
        children[i]->m_iUniformLayer = m_iUniformLayer;
    }
    return true;
}

// The counterpart of SplitPending for a leaf with neither committed nor pending points; either of
// the two refuses the other's case.
bool GtmEpMospt::SplitEmpty(uint32_t leafIndexes[8])
{
    if (leafIndexes == nullptr || !m_pointData.Load() || !m_pending.Load()) return GtxEpFail();
    if (!m_pending.GetCoordinates().empty() || !m_pointData.GetCoordinates().empty()) return GtxEpFail();
    GtmEpMospt* children[8];
    return CreateOctantLeaves(leafIndexes, children);
}

// Fills an empty leaf with a whole block of points at once by swapping arrays, without copying a
// point. Afterwards the caller's block holds the arrays that the leaf had before.
bool GtmEpMospt::TakePendingPoints(GtmEpPendingPoints& points)
{
    SetDirty();
    if (!m_pointData.Load() || !m_pending.Load()) return GtxEpFail();
    if (!m_pending.GetCoordinates().empty() || !m_pointData.GetCoordinates().empty() || GetTotalPointCount() != 0)
        return GtxEpFail();
    const GtmEpPointAttributes& a = m_attributes;
    const size_t n = points.coordinates.size() / 3;
    // every attribute the leaf has, for every point; no more identifiers than points; and point
    // indexes that fit 32 bits, as AddPoint asks of each point
    if (points.coordinates.size() % 3 != 0 || n > 0xFFFFFFFFu || points.normals.size() != (a.bNormals ? 3 * n : 0)
        || points.colours.size() != (a.bColours ? 4 * n : 0) || points.layers.size() != (a.bLayers ? n : 0)
        || points.values.size() != (a.bValues ? n : 0) || points.ids.size() > n)
        return GtxEpFail();
    // All checks are behind us at the first swap, so a refusal leaves the caller's points intact.
    // Fewer identifiers than points pass here, but CommitEdits will refuse such a leaf unless
    // there are none.
    m_pending.GetCoordinatesForEdit().swap(points.coordinates);
    m_pending.GetNormalVectorsForEdit().swap(points.normals);
    m_pending.GetColoursForEdit().swap(points.colours);
    m_pending.GetLayerNumbersForEdit(true).swap(points.layers);
    m_pending.GetValues16ForEdit().swap(points.values);
    m_pending.GetPointIdentifiersForEdit().swap(points.ids);
    return true;
}

// Only sets a mark: the point stays in the arrays, and all indexes stay valid, until CommitEdits.
// Only committed points can be marked, since pending ones have no flag yet.
bool GtmEpMospt::MarkPointRemoved(uint32_t nIndex)
{
    SetDirty();
    if (!m_flags.Load()) return GtxEpFail();
    std::vector<uint8_t>& flags = m_flags.GetFlagsForEdit();
    // Mended: the flags are not stored with the leaf, so a leaf read back from its file set has
    // none until a commit; it is given them here, one clear flag per point.
    const uint32_t nPoints = GetTotalPointCount();
    if (flags.empty() && nIndex < nPoints) flags.assign(nPoints, 0);
    if (nIndex >= flags.size()) return GtxEpFail();
    // Setting the bit leaves other flag bits alone, and marking a point twice changes nothing.
    flags[nIndex] |= GTM_EP_POINT_REMOVED;
    return true;
}

// Applies the marked removals and the pending points in one step. A caller that has already sorted
// the pending points by level passes that order in pInOrder; this is allowed only for a leaf with
// no committed points, because ReorderByLevel then leaves the arrays as they stand.
bool GtmEpMospt::CommitEdits(const GtmEpLevelOrder* pInOrder)
{
    SetDirty();
    if (!m_pointData.Load() || !m_pending.Load() || !m_flags.Load() || !m_search.Load()) return GtxEpFail();
    EditArrays a(m_pointData, m_pending, m_attributes.bLayers);
    const size_t nOld = a.Count();
    // untrusted counts: the level table, the flags and the arrays must describe the same points
    // before they are used
    std::vector<uint8_t>& flags = m_flags.GetFlagsForEdit();
    GtmEpPointVector<float>& pending = m_pending.GetCoordinatesForEdit();
    const size_t nPending = pending.size() / 3;
    if (!a.Fit() || GetTotalPointCount() != nOld || (!flags.empty() && flags.size() != nOld) || pending.size() % 3 != 0
        || !GtxEpDoArraysFit(nPending, m_pending.GetNormalVectors().size(), m_pending.GetColours().size(),
                             m_pending.GetLayerNumbers(true).size(), m_pending.GetValues16().size())
        || (!a.ids.empty() && a.ids.size() != nOld + nPending) || (pInOrder != nullptr && nOld != 0))
        return GtxEpFail();
    // identifiers of points merged before run parallel to those points, then the pending ones
    GtmEpPointVector<uint64_t>& ids = a.ids;
    // Remembered now, as a removal changes the number of identifiers.
    const bool bIdsOfAll = !ids.empty();
    if (flags.empty()) flags.assign(nOld, 0);

    // 2. keep the points whose flag is clear
    std::vector<uint32_t> sources;
    // For each point of the new leaf, its index before the commit. With 4 old points, point 1
    // removed and 2 pending, it ends as {0, 2, 3, 4, 5}: pending points count from nOld, not from
    // the number kept, to match the indexes AddPoint used for their channels.
    sources.reserve(nOld + nPending);
    for (size_t i = 0; i < nOld; ++i) {
        if ((flags[i] & GTM_EP_POINT_REMOVED) == 0) sources.push_back(static_cast<uint32_t>(i));
    }
    const bool bRemoved = sources.size() != nOld;
    if (bRemoved) {
        a.Each([&flags](auto& v, size_t nPer) { Compact(v, flags, nPer); });
        if (bIdsOfAll) {
            // The flags cover only the old points, so the identifiers of the pending ones are set
            // aside and put back behind the compacted rest.
            GtmEpPointVector<uint64_t> tail(ids.begin() + static_cast<std::ptrdiff_t>(nOld), ids.end());
            ids.resize(nOld);
            Compact(ids, flags, 1);
            ids.insert(ids.end(), tail.begin(), tail.end());
        }
        flags.assign(sources.size(), 0);
    }
    // 3. nothing to do
    if (!bRemoved && nPending == 0) return true;
    // 4. the box takes the working box; the cell index is out of date
    std::memcpy(m_box, m_workBox, sizeof(m_box));
    // The cell index names points by position, and removal, merging and reordering all change
    // positions. Empty arrays mean that there is no index.
    std::vector<uint32_t>().swap(m_search.GetPointIndicesForEdit());
    std::vector<uint32_t>().swap(m_search.GetCellOffsetsForEdit());
    for (uint8_t& f : flags) f = static_cast<uint8_t>(f & ~GTM_EP_POINT_REMOVED);
    // 5. merge the pending points
    for (size_t p = 0; p < nPending; ++p) sources.push_back(static_cast<uint32_t>(nOld + p));
    flags.resize(flags.size() + nPending, 0);
    // pending is empty after this line; nPending was taken beforehand for that reason.
    Append(a.coordinates, pending);
    Append(a.normals, m_pending.GetNormalVectorsForEdit());
    Append(a.colours, m_pending.GetColoursForEdit());
    // 6. layer numbers
    if (m_attributes.bLayers) {
        GtmEpPointVector<uint8_t>& pendingLayers = m_pending.GetLayerNumbersForEdit(true);
        // While a uniform layer is set, the old points' numbers are written out from it before a
        // differing pending number can end it. With uniform layer 3 and pending numbers 3 and 5,
        // the old points get 3 and the 5 then sets the uniform layer to -1.
        if (m_iUniformLayer >= 0) std::fill(a.layers.begin(), a.layers.end(), static_cast<uint8_t>(m_iUniformLayer));
        for (uint8_t v : pendingLayers) {
            if (m_iUniformLayer >= 0 && v != m_iUniformLayer) m_iUniformLayer = -1;
        }
        // the pending numbers are released in every format: kept, they would be merged again
        Append(a.layers, pendingLayers);
    }
    // 7. 16-bit values
    Append(a.values, m_pending.GetValues16ForEdit());
    // The stored count follows the merged arrays: 4 old points less 1 removed plus 2 pending make
    // 5.
    m_pointData.SetStoredPointCount(static_cast<uint32_t>(a.Count()));
    // 8. level order
    return ReorderByLevel(sources, pInOrder);
}

// Works out the level order, then moves channels, arrays and identifiers by it. sourceIndexes has
// one entry per current point, giving the index under which the channels still hold that point's
// data.
bool GtmEpMospt::ReorderByLevel(const std::vector<uint32_t>& sourceIndexes, const GtmEpLevelOrder* pInOrder)
{
    SetDirty();
    if (!m_pointData.Load() || !m_pending.Load()) return GtxEpFail();
    EditArrays a(m_pointData, m_pending, m_attributes.bLayers);
    const size_t n = a.Count();
    if (!a.Fit() || sourceIndexes.size() != n || (!a.ids.empty() && a.ids.size() != n)) return GtxEpFail();
    if (n == 0) {
        // A table of zeros is ordered and ends in 0, so it passes the level check of IsValid for
        // an empty leaf.
        std::memset(m_levelTable, 0, sizeof(m_levelTable));
        return true;
    }
    GtmEpLevelOrder ordered;
    // Orders within m_box, which CommitEdits has already replaced by the working box. Without the
    // deeper flag all points land in order and none in deep, so its size must equal n.
    if (pInOrder == nullptr) GtxEpOrderInBox(a.coordinates.data(), static_cast<uint32_t>(n), m_box, false, ordered);
    const GtmEpLevelOrder& result = pInOrder != nullptr ? *pInOrder : ordered;
    if (result.order.size() != n) return GtxEpFail();
    std::vector<int32_t> moves(n);
    // Chains two steps: new position to merged position, then to pre-commit index. With sources
    // {0, 2, 3, 4, 5} and an order starting 3, 0, the moves start 4, 0.
    for (size_t i = 0; i < n; ++i) moves[i] = static_cast<int32_t>(sourceIndexes[result.order[i]]);
    GtmEpAdditionalData* pKept = m_kept.GetDataForModify();
    GtmEpAdditionalData* pWork = m_work.GetDataForModify();
    // The channels go first because they can fail; the point arrays and the level table are still
    // unchanged if one does.
    if (pKept == nullptr || pWork == nullptr || !pKept->Rearrange(moves) || !pWork->Rearrange(moves))
        return GtxEpFail();
    // A supplied order means the arrays already lie in it; permuting them again would scramble
    // them. Only the channels and the level table need work then.
    if (pInOrder == nullptr) {
        a.Each([&result](auto& v, size_t nPer) { v = GtxEpInOrder(v, result.order, nPer); });
        a.ids = GtxEpInOrder(a.ids, result.order, 1);
    }
    std::memcpy(m_levelTable, result.levelTable, sizeof(m_levelTable));
    return true;
}

// ---- archive body ----

void GtmEpMospt::WriteArchiveBody(GtmArchive& ar)
{
    // A failed load only calls the hook: the method has no result, and writing goes on so that the
    // archive keeps its sequence of fields.
    if (!m_pointData.Load() || !m_flags.Load()) GtxCallEpFailureHook();
    for (float f : m_box) ar << f;
    // Only the number of flags is stored, not their contents; the reader makes them all clear.
    ar << static_cast<int64_t>(m_flags.GetFlags().size());
    GtxEpWriteArchiveArray(ar, m_pointData.GetCoordinates());
    GtxEpWriteArchiveArray(ar, m_pointData.GetNormalVectors());
    GtxEpWriteArchiveArray(ar, m_pointData.GetColours());
    GtxEpWriteArchiveLevels(ar, m_levelTable);
    const GtmEpAdditionalData* pKept = m_kept.GetData();
    if (pKept != nullptr)
        ar << *pKept;
    else
        ar << GtmEpAdditionalData();
    // Just two attributes are recorded. Layer numbers, 16-bit values, identifiers, pending points
    // and work channels are not part of the archive body.
    ar << static_cast<uint32_t>(m_attributes.bNormals ? 1 : 0) << static_cast<uint32_t>(m_attributes.bColours ? 1 : 0);
}

// Reads in exactly the order of WriteArchiveBody. The arrays go into locals and reach the leaf
// only after the last read, so a refusal before then leaves its points as they were; the
// additional data is the exception, being cleared and read in place.
void GtmEpMospt::ReadArchiveBody(GtmArchive& ar)
{
    float box[6];
    for (float& f : box) ar >> f;
    int64_t iFlags = 0;
    ar >> iFlags;
    GtmEpPointVector<float> coordinates, normals;
    GtmEpPointVector<uint8_t> colours;
    GtxEpReadArchiveArray(ar, coordinates);
    GtxEpReadArchiveArray(ar, normals);
    GtxEpReadArchiveArray(ar, colours);
    // untrusted counts: the arrays must describe the same points, the flags one per point
    const uint64_t n = coordinates.size() / 3;
    // Layers and values are passed as 0 because the archive has none. A count of no flags is
    // accepted, and a negative one turns into a huge unsigned number that cannot equal n.
    if (coordinates.size() % 3 != 0 || !GtxEpDoArraysFit(n, normals.size(), colours.size(), 0, 0)
        || (iFlags != 0 && static_cast<uint64_t>(iFlags) != n))
        Refuse();
    uint32_t table[GTM_EP_LEVEL_TABLE_WORDS];
    GtxEpReadArchiveLevels(ar, table, n);
    GtmEpAdditionalData* pKept = m_kept.GetDataForModify();
    GtmEpAdditionalData* pWork = m_work.GetDataForModify();
    if (pKept == nullptr || pWork == nullptr) Refuse();
    // Cleared before the read, so that no channel of the leaf's former points remains in either
    // set.
    pKept->Clear();
    pWork->Clear();
    ar >> *pKept;
    const bool bNormals = GtxEpReadArchiveFlag(ar);
    const bool bColours = GtxEpReadArchiveFlag(ar);

    std::memcpy(m_box, box, sizeof(m_box));
    // The working box must match as well, or the next commit would copy an outdated one over
    // m_box.
    std::memcpy(m_workBox, box, sizeof(m_workBox));
    m_flags.GetFlagsForEdit().assign(static_cast<size_t>(iFlags), 0);
    m_pointData.GetCoordinatesForEdit().swap(coordinates);
    m_pointData.GetNormalVectorsForEdit().swap(normals);
    m_pointData.GetColoursForEdit().swap(colours);
    m_pointData.SetStoredPointCount(static_cast<uint32_t>(n));
    std::memcpy(m_levelTable, table, sizeof(m_levelTable));
    // Follows what the archive holds: the layer and value attributes are switched off, whatever
    // the leaf had before.
    m_attributes = GtmEpPointAttributes{bNormals, bColours, false, false};
    m_iUniformLayer = -1;
    ClearArrays(m_pending);
    // The search data described the former points, so it is emptied along with the pending block.
    m_search.GetPointIndicesForEdit().clear();
    m_search.GetCellOffsetsForEdit().clear();
    m_search.GetValuesForEdit().clear();
}

} // namespace gtl
