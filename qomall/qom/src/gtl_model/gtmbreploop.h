// A B-rep loop of a face: an ordered list of edge uses. Runtime class "GtmBrepLoop", creatable,
// base GtmElement, kind 5.
//
// Held by its face's loop list; holds each edge use of its list (owning); its back-net hook holds
// nothing. Archive form: contents: the element part, then the stored value (u32); relations: the
// element part, the face hook, the edge-use list (members saved with the loop), then the back-net
// hook (raw archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepLoop : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepLoop)

public:
    GtmBrepLoop();
    // Leaves the back net, lets go of every edge use, leaves its face; never raises.
    ~GtmBrepLoop() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepLoop.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepLoop.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 5; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes every edge use (list order), leaves its face (the face's change step, post-detach
    // events on both), leaves the back net, then its generic relations go.
    void OnDeleteElement() override;

    // The back net's scope; else, in a face, the face's result (final).
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUHNTo1& GetFaceRUH() { return m_zFaceRUH; }
    GtmRUH1ToN& GetTEdgesRUH() { return m_zTEdgesRUH; }
    const GtmRUH1ToN& GetTEdgesRUH() const { return m_zTEdgesRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    int32_t GetStoredValue0() const { return m_nStoredValue0; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUHNTo1 m_zFaceRUH;
    GtmRUH1ToN m_zTEdgesRUH;
    GtmRUHNTo1 m_zBackNetRUH;
    int32_t m_nStoredValue0 = -1;
};

} // namespace gtl
