#include "qomall/qom/src/gtl_model/gtmocctree.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmOccTree, GtmElementOwner)

} // namespace gtl
