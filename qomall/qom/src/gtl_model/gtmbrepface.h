// A B-rep face: its loops, its surface use and the face uses that refer to it. Runtime class
// "GtmBrepFace", creatable, base GtmCompRepChildElement, kind 6.
//
// Held by its scope's child list and by each face use of its face-use list; holds each loop of
// its list (owning) and its surface use (a member of the surface use's face list); its back-net
// hook holds nothing. Archive form: contents: the element part; relations: the child-element
// part, the face-use list, the loop list (members saved with the face), the surface-use hook,
// then the back-net hook (raw archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepFace : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepFace)

public:
    GtmBrepFace();
    // Hands its plug-in data to the plug-in's ReleasePluginData (a failure is traced and
    // ignored), then leaves the back net, its surface use, its loops and its face uses; never
    // raises.
    ~GtmBrepFace() override;

    void SerializeRelations(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepFace.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepFace.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 6; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes every loop, then every face use that refers to it, leaves the back net, then
    // leaves its scope. Its surface use stays until the face is destroyed.
    void OnDeleteElement() override;
    bool IsBrepElement() const override { return true; }

    // The back net's scope; the owner scope; the first face use (list order) that finds one.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUH1ToN& GetTFacesRUH() { return m_zTFacesRUH; }
    const GtmRUH1ToN& GetTFacesRUH() const { return m_zTFacesRUH; }
    GtmRUH1ToN& GetLoopsRUH() { return m_zLoopsRUH; }
    const GtmRUH1ToN& GetLoopsRUH() const { return m_zLoopsRUH; }
    GtmRUHNTo1& GetTSurfaceRUH() { return m_zTSurfaceRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    const GtmRUHNTo1& GetBackNetRUH() const { return m_zBackNetRUH; }

    // Data of the object plug-in (null until it sets some); released by the destructor.
    void* GetPluginData() const { return m_pPluginData; }
    void SetPluginData(void* pPluginData) { m_pPluginData = pPluginData; }

private:
    GtmRUH1ToN m_zTFacesRUH;
    GtmRUH1ToN m_zLoopsRUH;
    GtmRUHNTo1 m_zTSurfaceRUH;
    GtmRUHNTo1 m_zBackNetRUH;
    void* m_pPluginData = nullptr;
};

} // namespace gtl
