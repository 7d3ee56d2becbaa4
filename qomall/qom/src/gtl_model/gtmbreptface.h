// A B-rep face use: one face as used by one shell. Runtime class "GtmBrepTFace", creatable, base
// GtmElement, kind 7.
//
// Held by its shell's face-use list; holds its face (a member of the face's face-use list).
// Archive form: contents: the element part, then the stored value (u32); relations: the element
// part, the shell hook, then the face hook.
#pragma once

#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include <cstdint>

namespace gtl {

class GtmCompRepScope;

class GtmBrepTFace : public GtmElement {
    GTM_DECLARE_SERIAL(GtmBrepTFace)

public:
    GtmBrepTFace();
    // Leaves its face (releasing it), then its shell; never raises.
    ~GtmBrepTFace() override;

    void SerializeContents(GtmArchive& ar) override;
    void SerializeRelations(GtmArchive& ar) override;
    int32_t GetElementTypeCode() const override { return 7; }
    // FindBelongingCompRepScope, as an owner scope.
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override;
    // Leaves its shell (post-detach events on both), then its generic relations go; its face
    // stays until the face use is destroyed.
    void OnDeleteElement() override;

    // In a shell: the shell's result (final); else, when its face is in a back net, the face's
    // result; else null.
    GtmSmartPtr<GtmCompRepScope> FindBelongingCompRepScope() const;

    GtmRUHNTo1& GetShellRUH() { return m_zShellRUH; }
    GtmRUHNTo1& GetFaceRUH() { return m_zFaceRUH; }
    uint32_t GetStoredValue0() const { return m_nStoredValue0; }

private:
    friend class GtmBrepTopologyTestAccess;
    GtmRUHNTo1 m_zShellRUH;
    GtmRUHNTo1 m_zFaceRUH;
    uint32_t m_nStoredValue0 = 0;
};

} // namespace gtl
