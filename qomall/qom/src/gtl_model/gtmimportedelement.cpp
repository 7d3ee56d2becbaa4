#include "qomall/qom/src/gtl_model/gtmimportedelement.h"

namespace gtl {

GTM_IMPLEMENT_SERIAL(GtmImportedElement, GtmImportedElementBase)

} // namespace gtl
