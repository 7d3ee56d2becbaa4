// An assembly element: an imported element seen through an occurrence (its specifying
// occurrence, held by a counted pointer). Runtime class "GtmAssyElement", creatable, base
// GtmImportedElementBase. Archive form: the base's, then in the counted-pointer phase the
// specifying occurrence as an object reference.
#pragma once

#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtmoccurrence.h"

namespace gtl {

class GtmAssyElement : public GtmImportedElementBase {
    GTM_DECLARE_SERIAL(GtmAssyElement)

public:
    GtmAssyElement() = default;
    // The specifying occurrence is released first.
    ~GtmAssyElement() override;

    void SerializeSmartPtrs(GtmArchive& ar) override;
    bool IsAssyElement() const override { return true; }
    void GetSpecifyingOcc(GtmSmartPtr<GtmOccurrence>& rpzOcc) const override { rpzOcc = m_pzSpecifyingOcc; }
    // Raises GtuRuntimeError "zPath.IsValid()", "!pzSpecifyingOcc.IsNull()" (no occurrence given).
    void OnSetUnloadedAlias(const GtmSmartPtr<GtmOccurrence>& pzSpecifyingOcc, const GtmAliasPath& zPath,
                            const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner) override;

private:
    GtmSmartPtr<GtmOccurrence> m_pzSpecifyingOcc;
};

} // namespace gtl
