/*
 * Implements the level between a volume and its face uses: persistence, scope lookup, plug-in
 * notices and deletion. A scope search tries the back net first and then climbs to the volume, and
 * face uses in turn climb through the shell. Deletion therefore works from the bottom up, taking
 * the shell's own links apart only after its face uses are gone.
 */
#include "qomall/qom/src/gtl_model/gtmbrepshell.h"

#include "qomall/qom/src/gtl_model/gtmbreptface.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepShell, GtmElement)

GtmBrepShell::GtmBrepShell() : m_zVolumeRUH(this), m_zTFacesRUH(this, GtmRUHHold::Members), m_zBackNetRUH(this) { }

// The hooks' own destructors, in reverse order of declaration.
GtmBrepShell::~GtmBrepShell() = default;

void GtmBrepShell::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepShell::SerializeContents")
        GtmElement::SerializeContents(ar);
        // Index order is the archive order. A value never set is written as -1 and not left out,
        // so the record always has three entries.
        for (int32_t& nValue : m_anStoredValue) GtxSerializeStoredValue(ar, nValue);
    GTU_TRY_END
}

void GtmBrepShell::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepShell::SerializeRelations")
        GtmElement::SerializeRelations(ar);
        m_zVolumeRUH.SerializeDelayed(ar);
        m_zTFacesRUH.SerializeDelayedForElements(ar);
        // With a header and class schema 49 the record ends after the face-use list, and reading a
        // hook here would consume data that follows; with schema 50 the hook is read.
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepShell::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepShell::OnPostSerialize")
        GtmElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepShell::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepShell::OnPreDeleteThisWithoutThrowEvent")
        GtmElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

GtmSmartPtr<GtmElementOwnerScope> GtmBrepShell::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmBrepShell::GetElementOwnerScope")
        return GtmSmartPtr<GtmElementOwnerScope>(FindBelongingCompRepScope().Get());
    GTU_TRY_END
}

// Face uses go first because their scope search runs through this shell, which can still answer
// while it is linked. The volume is left before the back net, so a shell that is in a back net
// still finds its scope during the volume's events.
void GtmBrepShell::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepShell::OnDeleteElement")
        m_zTFacesRUH.DeleteAllElements();
        GtxDetachMemberWithEvents(m_zVolumeRUH);
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepShell>(this));
        DeleteGenericRUHList();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepShell::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepShell::FindBelongingCompRepScope")
        return GtxFindScopeThroughParent<GtmBrepVolume>(m_zBackNetRUH, m_zVolumeRUH);
    GTU_TRY_END
}

} // namespace gtl
