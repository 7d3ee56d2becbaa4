/*
 * Registers a creatable runtime class that adds no behaviour to GtmObject.
 */
#include "qomall/qom/src/gtl_model/gtmobjectwrapper.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmObjectWrapper, GtmObject)

} // namespace gtl
