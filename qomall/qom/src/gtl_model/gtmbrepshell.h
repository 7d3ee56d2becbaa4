// A B-rep shell: an ordered list of face uses inside one volume. Runtime class "GtmBrepShell",
// creatable, base GtmElement, kind 8.
//
// Held by its volume's shell list; holds each face use of its list (owning); its back-net hook
// holds nothing. Archive form: contents: the element part, then three stored values (u32 each);
// relations: the element part, the volume hook, the face-use list (members saved with the shell),
// then the back-net hook (raw archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepShell : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepShell)

public:
    GtmBrepShell();
    // Leaves the back net, lets go of every face use, leaves its volume; never raises.
    ~GtmBrepShell() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepShell.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepShell.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 8; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Deletes every face use (list order), leaves its volume (post-detach events on both), leaves
    // the back net, then its generic relations go.
    void OnDeleteElement() override;

    // The back net's scope; else, in a volume, the volume's result (final, even if null).
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUHNTo1& GetVolumeRUH() { return m_zVolumeRUH; }
    GtmRUH1ToN& GetTFacesRUH() { return m_zTFacesRUH; }
    const GtmRUH1ToN& GetTFacesRUH() const { return m_zTFacesRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    int32_t GetStoredValue(int i) const { return m_anStoredValue[i]; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUHNTo1 m_zVolumeRUH;
    GtmRUH1ToN m_zTFacesRUH;
    GtmRUHNTo1 m_zBackNetRUH;
    int32_t m_anStoredValue[3] = {-1, -1, -1}; // m_nStoredValue0 to m_nStoredValue2
};

} // namespace gtl
