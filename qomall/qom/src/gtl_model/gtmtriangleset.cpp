/*
 * Presents a triangle mesh as a polygon set and, while it is attached to a volume, keeps a list of
 * section elements parallel to the mesh's section slots. Queries on triangles, vertices and named
 * data channels are answered from the mesh; those on normal vectors, parameters and polygon groups
 * report to the failure hook and return a fixed value. OnAttachToVolume records the volume and
 * OnCreate then makes one element per slot, OnSectionsAdded appends two more, and
 * ValidateEpSection binds the existing ones again. Detaching and destruction both unbind the
 * elements, so that none goes on naming a set that is gone.
 */
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmepfailurehook.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/bfmatrix.h"
#include "qomall/qom/src/nurbs/gtxtransform.h"

#include <cmath>
#include <memory>

namespace gtl {

namespace {

// Tells a section's element that its section changed: the multi-section records the element's
// object as the section's owner element.
void st_NotifySectionElementChanged(void* pOwnerElement)
{
    // The void pointer must have been made from a GtmObject pointer, since the cast back adjusts
    // nothing. An object of another type gives null and is passed over.
    auto* pElement = GtxDynamicCast<GtmTriangleSetSection>(static_cast<GtmObject*>(pOwnerElement));
    if (pElement != nullptr) pElement->NotifyChanged();
}

// Writes the first limit indexes of an iteration; the result is the total.
uint64_t ListIterated(const GtmEpMultiTriangle& mesh, uint32_t nKind, int64_t nTotal, uint64_t nAllocatedIndex,
                      int64_t* ai)
{
    // The limit is compared as signed 64-bit numbers; no more than the caller's room is written.
    const int64_t nLimit = std::min<int64_t>(static_cast<int64_t>(nAllocatedIndex), nTotal);
    // With 10 items and room for 4 the limit is 4: four indexes are written and 10 is returned, so
    // the caller sees that its array was too small.
    int64_t n = 0;
    for (int64_t g = mesh.BeginIndex(nKind); n < nLimit && static_cast<uint64_t>(n) < nAllocatedIndex;
         g = mesh.Advance(nKind, g)) {
        // The end marker before the limit means that the iteration holds fewer indexes than the
        // count promised. The rest of the array stays unwritten, while the total is returned all
        // the same. A full listing never gets here, because the limit is tested first.
        if (g == mesh.GetEndMarker()) {
            GtxCallEpFailureHook();
            break;
        }
        ai[n++] = g;
    }
    return static_cast<uint64_t>(nTotal);
}

// Both output pointers may be null. The id is written before the range of the type is tested, so a
// type outside 1 to 8 gives false with pDataId already filled in; the outputs count only when the
// result is true.
bool FindChannel(const GtmEpMultiTriangle& mesh, uint32_t nKind, const char* acName, uint32_t* pDataId,
                 uint32_t* pElementSize)
{
    uint32_t nId = 0;
    if (!mesh.FindAdditionalData(nKind, acName, &nId)) return false;
    uint32_t nType = 0;
    if (!mesh.GetAdditionalDataType(nKind, nId, &nType)) return false;
    if (pDataId != nullptr) *pDataId = nId;
    if (nType == 0 || nType > 8) return false;
    if (pElementSize != nullptr) *pElementSize = static_cast<uint32_t>(GtmEpAdditionalData::GetTypeSize(nType));
    return true;
}

} // namespace

GtmTriangleSet::GtmTriangleSet()
{
    // The mesh side holds the element as a plain void pointer; this callback is how news of a
    // changed section reaches it.
    GtmEpSectionChanged = &st_NotifySectionElementChanged;
}

GtmTriangleSet::~GtmTriangleSet()
{
    // Elements are counted objects and can outlive this set when somebody else holds them, so they
    // are unbound while the mesh is still whole.
    GTU_NOTHROW_BEGIN("GtmTriangleSet::~GtmTriangleSet")
        ReleaseSectionElements(false);
    GTU_NOTHROW_END
}

// The result is the number of triangles whatever the room, so a first call with 0 and null gives
// the size to allocate for a second. Kind 2 selects triangles in the mesh's iterations and
// channels, kind 0 vertices.
uint64_t GtmTriangleSet::GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmTriangleSet::GetAllPolygonIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiPolygon != nullptr, "nAllocatedIndex == 0 || aiPolygon != NULL");
        return ListIterated(*this, 2, GetTriangleCount(GetRootRange()), nAllocatedIndex, aiPolygon);
    GTU_TRY_END
}

uint64_t GtmTriangleSet::GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex)
{
    GTU_TRY_BEGIN("GtmTriangleSet::GetAllVertexIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiVertex != nullptr, "nAllocatedIndex == 0 || aiVertex != NULL");
        return ListIterated(*this, 0, GetVertexCount(GetRootRange()), nAllocatedIndex, aiVertex);
    GTU_TRY_END
}

// A triangle has a single loop, index 0; the polygon index is not looked at.
uint64_t GtmTriangleSet::GetAllLoopIndexInPolygon(int64_t, uint64_t nAllocatedIndex, int64_t* aiLoop)
{
    GTU_TRY_BEGIN("GtmTriangleSet::GetAllLoopIndexInPolygon")
        if (nAllocatedIndex >= 1 && aiLoop != nullptr) aiLoop[0] = 0;
        return 1;
    GTU_TRY_END
}

uint64_t GtmTriangleSet::GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t, uint64_t nAllocatedIndex,
                                                  int64_t* aiTVertex)
{
    // The corners are given as vertex indexes, so a corner has no number of its own. The result is
    // 3 even when less is written: with room for 2, only the first two corners are stored.
    GTU_TRY_BEGIN("GtmTriangleSet::GetAllTVertexIndexInLoop")
        int64_t corners[3];
        if (!GetTriangleVertexIndex(iPolygon, corners, true)) {
            GtxCallEpFailureHook();
            return 0;
        }
        for (uint64_t k = 0; k < 3 && k < nAllocatedIndex && aiTVertex != nullptr; ++k) aiTVertex[k] = corners[k];
        return 3;
    GTU_TRY_END
}

// The 0 returned here and by the next two methods looks like an index but names nothing; the hook
// call is the only sign that the query has no answer.
int64_t GtmTriangleSet::GetTVertexNormalVectorIndex(int64_t, int64_t, int64_t)
{
    GtxCallEpFailureHook();
    return 0;
}
int64_t GtmTriangleSet::GetTVertexUvParameterIndex(int64_t, int64_t, int64_t)
{
    GtxCallEpFailureHook();
    return 0;
}
int64_t GtmTriangleSet::GetVertexNormalVectorIndex(int64_t)
{
    GtxCallEpFailureHook();
    return 0;
}
// A count of 0 makes a caller's loop over the result do nothing; the array is left untouched.
uint64_t GtmTriangleSet::GetAllVectorIndex(uint64_t, int64_t*)
{
    GtxCallEpFailureHook();
    return 0;
}
uint64_t GtmTriangleSet::GetAllParameterIndex(uint64_t, int64_t*)
{
    GtxCallEpFailureHook();
    return 0;
}
uint64_t GtmTriangleSet::GetAllPolygonIndexInPolygonGroup(int64_t, uint64_t, int64_t*)
{
    GtxCallEpFailureHook();
    return 0;
}

bool GtmTriangleSet::FindPolygonAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize)
{
    return FindChannel(*this, 2, acName, pDataId, pElementSize);
}

bool GtmTriangleSet::FindVertexAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize)
{
    return FindChannel(*this, 0, acName, pDataId, pElementSize);
}

// No size is passed, so pData needs room for a whole element; FindPolygonAdditionalData gives that
// size along with the id.
bool GtmTriangleSet::GetPolygonAdditionalData(int64_t iPolygon, uint32_t nDataId, void* pData)
{
    return CopyAdditionalData(2, iPolygon, nDataId, pData);
}

bool GtmTriangleSet::GetVertexAdditionalData(int64_t iVertex, uint32_t nDataId, void* pData)
{
    return CopyAdditionalData(0, iVertex, nDataId, pData);
}

// The coordinates pass through float even when the mesh holds doubles, which leaves about seven
// significant digits. A refused index gives the origin, which cannot be told from a vertex lying
// there.
std::array<double, 3> GtmTriangleSet::GetVertexCoord(int64_t iVertex)
{
    GTU_TRY_BEGIN("GtmTriangleSet::GetVertexCoord")
        float xyz[3];
        if (!GetVertexCoordAsFloat(iVertex, xyz)) return {0, 0, 0};
        return {xyz[0], xyz[1], xyz[2]};
    GTU_TRY_END
}

// The stand-by value has length 1, so a caller that normalises it does not divide by zero.
std::array<double, 3> GtmTriangleSet::GetVector(int64_t)
{
    GtxCallEpFailureHook();
    return {0, 0, 1};
}
std::array<double, 2> GtmTriangleSet::GetParameter(int64_t)
{
    GtxCallEpFailureHook();
    return {0, 0};
}

// Moves the live vertices in place, in every slot that holds a section. The coordinates must all
// be moved before the sections are refreshed and the boxes marked, as both depend on the new
// positions.
void GtmTriangleSet::Transform(double dTolerance, const double adMatrix[16])
{
    GTU_TRY_BEGIN("GtmTriangleSet::Transform")
        GTU_REQUIRE(adMatrix != nullptr, "adMatrix != NULL");
        for (size_t i = 0; i < m_sections.size(); ++i) NotifySectionChanged(static_cast<int64_t>(i), false);
        for (GtmEpSection* p : m_sections) {
            if (p == nullptr) continue;
            for (size_t v = 0; v < p->m_vertices.size(); ++v) {
                if (!p->IsVertexLive(v)) continue;
                // Vertex v takes the entries 3v to 3v+2, so vertex 2 needs an array of at least 9.
                if (m_bFloatCoordinates && p->m_floatCoords.size() >= 3 * v + 3) {
                    const double in[3]
                        = {p->m_floatCoords[3 * v], p->m_floatCoords[3 * v + 1], p->m_floatCoords[3 * v + 2]};
                    double out[3];
                    GtxTransformCoord(dTolerance, adMatrix, in, out);
                    for (size_t a = 0; a < 3; ++a) p->m_floatCoords[3 * v + a] = static_cast<float>(out[a]);
                }
                // A mesh with both flags has both arrays moved, each from its own values, so the
                // doubles lose nothing to the floats. With neither flag set, the doubles are the
                // ones moved.
                if ((m_bDoubleCoordinates || !m_bFloatCoordinates) && p->m_doubleCoords.size() >= 3 * v + 3) {
                    double out[3];
                    GtxTransformCoord(dTolerance, adMatrix, &p->m_doubleCoords[3 * v], out);
                    for (size_t a = 0; a < 3; ++a) p->m_doubleCoords[3 * v + a] = out[a];
                }
            }
        }
        // The test compares before it decrements, so three slots are visited as 2, 1, 0 and the
        // unsigned index does not wrap in the body. A failed refresh is reported and the loop goes
        // on.
        for (size_t i = m_sections.size(); i-- > 0;) {
            GtmEpSection* p = m_sections[i];
            if (p == nullptr) continue;
            if (!p->Refresh(static_cast<int64_t>(i))) GtxCallEpFailureHook();
            // Only slots below m_nRootCount have their box marked; it is left to be computed
            // later, and the box nodes above it are invalidated with it.
            if (i < m_nRootCount) {
                p->m_bBoxOutOfDate = true;
                if (!InvalidateBoxNodesAbove(static_cast<int64_t>(i))) GtxCallEpFailureHook();
            }
        }
        // A motion that keeps lengths and angles leaves the geometry as it was; anything else changes it.
        double images[3][4];
        // Sends the three unit axes through the matrix. Their fourth component is 0, so a
        // translation drops out and a pure shift counts as rigid.
        for (size_t a = 0; a < 3; ++a) {
            const double unit[4] = {a == 0 ? 1.0 : 0.0, a == 1 ? 1.0 : 0.0, a == 2 ? 1.0 : 0.0, 0.0};
            bfMtxMul(4, 4, 1, adMatrix, unit, images[a]);
        }
        bool bRigid = true;
        // Each image must have length 1 and stand at right angles to the next, within 0.0001. A
        // scale of 1.001 along x is off by 0.001 and counts as a change; a mirror image passes, as
        // handedness is not tested.
        for (size_t a = 0; a < 3; ++a) {
            const double* u = images[a];
            bRigid = bRigid && std::fabs(std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]) - 1.0) <= 0.0001;
            const double* w = images[(a + 1) % 3];
            bRigid = bRigid && std::fabs(u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) <= 0.0001;
        }
        if (!bRigid) OnGeometryChanged();
    GTU_TRY_END
}

// The caller owns the clone. Until release() the unique_ptr holds it, so a failed copy or an
// exception deletes the half-made set.
GtmPolygonSet* GtmTriangleSet::CreateClone()
{
    GTU_TRY_BEGIN("GtmTriangleSet::CreateClone")
        auto pClone = std::make_unique<GtmTriangleSet>();
        if (!pClone->CopyFrom(*this)) {
            GtxCallEpFailureHook();
            pClone.reset();
            GtxCallEpFailureHook();
            return nullptr;
        }
        pClone->PointSectionsHere();
        return pClone.release();
    GTU_TRY_END
}

bool GtmTriangleSet::OnAttachToVolume(GtmSmartPtr<GtmPolygonVolume> pzVolume)
{
    GTU_TRY_BEGIN("GtmTriangleSet::OnAttachToVolume")
        if (pzVolume.IsNull()) return GtxEpFail();
        // A plain pointer that counts no reference, so the set must be detached before the volume
        // goes. It is set before the call because OnCreate tests this member and not its argument.
        m_pVolume = pzVolume.Get();
        return OnCreate(m_pVolume);
    GTU_TRY_END
}

// The list is moved out before the first element is unbound, so the set already shows no elements
// while they let go. Elements held elsewhere live on without this set.
void GtmTriangleSet::ReleaseSectionElements(bool bReturnSections)
{
    // Each element takes its section out of its slot first, so that no slot keeps a section that
    // goes with its element; the element forgets this set, which may go next.
    const std::vector<GtmSmartPtr<GtmTriangleSetSection>> zElements = std::move(m_zSectionElements);
    m_zSectionElements.clear();
    for (const GtmSmartPtr<GtmTriangleSetSection>& pzElement : zElements) {
        if (pzElement.IsNull()) continue;
        // With bReturnSections the element first tries to give its section back to the slot; it is
        // unbound only when that is refused. Without the flag it is unbound at once.
        if (!bReturnSections || !pzElement->ReturnSectionForQomInternalUse(this)) pzElement->UnCombineSection(this);
        // An element that meanwhile names another set keeps that one.
        if (pzElement->GetTriangleSet() == this) pzElement->SetTriangleSet(nullptr);
    }
}

bool GtmTriangleSet::OnDetachFromVolume()
{
    // Detaching a set that has no volume is reported, but the rest still runs and the result is
    // true.
    GTU_TRY_BEGIN("GtmTriangleSet::OnDetachFromVolume")
        if (m_pVolume == nullptr) GtxCallEpFailureHook();
        ReleaseSectionElements(false);
        m_pVolume = nullptr;
        return true;
    GTU_TRY_END
}

// m_pVolume must be set, since the element is made in the volume's object family; both callers
// test it. A false result means that the element was dropped when bOnlyBound is set, and otherwise
// that it is in the list without a section.
bool GtmTriangleSet::AppendSectionElement(int64_t iIndex, bool bOnlyBound)
{
    const GtmSmartPtr<GtmTriangleSetSection> pzElement
        = GtxCreateObject<GtmTriangleSetSection>(m_pVolume->GetObjectFamily());
    pzElement->SetOutOfCoreKey(GetOutOfCoreManagerKey());
    pzElement->SetTriangleSet(this);
    const bool bBound = pzElement->CombineSection(iIndex, this, false, true);
    if (!bBound && bOnlyBound) {
        pzElement->SetTriangleSet(nullptr); // dropped: it holds no section and names no set
        return false;
    }
    m_zSectionElements.push_back(pzElement);
    return bBound;
}

// Can be called again at will: it does nothing when there are as many elements as slots. Without a
// volume, or while m_bFixed is not set, it makes no elements and still returns true, so a later
// call can do the work.
bool GtmTriangleSet::OnCreate(GtmPolygonVolume*)
{
    GTU_TRY_BEGIN("GtmTriangleSet::OnCreate")
        if (m_pVolume == nullptr || !m_bFixed || m_zSectionElements.size() == GetSlotCount()) return true;
        // Mended: elements still bound are unbound before they are released, so that no slot keeps
        // a section that its element deletes; their sections go back to their slots for the new
        // elements to take over.
        ReleaseSectionElements(true);
        // Reserved only after the release, which moved the old storage away with the old elements.
        m_zSectionElements.reserve(GetSlotCount());
        for (size_t i = 0; i < GetSlotCount(); ++i) {
            // one element per slot, bound or not: the list stays parallel to the slots
            if (!AppendSectionElement(static_cast<int64_t>(i), false)) GtxCallEpFailureHook(); // the loop goes on
        }
        return true;
    GTU_TRY_END
}

bool GtmTriangleSet::OnSectionsAdded(int64_t iFirst, int64_t iSecond)
{
    GTU_TRY_BEGIN("GtmTriangleSet::OnSectionsAppended")
        if (m_pVolume == nullptr || m_zSectionElements.empty()) return true;
        // The two new slots must be the last two, in order. With 5 elements the mesh must now have
        // 7 slots, iFirst must be 5 and iSecond 6; otherwise an element's place in the list would
        // not match its slot.
        const auto n = static_cast<int64_t>(GetSlotCount());
        if (static_cast<int64_t>(m_zSectionElements.size()) + 2 != n || iFirst + 2 != n || iSecond + 1 != n)
            return GtxEpFail();
        // Mended: an element whose binding was refused is not appended.
        for (int64_t iIndex : {iFirst, iSecond}) {
            // If the second binding is refused, the first element stays, giving 6 elements for 7
            // slots; OnCreate sees the difference and builds the list anew.
            if (!AppendSectionElement(iIndex, true)) return GtxEpFail();
        }
        return true;
    GTU_TRY_END
}

// Binds the existing elements to their slots again and makes none. A failure does not end the
// loop, so the remaining slots are still bound, and the result is true only when all succeeded.
bool GtmTriangleSet::ValidateEpSection(bool bUseOwnSections)
{
    GTU_TRY_BEGIN("GtmTriangleSet::ValidateEpSection")
        if (m_pVolume == nullptr || !m_bFixed || m_zSectionElements.size() != GetSlotCount()) return GtxEpFail();
        bool bAll = true;
        for (size_t i = 0; i < m_zSectionElements.size(); ++i) {
            const GtmSmartPtr<GtmTriangleSetSection>& pzElement = m_zSectionElements[i];
            if (pzElement.IsNull()) {
                bAll = GtxEpFail();
                continue;
            }
            pzElement->SetOutOfCoreKey(GetOutOfCoreManagerKey());
            pzElement->SetTriangleSet(this);
            if (!pzElement->CombineSection(static_cast<int64_t>(i), this, bUseOwnSections, true))
                bAll = GtxEpFail(); // the loop goes on
            // Runs for a slot whose binding failed as well, but not for one whose element is null.
            if (GtmEpSection* p = GetSection(static_cast<int64_t>(i))) p->ClearWorkData();
        }
        return bAll;
    GTU_TRY_END
}

// Gives two new sections the same data columns as the mesh's name tables, for each of the three
// kinds. The first failure ends it, and columns made until then stay.
bool GtmTriangleSet::OnPrepareNewSections(int64_t iFirst, int64_t iSecond)
{
    GtmEpSection* pSections[2] = {GetSection(iFirst), GetSection(iSecond)};
    if (pSections[0] == nullptr || pSections[1] == nullptr) return GtxEpFail();
    for (GtmEpSection* p : pSections)
        for (uint32_t k = 0; k < 3; ++k) {
            for (size_t j = 0; j < m_additionalNames[k].size(); ++j) {
                const auto nId = static_cast<uint32_t>(j);
                // A position in the table is the id itself, so a negative entry still takes up its
                // place and the ids after it do not shift. The new sections must not hold a column
                // under such an id.
                if (m_additionalNames[k][j].iId < 0) {
                    if (!p->RemoveAdditionalData(k, nId)) return GtxEpFail();
                    continue;
                }
                uint32_t nType = 0;
                // A live entry must carry its own position: entry 2 has iId 2, and anything else
                // is refused.
                if (m_additionalNames[k][j].iId != static_cast<int32_t>(j) || !GetAdditionalDataType(k, nId, &nType)
                    || !p->CreateAdditionalData(k, nId, nType))
                    return GtxEpFail();
            }
            for (size_t j = 0; j < m_workNames[k].size(); ++j) {
                const auto nId = static_cast<uint32_t>(j);
                if (m_workNames[k][j].iId < 0) {
                    if (!p->RemoveWorkData(k, nId)) return GtxEpFail();
                    continue;
                }
                int32_t iSize = 0;
                // Work columns are made from a size, where the additional ones above are made from
                // a type.
                if (!GetWorkDataSize(k, nId, &iSize) || !p->CreateWorkData(k, nId, iSize)) return GtxEpFail();
            }
        }
    return true;
}

void GtmTriangleSet::ReadFrom(GtmArchive& ar, bool bWithSections)
{
    ReadMesh(ar, bWithSections);
}

void GtmTriangleSet::WriteTo(GtmArchive& ar, bool bWithSections)
{
    WriteMesh(ar, bWithSections);
}

// Both stream operators pass true for bWithSections, so they read and write with the same setting;
// for the other form call ReadFrom and WriteTo directly.
GtmArchive& operator>>(GtmArchive& ar, GtmTriangleSet& set)
{
    set.ReadFrom(ar, true);
    return ar;
}

GtmArchive& operator<<(GtmArchive& ar, GtmTriangleSet& set)
{
    set.WriteTo(ar, true);
    return ar;
}

} // namespace gtl
