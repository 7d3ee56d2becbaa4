/*
 * Gives element owners their shared handling of attributes, scope clean-up and waiting imports.
 * New attributes pass through the child scope, which holds and numbers them, while waiting imports
 * are linked into the owner itself without being held.
 */
#include "qomall/qom/src/gtl_model/gtmelementowner.h"

#include "qomall/qom/src/gtl_model/gtmattribute.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmElementOwner, GtmElement)

void GtmElementOwner::CreateAttribute(GtmSmartPtr<GtmAttribute>& rpzAttribute)
{
    // The result is emptied first and set only after the scope has accepted the attribute, so a
    // failure leaves the caller with null rather than an unnumbered attribute.
    GTU_TRY_BEGIN("GtmElementOwner::CreateAttribute")
        rpzAttribute.Reset();
        GtmSmartPtr<GtmElementOwnerScope> pzScope;
        OnGetChildScope(pzScope);
        GTU_REQUIRE(!pzScope.IsNull(), "!pzScope.IsNull()");
        GtmSmartPtr<GtmAttribute> pzAttribute = GtxCreateObject<GtmAttribute>(GetObjectFamily());
        pzScope->AddAttribute(pzAttribute);
        rpzAttribute = pzAttribute;
    GTU_TRY_END
}

void GtmElementOwner::DeletePairedScopeContent(const GtmRUH1To1& zScopeRUH)
{
    if (!zScopeRUH.IsPaired()) return;
    // The counted reference keeps the scope alive until its OnDeleteElement returns, even if that
    // call unpairs it from the owner's hook.
    const GtmSmartPtr<GtmElementOwnerScope> pzScope(
        GtxDynamicCast<GtmElementOwnerScope>(zScopeRUH.GetPair()->GetOwner()));
    if (!pzScope.IsNull()) pzScope->OnDeleteElement();
}

void GtmElementOwner::AddImportedElementOfReferredUnloadedAlias(
    const GtmSmartPtr<GtmImportedElementBase>& pzImportedElement)
{
    GTU_TRY_BEGIN("GtmElementOwner::AddImportedElementOfReferredUnloadedAlias")
        GTU_REQUIRE(!pzImportedElement.IsNull(), "!pzImportedElement.IsNull()");
        // A null position means the end of the list, which keeps the order of arrival.
        Insert(pzImportedElement.Get(), nullptr);
    GTU_TRY_END
}

} // namespace gtl
