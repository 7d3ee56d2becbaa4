// A B-rep volume: the body of an ordered list of shells. Runtime class "GtmBrepVolume", creatable,
// base GtmCompRepChildElement, kind 9.
//
// Holds each shell of its list (owning); held by its scope's child list; its back-net hook holds
// nothing. Archive form: contents: the element part, then the stored value (u32); relations: the
// child-element part, the shell list (members saved with the volume), then the back-net hook (raw
// archives, or class schema 50 and up).
#pragma once

#include "qomall/qom/src/gtl_model/gtmcomprepbacknet.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepVolume : public GtmCompRepChildElement {
    GTM_DECLARE_SERIAL(GtmBrepVolume)

public:
    GtmBrepVolume();
    // Leaves the back net (volume and scope notified), then lets go of every shell; never raises.
    ~GtmBrepVolume() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    // The post-attach event, then (raw, or schema 50 and up) the plug-in's OnPostAttachBrepVolume.
    void OnPostSerialize(GtmArchive& ar) override;
    // The pre-detach event, then the plug-in's OnPreDetachBrepVolume.
    void OnPreDeleteThisWithoutThrowEvent() override;
    int32_t GetElementTypeCode() const override { return 9; }
    // Deletes every shell (list order), leaves the back net, then leaves its scope.
    void OnDeleteElement() override;
    bool IsBrepElement() const override { return true; }

    // The scope whose child list holds the volume; null when none (the back net is not asked).
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;
    // The back net whose volume list holds it; null when none (no counted reference).
    GtmCompRepBackNet* GetCompRepBackNet() const { return GtxGetCompRepBackNet(m_zBackNetRUH); }

    GtmRUH1ToN& GetShellsRUH() { return m_zShellsRUH; }
    const GtmRUH1ToN& GetShellsRUH() const { return m_zShellsRUH; }
    GtmRUHNTo1& GetBackNetRUH() { return m_zBackNetRUH; }
    int32_t GetStoredValue0() const { return m_nStoredValue0; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUH1ToN m_zShellsRUH;
    GtmRUHNTo1 m_zBackNetRUH;
    int32_t m_nStoredValue0 = -1;
};

} // namespace gtl
