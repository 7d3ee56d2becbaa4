/*
 * Registers the wrapper class for serialization and gives two overrides: the owner scope is an
 * empty pointer, and deletion of the element clears its generic RUH list.
 */
#include "qomall/qom/src/gtl_model/gtmelementwrapper.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmElementWrapper, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmElementWrapper::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmElementWrapper::GetElementOwnerScope")
        return {};
    GTU_TRY_END
}

void GtmElementWrapper::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmElementWrapper::OnDeleteElement")
        DeleteGenericRUHList();
    GTU_TRY_END
}

} // namespace gtl
