// The mesh counterpart of a B-rep body in a representation: one polygon set held with its kind
// (-1 none, 0 GtmDefaultPolygonSet, 1 GtmMeshNPolygonSet, 2 GtmTriangleSet) and a list of polygon
// faces, each standing for one polygon group of the set. Runtime class "GtmPolygonVolume",
// creatable, base GtmCompRepChildElement.
//
// Ownership: the volume owns its polygon set (deleted through the set's virtual destructor; a
// triangle set is detached first, which releases its section elements). The face list holds one
// counted reference to each face while it is a member; a face holds nothing of its volume. A
// triangle set keeps only the volume's address.
//
// Archive form, contents (current form: extended archives, raw archives, or "GtmPolygonVolume"
// schema 50 and above): the element part; the kind (u32, -1 as its bit pattern); kind 0 a polygon
// set in the polygon-set block format, kind 2 a triangle set's mesh body (with the sections'
// records only in archives without extended phases), kind 1 nothing; the skip-group-check word
// (u32). Saving writes -1 for a volume without set and stores a mesh-N set as kind 0 in the block
// format. Old form (below 50, not extended): the same fields, every set stored as kind 0 in the
// block format. Relations: the child-element part, the face list (by reference), and in the
// current form the triangle set's section elements: i64 count, the volume, the elements.
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmDefaultPolygonSet;
class GtmMeshNPolygonSet;
class GtmPolygonFace;
class GtmPolygonSet;
class GtmTriangleSet;

class GtmPolygonVolume : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmPolygonVolume)

public:
    // No set (kind -1), no faces.
    GtmPolygonVolume();
    // The set removed quietly; remaining faces leave the list with notification. Errors are
    // traced and dropped.
    ~GtmPolygonVolume() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // Loading in the current form: a triangle set's sections are bound to their elements once all
    // relation phases (the elements' smart-pointer phase included) have run (ValidateEpSection
    // with the extended-phase flag); a mesh that is then not sound raises GtmArchiveException.
    void OnPostSerialize(GtmArchive& ar) override;
    // Raw archives call no OnPostSerialize: a raw load in the current form binds the sections at
    // the end of the volume's own record instead (its elements have been read by then).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // Deletes the faces (each through DeleteElement, in list order), then the set, then the
    // child-element part.
    void OnDeleteElement() override;
    // The properties of the volume and of each face, each once; the volume is marked changed; the
    // set is transformed with the same tolerance and matrix.
    void OnTransform(double dZeroTol, const double adMatrix[16]) override;
    // A new volume in the target (GtxCreatePolygonVolume) filled by CreateCloneIntoImpl.
    void OnCreateCloneInto(GtmSmartPtr<GtmElement>& rpzResult, const GtmSmartPtr<GtmCompRep>& pzTarget,
                           GtmCloneListener* pListener) override;
    // A deep copy of the set (a triangle set gets its own section elements), the properties, the
    // listener (this, clone), then per face a new face of the same group with its properties and
    // the listener. m_nSkipGroupCheck is not copied.
    GtmSmartPtr<GtmPolygonVolume> CreateCloneIntoImpl(const GtmSmartPtr<GtmPolygonVolume>& pzNew,
                                                      GtmCloneListener* pListener);

    // A new face for the polygon group, linked last. Unless m_nSkipGroupCheck is set the volume must
    // own a set (GtuRuntimeError "pzSet != NULL"), which is asked for the group's polygons (what
    // the set raises for a group it lacks goes on).
    GtmSmartPtr<GtmPolygonFace> CreateFace(int64_t iPolygonGroup);
    // The owned set; no notification.
    GtmPolygonSet* GetPolygonSetPtr() const { return m_pPolygonSet; }
    int32_t GetPolygonSetKind() const { return m_nPolygonSetKind; }
    // The owned set as that class, null otherwise; each marks the volume changed and fires its
    // shape-changed event first.
    GtmDefaultPolygonSet* GetDefaultPolygonSet();
    GtmMeshNPolygonSet* GetMeshNPolygonSet();
    GtmTriangleSet* GetTriangleSet();
    // The volume takes the set (kind 0, 1, 2; -1 for null). The volume must own none: otherwise
    // GtuRuntimeError "m_pzPolygonSet.Get() == NULL" and the set handed in is deleted. A triangle
    // set is then attached (its section elements are created).
    void SetPolygonSet(GtmDefaultPolygonSet* pSet);
    void SetPolygonSet(GtmMeshNPolygonSet* pSet);
    void SetPolygonSet(GtmTriangleSet* pSet);
    // Deletes the set (a triangle set detached first) with change notifications, then every face
    // leaves the list with notification.
    void DeletePolygonSet();

    uint32_t GetSkipGroupCheck() const { return m_nSkipGroupCheck; }
    void SetSkipGroupCheckForQomInternalUse(uint32_t n) { m_nSkipGroupCheck = n; }
    const GtmRUH1ToN& GetFaceList() const { return m_zFacesRUH; }

private:
    // The set deleted with notifications (step one of DeletePolygonSet).
    void DeletePolygonSetImpl();
    // The quiet form used by loading and the destructor.
    void DeletePolygonSetImplForSerialize();
    // What the three setters share; bTriangleSet: attach after storing.
    void SetPolygonSetImpl(GtmPolygonSet* pSet, int32_t nKind);
    void SerializeContentsCurrent(GtmArchive& ar);
    void SerializeContents_GtlLibVersion1(GtmArchive& ar);
    // The delayed serialiser of the triangle set's section elements.
    static void SerializeSectionElements(void* pSubject, GtmArchive& ar);
    // The binding and check of a loaded triangle set's sections (current form).
    void BindLoadedSections(GtmArchive& ar);

    GtmRUH1ToN m_zFacesRUH;
    int32_t m_nPolygonSetKind = -1;
    GtmPolygonSet* m_pPolygonSet = nullptr; // owned
    uint32_t m_nSkipGroupCheck = 0;
};

} // namespace gtl
