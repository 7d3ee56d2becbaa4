// A B-rep surface use: one surface shared by the faces that use it. Runtime class
// "GtmBrepTSurface", creatable, base GtmCompRepChildElement, kind 4.
//
// Held by its scope's child list and by each face of its face list; holds its surface (1-to-1);
// its back-net hook and its edge-use list hold nothing. Archive form: contents: the element part;
// relations: the child-element part, the face list, the surface hook, the back-net hook (raw
// archives, or class schema 50 and up), then the edge-use list (raw archives only).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepTSurface : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepTSurface)

public:
    GtmBrepTSurface();
    // Hands its plug-in data to the plug-in's ReleasePluginData (a failure is traced and
    // ignored), then lets go of its edge uses, the back net, its surface and its faces; never
    // raises.
    ~GtmBrepTSurface() override;

    void SerializeRelations(GtmArchive& ar) override;
    // Loading: a one-to-one hook paired with a hook of another class is refused (GTM_ARCHIVE_BAD_CLASS).
    void OnPostSerializePhases(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepTSurface.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepTSurface.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 4; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes its surface, empties its edge-use list, detaches every face (each face's
    // reference released; the faces stay), leaves the back net, then leaves its scope.
    void OnDeleteElement() override;
    bool IsBrepElement() const override { return true; }

    // Empties the edge-use list (edge use and surface use notified per member); no counted
    // reference changes. Raises GtuRuntimeError "pPairRUH != NULL" on a broken list.
    void RemoveAllTEdgeForQomInternalUse();

    // The back net's scope; the owner scope; the first face (list order) that finds one.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUH1ToN& GetFacesRUH() { return m_zFacesRUH; }
    const GtmRUH1ToN& GetFacesRUH() const { return m_zFacesRUH; }
    // Pairs with the surface's hook; the surface use holds the surface.
    GtmRUH1To1& GetSurfaceRUH() { return m_zSurfaceRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    GtmRUH1ToN& GetTEdgesRUH() { return m_zTEdgesRUH; }

    // Data of the object plug-in (null until it sets some); released by the destructor.
    void* GetPluginData() const { return m_pPluginData; }
    void SetPluginData(void* pPluginData) { m_pPluginData = pPluginData; }

private:
    GtmRUH1ToN m_zFacesRUH;
    GtmRUH1To1 m_zSurfaceRUH;
    GtmRUHNTo1 m_zBackNetRUH;
    GtmRUH1ToN m_zTEdgesRUH;
    void* m_pPluginData = nullptr;
};

} // namespace gtl
