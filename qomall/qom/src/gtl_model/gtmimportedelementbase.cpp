/*
 * Keeps an imported element either bound to its target's alias or described by a stored path, and
 * carries that state through archives. Binding goes through SetReferredElementAlias, which drops
 * the path; unbinding goes through SetUnloadedElementAliasPath, which stores one. A write to an
 * archive that is not raw borrows the bound alias's path in SerializeContents, writes its root
 * owner in SerializeSmartPtrs and drops both in OnPostSerializePhases, so these must run in that
 * order. After such an archive is loaded, OnPostSerialize turns the path back into a binding or
 * puts the element in a waiting list.
 */
#include "qomall/qom/src/gtl_model/gtmimportedelementbase.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmcomponent.h"
#include "qomall/qom/src/gtl_model/gtmelementalias.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_DYNAMIC(GtmImportedElementBase, GtmElement)

GtmImportedElementBase::GtmImportedElementBase() : m_zOwnerRUH(this), m_zAliasOfImportRUH(this) { }

// The path, the alias hook (leaving its alias), the root owner, the owner hook (leaving its scope), then
// the waiting-list node go, in that order.
GtmImportedElementBase::~GtmImportedElementBase() = default;

GtmSmartPtr<GtmElementOwnerScope> GtmImportedElementBase::GetElementOwnerScope() const
{
    return GtmSmartPtr<GtmElementOwnerScope>(GtxDynamicCast<GtmElementOwnerScope>(m_zOwnerRUH.GetPairOwner().Get()));
}

// The hook is the only record of the binding: no alias pointer is stored, so the answer follows
// each attach and detach by itself.
GtmSmartPtr<GtmElementAlias> GtmImportedElementBase::GetReferredElementAlias() const
{
    GTU_TRY_BEGIN("GtmImportedElementBase::GetReferredElementAlias")
        return GtmSmartPtr<GtmElementAlias>(GtxDynamicCast<GtmElementAlias>(m_zAliasOfImportRUH.GetPairOwner().Get()));
    GTU_TRY_END
}

GtmAliasPath GtmImportedElementBase::GetReferredAliasPath() const
{
    GTU_TRY_BEGIN("GtmImportedElementBase::GetReferredAliasPath")
        return GtmAliasPath(m_pzRootOwner, m_strIdPath);
    GTU_TRY_END
}

// Neither checks the path nor touches the alias hook, so a bound element stays bound;
// SetUnloadedElementAliasPath adds both steps.
void GtmImportedElementBase::SetAliasPath(const GtmAliasPath& zPath)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SetAliasPath")
        m_pzRootOwner = zPath.GetRootOwner();
        NotifyChanged();
        m_strIdPath = zPath.GetPath();
    GTU_TRY_END
}

void GtmImportedElementBase::SetReferredElementAlias(const GtmSmartPtr<GtmElementAlias>& pzAlias)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SetReferredElementAlias")
        GTU_REQUIRE(!pzAlias.IsNull(), "!pzAlias.IsNull()");
        // The hook can belong to one alias at a time, so it leaves the old one before the new
        // alias takes it.
        m_zAliasOfImportRUH.DetachAndNotify();
        pzAlias->AddReferringElement(GtmSmartPtr<GtmImportedElementBase>(this));
        // Must follow the attach: with the hook still detached, UpdateAliasPath would demand a
        // valid stored path instead of clearing it.
        UpdateAliasPath();
    GTU_TRY_END
}

void GtmImportedElementBase::SetUnloadedElementAliasPath(const GtmAliasPath& zPath)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SetUnloadedElementAliasPath")
        GTU_REQUIRE(zPath.IsValid(), "zPath.IsValid()");
        // Stored before the detach, so that whoever is notified of the detach finds an element
        // that already has a path to its target.
        SetAliasPath(zPath);
        m_zAliasOfImportRUH.DetachAndNotify();
    GTU_TRY_END
}

void GtmImportedElementBase::UpdateAliasPath()
{
    GTU_TRY_BEGIN("GtmImportedElementBase::UpdateAliasPath")
        if (m_zAliasOfImportRUH.IsAttached()) {
            m_pzRootOwner.Reset();
            NotifyChanged();
            m_strIdPath.clear();
            return;
        }
        GTU_REQUIRE(GetReferredAliasPath().IsValid(), "GetReferredAliasPath().IsValid()");
    GTU_TRY_END
}

// The cast is unchecked: it relies on every list of waiting imports being the base part of a
// GtmElementOwner. A null list stays null.
GtmElementOwner* GtmImportedElementBase::GetWaitingOwner() const
{
    return static_cast<GtmElementOwner*>(GetLinkedList());
}

void GtmImportedElementBase::RemovePairOfReferredUnloadedAlias()
{
    GTU_TRY_BEGIN("GtmImportedElementBase::RemovePairOfReferredUnloadedAlias")
        if (GtmWaitingImportList* pList = GetLinkedList()) pList->Remove(this);
    GTU_TRY_END
}

void GtmImportedElementBase::SetUnloadedAliasAndWait(const GtmAliasPath& zPath,
                                                     const GtmSmartPtr<GtmElementOwner>& pzWaitingOwner)
{
    // Tested first because the next steps already change the element; a null owner must not leave
    // it unbound with nobody to wait for.
    GTU_REQUIRE(!pzWaitingOwner.IsNull(), "!pzWaitingOwner.IsNull()");
    SetUnloadedElementAliasPath(zPath);
    // A node that is still in a list cannot be inserted into another, so the old list is left
    // before the new owner adds the element.
    RemovePairOfReferredUnloadedAlias();
    pzWaitingOwner->AddImportedElementOfReferredUnloadedAlias(GtmSmartPtr<GtmImportedElementBase>(this));
}

void GtmImportedElementBase::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmImportedElementBase::OnDeleteElement")
        m_zOwnerRUH.DetachAndNotify(); // DeleteElement holds the element meanwhile
        // The alias's referring list does not own the element, but it would keep naming a deleted
        // one if the hook stayed attached.
        m_zAliasOfImportRUH.DetachAndNotify();
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmImportedElementBase::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (!ar.IsStoring()) {
            ar >> m_strIdPath;
            return;
        }
        // A bound element has an empty path text, which would lose its target in an archive that
        // is not raw, since the alias hook is not written there. Raw archives skip this step and
        // keep the hook instead.
        const GtmSmartPtr<GtmElementAlias> pzAlias = GetReferredElementAlias();
        if (!ar.IsRaw() && !pzAlias.IsNull()) {
            const GtmSmartPtr<GtmElementOwnerScope> pzScope = pzAlias->GetElementOwnerScope();
            GtmSmartPtr<GtmElement> pzOwner;
            if (!pzScope.IsNull()) pzScope->OnGetOwnerElement(pzOwner);
            if (!pzOwner.IsNull()) {
                GtmAliasPath zPath;
                pzAlias->GetAliasPath(zPath);
                m_pzRootOwner = zPath.GetRootOwner(); // quietly: given back after the write
                m_strIdPath = zPath.GetPath();
            }
        }
        ar << m_strIdPath;
    GTU_TRY_END
}

// Only a bound element is cleared. For an unbound one the stored path is the only record of its
// target, so it must survive the write.
void GtmImportedElementBase::OnPostSerializePhases(GtmArchive& ar)
{
    GtmElement::OnPostSerializePhases(ar);
    // Mended: a bound element keeps no root owner (a path into its own component would hold the
    // component from inside its own scope, and neither would ever be freed).
    if (ar.IsStoring() && m_zAliasOfImportRUH.IsAttached()) {
        m_pzRootOwner.Reset();
        m_strIdPath.clear();
    }
}

void GtmImportedElementBase::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zOwnerRUH.SerializeDelayed(ar);
        // Reading and writing must use the same condition, or the data that follows would be read
        // from the wrong place.
        if (ar.IsRaw()) m_zAliasOfImportRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

void GtmImportedElementBase::SerializeSmartPtrs(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::SerializeSmartPtrs")
        GtmElement::SerializeSmartPtrs(ar);
        if (ar.IsStoring()) {
            GtmComponent* pComponent = GtxDynamicCast<GtmComponent>(m_pzRootOwner.Get());
            // A null root owner is allowed and written as null; an owner that is not a component
            // raises.
            GTU_REQUIRE(m_pzRootOwner.IsNull() || pComponent != nullptr, "false");
            if (ar.IsRaw()) {
                ar.WriteObjectPtr(m_pzRootOwner);
            } else {
                // The pointer must be converted to its GtmSymbolDefinable part here, because
                // loading casts the pointer it reads straight back to that type, and the address
                // of this part can differ from that of the component.
                ar.WritePointerAsSymbol(pComponent ? static_cast<GtmSymbolDefinable*>(pComponent) : nullptr);
            }
            return;
        }
        if (ar.IsRaw()) {
            ar.ReadObjectPtr(m_pzRootOwner);
            return;
        }
        // A component symbol gives the component of its symbol part; anything else leaves the
        // root owner as it was.
        auto* pSymbol = static_cast<GtmSymbolDefinable*>(ar.ReadPointerAsSymbol());
        if (pSymbol && pSymbol->GetSymbolType() == GtmSymbolDefinable::Component) {
            if (auto* pComponent = dynamic_cast<GtmComponent*>(pSymbol)) m_pzRootOwner = pComponent;
        }
    GTU_TRY_END
}

void GtmImportedElementBase::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmImportedElementBase::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        // In raw archives the alias hook itself was archived, and without a root owner there is
        // nothing to search in.
        if (ar.IsRaw() || m_pzRootOwner.IsNull()) return;
        if (!GetReferredAliasPath().IsValid()) return; // names nothing: stays unbound, no error
        // Starts as true so that the element waits only if FindAlias reports content that is not
        // loaded. An alias missing from loaded content leaves the element unbound, with its path
        // kept.
        bool bLoaded = true;
        GtmSmartPtr<GtmElementAlias> pzAlias;
        GetReferredAliasPath().FindAlias(pzAlias, &bLoaded);
        if (!pzAlias.IsNull()) {
            SetReferredElementAlias(pzAlias);
        } else if (!bLoaded) {
            m_pzRootOwner->AddImportedElementOfReferredUnloadedAlias(GtmSmartPtr<GtmImportedElementBase>(this));
        }
    GTU_TRY_END
}

} // namespace gtl
