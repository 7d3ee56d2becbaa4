/*
 * Ties a representation to the component scope that lists it, to an equality group, to its
 * occurrences and to its own child scope, and takes it through loading and deletion. The child
 * scope is paired on first demand and held through its hook. Contents carry one value, relations
 * carry the four hooks in a fixed order, and the steps after loading fill in a missing id and
 * check the class of the child scope.
 */
#include "qomall/qom/src/gtl_model/gtmcomprep.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomponentscope.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_model/gtmobjectplugin.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRep, GtmElementOwner)

GtmCompRep::GtmCompRep()
    : m_zComponentScopeRUH(this), m_zCompRepEqualityRUH(this), m_zOccurrenceListRUH(this),
      m_zCompRepScopeRUH(this, GtmRUHHold::Partner)
{
}

// The occurrence list is built without GtmRUHHold::Members, unlike the lists of the component
// scope, so detaching its members drops no reference to them.
GtmCompRep::~GtmCompRep()
{
    GTU_NOTHROW_BEGIN("GtmCompRep::~GtmCompRep")
        m_zOccurrenceListRUH.DetachAllOnDestroy();
    GTU_NOTHROW_END
}

GtmSmartPtr<GtmCompRepScope> GtmCompRep::GetCompRepScope() const
{
    GTU_TRY_BEGIN("GtmCompRep::GetCompRepScope")
        return GetOrCreateChildScope(m_zCompRepScopeRUH, &GtmCompRepScope::GetOwnerCompRepRUH);
    GTU_TRY_END
}

void GtmCompRep::OnGetChildScope(GtmSmartPtr<GtmElementOwnerScope>& rpzScope) const
{
    GTU_TRY_BEGIN("GtmCompRep::OnGetChildScope")
        rpzScope = GetCompRepScope().Get();
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmCompRep::GetElementOwnerScope() const
{
    return GtxHeadOwner<GtmElementOwnerScope>(m_zComponentScopeRUH);
}

// Goes through the hook, because GetCompRepScope would create a scope when there is none.
void GtmCompRep::ClearScope()
{
    GTU_TRY_BEGIN("GtmCompRep::ClearScope")
        DeletePairedScopeContent(m_zCompRepScopeRUH);
    GTU_TRY_END
}

void GtmCompRep::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmCompRep::OnDeleteElement")
        ClearScope();
        m_zComponentScopeRUH.DetachAndNotify(); // the list's reference goes with it
        m_zCompRepEqualityRUH.DetachAndNotify(); // the group's reference goes with it
        DeleteGenericRUHList();
    GTU_TRY_END
}

void GtmCompRep::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRep::SerializeContents")
        GtmElement::SerializeContents(ar);
        if (ar.IsStoring()) {
            ar << m_nCompRepValue; // u32
        } else {
            ar >> m_nCompRepValue;
        }
    GTU_TRY_END
}

void GtmCompRep::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRep::SerializeRelations")
        GtmElementOwner::SerializeRelations(ar);
        m_zComponentScopeRUH.SerializeDelayed(ar);
        m_zCompRepEqualityRUH.SerializeDelayedForElements(ar); // the group travels with its members
        m_zOccurrenceListRUH.SerializeDelayed(ar);
        m_zCompRepScopeRUH.SerializeDelayedScopeLink(ar);
    GTU_TRY_END
}

void GtmCompRep::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRep::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        // A representation outside a component scope gets no number here. Numbering comes before
        // the plug-in call, so the plug-in sees the id already filled in.
        const GtmSmartPtr<GtmComponentScope> pzScope = GtxHeadOwner<GtmComponentScope>(m_zComponentScopeRUH);
        if (!pzScope.IsNull())
            pzScope->NumberLoadedElementForQomInternalUse(*this, GtmComponentScope::Counter::CompRep);
        GetObjectPlugin()->OnPostSerializeCompRep(this);
    GTU_TRY_END
}

// Without the check, a hook of the same kind owned by another class could be taken for that of a
// GtmCompRepScope. An unpaired hook passes, since the scope is created on demand.
void GtmCompRep::OnPostSerializePhases(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRep::OnPostSerializePhases")
        GtmElement::OnPostSerializePhases(ar);
        // Checked: a loaded archive pairs hooks by their kind only.
        if (!GtxIsUnpairedOrPairedWith(m_zCompRepScopeRUH, &GtmCompRepScope::GetOwnerCompRepRUH))
            GtxThrowArchiveException(GTM_ARCHIVE_BAD_CLASS, ar.GetFilePath());
    GTU_TRY_END
}

} // namespace gtl
