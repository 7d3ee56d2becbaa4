// The one explicit list of the system's runtime classes.
//
// Each line builds a class's record (which takes the next class id) and puts it at the front of
// the process-wide list, so the order here fixes the class ids, the class table written into
// model-archive headers and which record FindByName meets first (the last line first).
// A new class adds its line at the end, after the classes it derives from.
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmobjectbase.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"

namespace gtl {

void GtxRegisterRuntimeClasses(GtmRuntimeClassList& zList)
{
    GtmObjectBase::RegisterRuntimeClass(zList);
    GtmObject::RegisterRuntimeClass(zList);
}

} // namespace gtl
