/*
 * Carries a volume through saving, loading, deletion and the lookup of its scope. Contents and
 * relations are archived in separate passes, each beginning with a base class part, and the load
 * and pre-delete events run the base class before the plug-in is told. Nearly all of the work is
 * done on hooks: the shell list, the back net and the owner scope.
 */
#include "qomall/qom/src/gtl_model/gtmbrepvolume.h"

#include "qomall/qom/src/gtl_model/gtmbrepshell.h"
#include "qomall/qom/src/gtl_model/gtmbreptopology.h"
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmBrepVolume, GtmCompRepChildElement)

GtmBrepVolume::GtmBrepVolume() : m_zShellsRUH(this, GtmRUHHold::Members), m_zBackNetRUH(this) { }

// The hooks' own destructors, in reverse order of declaration: the back net, then the shells.
GtmBrepVolume::~GtmBrepVolume() = default;

// Calls GtmElement directly, while the relations go through GtmCompRepChildElement. The same
// statements save and load, so their order is the archive layout.
void GtmBrepVolume::SerializeContents(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVolume::SerializeContents")
        GtmElement::SerializeContents(ar);
        GtxSerializeStoredValue(ar, m_nStoredValue0);
    GTU_TRY_END
}

void GtmBrepVolume::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVolume::SerializeRelations")
        GtmCompRepChildElement::SerializeRelations(ar);
        m_zShellsRUH.SerializeDelayedForElements(ar);
        GtxSerializeBackNetHook(ar, GetRuntimeClassStatic(), m_zBackNetRUH);
    GTU_TRY_END
}

void GtmBrepVolume::OnPostSerialize(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmBrepVolume::OnPostSerialize")
        GtmCompRepChildElement::OnPostSerialize(ar);
        GtxNotifyPluginAfterLoad(this, ar);
    GTU_TRY_END
}

void GtmBrepVolume::OnPreDeleteThisWithoutThrowEvent()
{
    GTU_TRY_BEGIN("GtmBrepVolume::OnPreDeleteThisWithoutThrowEvent")
        GtmCompRepChildElement::OnPreDeleteThisWithoutThrowEvent();
        GtxNotifyPluginPreDetach(this);
    GTU_TRY_END
}

// The base part comes last because it takes the volume out of its scope, whose child list holds
// it.
void GtmBrepVolume::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmBrepVolume::OnDeleteElement")
        m_zShellsRUH.DeleteAllElements();
        GtmCompRepBackNet::Detach(GtmSmartPtr<GtmBrepVolume>(this));
        GtmCompRepChildElement::OnDeleteElement();
    GTU_TRY_END
}

GtmSmartPtr<GtmCompRepScope> GtmBrepVolume::FindBelongingCompRepScope() const
{
    GTU_TRY_BEGIN("GtmBrepVolume::FindBelongingCompRepScope")
        return GtxScopeOfListHook(GetOwnerScopeRUH());
    GTU_TRY_END
}

} // namespace gtl
