/*
 * Keeps a group of equal representations alive through references held by its members, and reports
 * the group as deleted once its member count is zero.
 */
#include "qomall/qom/src/gtl_model/gtmcomprepequality.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmCompRepEquality, GtmObject)

GtmCompRepEquality::GtmCompRepEquality() : m_zCompRepListRUH(this, GtmRUHHold::Owner) { }

// A newly constructed group also counts as deleted until its first member is linked.
bool GtmCompRepEquality::IsDeletedObject() const
{
    GTU_TRY_BEGIN("GtmCompRepEquality::IsDeletedObject")
        return m_zCompRepListRUH.GetCount() == 0;
    GTU_TRY_END
}

void GtmCompRepEquality::SerializeRelations(GtmArchive& ar)
{
    GTU_TRY_BEGIN("GtmCompRepEquality::SerializeRelations")
        GtmObject::SerializeRelations(ar);
        m_zCompRepListRUH.SerializeDelayed(ar);
    GTU_TRY_END
}

} // namespace gtl
