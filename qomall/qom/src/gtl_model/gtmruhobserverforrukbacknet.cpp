/*
 * Passes the linking and unlinking of members on to the objects concerned by firing their own
 * event methods; a null object is passed over and nothing else is changed here.
 */
#include "qomall/qom/src/gtl_model/gtmruhobserverforrukbacknet.h"

#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmpolygonface.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

void GtmRUHObserverForRukBackNet::OnPostAttach(GtmCompRepScope* /*pScope*/, GtmCompRepChildElement* pChild)
{
    GTU_TRY_BEGIN("GtmRUHObserverForRukBackNet::OnPostAttach")
        if (pChild) pChild->FirePostAttachEvent();
    GTU_TRY_END
}

void GtmRUHObserverForRukBackNet::OnPostAttach(GtmPolygonVolume* pVolume, GtmPolygonFace* pFace)
{
    GTU_TRY_BEGIN("GtmRUHObserverForRukBackNet::OnPostAttach")
        if (pVolume) pVolume->FirePostAttachEvent();
        if (pFace) pFace->FirePostAttachEvent();
    GTU_TRY_END
}

// The pre-detach event is fired from the policy's post-detach entry, so the object is already out
// of the list when the event runs.
void GtmRUHObserverForRukBackNet::OnPostDetach(GtmObject* pObject)
{
    GTU_TRY_BEGIN("GtmRUHObserverForRukBackNet::OnPostDetach")
        if (pObject) pObject->FirePreDetachEvent();
    GTU_TRY_END
}

} // namespace gtl
