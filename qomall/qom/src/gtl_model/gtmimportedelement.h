// An imported element: stands for an element of another owner, seen without an occurrence.
// Runtime class "GtmImportedElement", creatable, base GtmImportedElementBase; no data of its own.
#pragma once

#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"

namespace gtl {

class GtmImportedElement : public GtmImportedElementBase {
    GTM_DECLARE_SERIAL(GtmImportedElement)

public:
    GtmImportedElement() = default;
    ~GtmImportedElement() override = default;
    // Raises GtuRuntimeError "zPath.IsValid()", "pzSpecifyingOcc.IsNull()" (an occurrence given).
    void OnSetUnloadedAlias(const GtmSmartPtr<GtmOccurrence>& pzSpecifyingOcc, const GtmAliasPath& zPath,
                            const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner) override;
};

} // namespace gtl
