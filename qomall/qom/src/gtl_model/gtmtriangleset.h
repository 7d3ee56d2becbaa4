// The sectioned triangle mesh seen as a polygon set: every triangle in use is a polygon of one
// loop of three t-vertices, t-vertices are vertices, and every index is the mesh's global index
// (section x 32768 + local). Its archive form (with the section records) is the body of a mesh
// file. The set keeps the address of the polygon volume it belongs to (no reference held) and,
// while it belongs to one, one section element per section (GtmTriangleSetSection, in section
// order): its list holds the only lasting counted references to them.
// Public operations that can fail follow the kernel's failure convention ("GtmTriangleSet::...");
// the mesh code below reports through GtmEpFailureHook and its results.
#pragma once

#include "qomall/qom/src/gtl_model/gtmepmultitriangle.h"
#include "qomall/qom/src/gtl_model/gtmpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"

#include <vector>

namespace gtl {

class GtmArchive;
class GtmTriangleSetSection;

class GtmTriangleSet : public GtmPolygonSet, public GtmEpMultiTriangle {
public:
    // Two empty root sections; installs the section-changed hook.
    GtmTriangleSet();
    ~GtmTriangleSet() override;

    uint32_t GetRequiredIndexSize() override { return GetIndexBits() + 15; }
    uint32_t GetPolygonSetMode() override { return GTM_POLYGON_SET_MODE_TRIANGLE; }
    uint32_t GetNormalVectorMode() override { return GTM_NORM_VEC_MODE_NONE; }
    uint32_t GetUvParameterMode() override { return GTM_UV_PARAM_MODE_NONE; }
    uint64_t GetAllPolygonIndex(uint64_t nAllocatedIndex, int64_t* aiPolygon) override;
    uint64_t GetAllLoopIndexInPolygon(int64_t iPolygon, uint64_t nAllocatedIndex, int64_t* aiLoop) override;
    uint64_t GetAllTVertexIndexInLoop(int64_t iPolygon, int64_t iLoop, uint64_t nAllocatedIndex,
                                      int64_t* aiTVertex) override;
    int64_t GetTVertexVertexIndex(int64_t, int64_t, int64_t iTVertex) override { return iTVertex; }
    int64_t GetTVertexNormalVectorIndex(int64_t, int64_t, int64_t) override;
    int64_t GetTVertexUvParameterIndex(int64_t, int64_t, int64_t) override;
    int64_t GetVertexNormalVectorIndex(int64_t) override;
    uint64_t GetAllVertexIndex(uint64_t nAllocatedIndex, int64_t* aiVertex) override;
    uint64_t GetAllVectorIndex(uint64_t, int64_t*) override;
    uint64_t GetAllParameterIndex(uint64_t, int64_t*) override;
    uint64_t GetAllTriStripIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriStrip(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriStripPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    uint64_t GetAllTriFanIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetTriFan(int64_t, uint64_t, int64_t*, int64_t*) override { return 0; }
    uint64_t GetTriFanPolygon(int64_t, uint64_t, int64_t*) override { return 0; }
    bool FindPolygonAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) override;
    bool GetPolygonAdditionalData(int64_t iPolygon, uint32_t nDataId, void* pData) override;
    bool FindVertexAdditionalData(const char* acName, uint32_t* pDataId, uint32_t* pElementSize) override;
    bool GetVertexAdditionalData(int64_t iVertex, uint32_t nDataId, void* pData) override;
    std::array<double, 3> GetVertexCoord(int64_t iVertex) override;
    std::array<double, 3> GetVector(int64_t) override;
    std::array<double, 2> GetParameter(int64_t) override;
    uint64_t GetAllPolygonGroupIndex(uint64_t, int64_t*) override { return 0; }
    uint64_t GetAllPolygonIndexInPolygonGroup(int64_t, uint64_t, int64_t*) override;
    // A null matrix throws ("adMatrix != NULL") before anything is changed.
    void Transform(double dTolerance, const double adMatrix[16]) override;

    // The multi-section comparison of the two meshes.
    using GtmEpMultiSection::IsEqual;
    bool IsEqual(GtmTriangleSet& other) { return GtmEpMultiSection::IsEqual(other); }
    // A deep copy, attached to no volume; null when the copy fails.
    GtmPolygonSet* CreateClone();

    // The polygon volume's hooks. Refusals call GtmEpFailureHook and answer false.
    // Records the volume and creates the section elements (OnCreate); a null volume is refused and
    // changes nothing.
    bool OnAttachToVolume(GtmSmartPtr<GtmPolygonVolume> pzVolume);
    // Every section element takes its section back out of its slot (UnCombineSection), then the
    // volume is forgotten and the list released; not attached: the hook, and the same steps.
    bool OnDetachFromVolume();
    // After a volume was loaded: element i gets the out-of-core key and this set and is bound to
    // slot i (CombineSection with bUseOwnSections), then section i's work data are cleared. Refused
    // unless attached, the multi-section is fixed and there are as many elements as slots.
    bool ValidateEpSection(bool bUseOwnSections);
    // Attached, fixed, and not as many elements as slots: the old elements give their sections back
    // to their slots and are released, then one element per slot takes over the slot's section.
    // Otherwise nothing.
    bool OnCreate(GtmPolygonVolume* pVolume) override;
    // Two sections appended at the end: attached with elements, the elements of exactly those two
    // slots (the last two, elements + 2 = slots) are created as in OnCreate. Not attached or no
    // elements: true at once.
    bool OnSectionsAdded(int64_t iFirst, int64_t iSecond) override;
    // The same hook under its other name, with the two indexes in an array.
    bool OnSectionsAppended(const int64_t aiIndex[2]) { return OnSectionsAdded(aiIndex[0], aiIndex[1]); }
    bool OnPrepareNewSections(int64_t iFirst, int64_t iSecond) override;
    GtmPolygonVolume* GetVolume() const { return m_pVolume; }
    const std::vector<GtmSmartPtr<GtmTriangleSetSection>>& GetSectionElements() const { return m_zSectionElements; }
    // For the volume's loading: the volume the set belongs to and the list it fills.
    void SetVolumeForQomInternalUse(GtmPolygonVolume* pVolume) { m_pVolume = pVolume; }
    std::vector<GtmSmartPtr<GtmTriangleSetSection>>& GetSectionElementsForQomInternalUse()
    {
        return m_zSectionElements;
    }

    // The archive form: the mesh body, with the sections' records only when bWithSections.
    void ReadFrom(GtmArchive& ar, bool bWithSections);
    void WriteTo(GtmArchive& ar, bool bWithSections);

    friend GtmArchive& operator>>(GtmArchive& ar, GtmTriangleSet& set);
    friend GtmArchive& operator<<(GtmArchive& ar, GtmTriangleSet& set);

private:
    // Creates the element of one slot, keyed and tied to this set, taking over the slot's section;
    // false when the binding was refused (the element is then appended only unless bOnlyBound).
    bool AppendSectionElement(int64_t iIndex, bool bOnlyBound);
    // Unbinds every element and releases the list; bReturnSections: each section goes back to its
    // slot (owned there) instead of leaving with its element.
    void ReleaseSectionElements(bool bReturnSections);

    GtmPolygonVolume* m_pVolume = nullptr;
    std::vector<GtmSmartPtr<GtmTriangleSetSection>> m_zSectionElements;
};

// The mesh body: the multi-section form with its section records.
GtmArchive& operator>>(GtmArchive& ar, GtmTriangleSet& set);
GtmArchive& operator<<(GtmArchive& ar, GtmTriangleSet& set);
// A const set would silently take the polygon-set block format of gtmpolygonset.h; say which:
// the mesh body (a non-const set) or static_cast<const GtmPolygonSet&>(set) for the block.
GtmArchive& operator<<(GtmArchive& ar, const GtmTriangleSet& set) = delete;

} // namespace gtl
