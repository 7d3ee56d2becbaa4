/*
 * Supplies the two overrides of an annotation element without an owner scope: the scope query
 * returns a null handle, and deletion clears the generic relation list.
 */
#include "qomall/qom/src/gtl_model/gtmannotationwrapper.h"

#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmAnnotationWrapper, GtmElement)

GtmSmartPtr<GtmElementOwnerScope> GtmAnnotationWrapper::GetElementOwnerScope() const
{
    GTU_TRY_BEGIN("GtmAnnotationWrapper::GetElementOwnerScope")
        return {};
    GTU_TRY_END
}

void GtmAnnotationWrapper::OnDeleteElement()
{
    GTU_TRY_BEGIN("GtmAnnotationWrapper::OnDeleteElement")
        DeleteGenericRUHList();
    GTU_TRY_END
}

} // namespace gtl
