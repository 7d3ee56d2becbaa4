/*
 * Ends the life of counted objects: the last release deletes through a function that contains
 * errors.
 */
#include "qomall/qom/src/gtl_utility/gturefcountpointeebase.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

void GtuRefCountPointeeBase::Release()
{
    if (--m_nRefCount == 0) {
        // A temporary counted pointer made during destruction moves the count 1, 2, 1, never
        // reaching 0 again.
        m_nRefCount = 1;
        DeleteSelf(this);
    }
}

void GtuRefCountPointeeBase::DeleteSelf(GtuRefCountPointeeBase* pObject)
{
    if (!pObject) return;
    bool bFailed = false;
    GTU_RESULT_BEGIN("GtuRefCountPointeeBase::DeleteSelf")
    delete pObject;
    GTU_RESULT_END(bFailed = true)
    if (bFailed) GtxTraceIgnoredError("GtuRefCountPointeeBase::DeleteSelf", 0, "", __FILE__, __LINE__);
}

} // namespace gtl
