/*
 * Formats a number as decimal text in a 16-byte buffer; the longest, -2147483648, takes 12 bytes
 * with its terminator.
 */
#include "qomall/qom/src/gtl_model/gtmsymboldefinable.h"

#include "qomall/qom/src/gtl_utility/gtucwrappers.h"

namespace gtl {

GtuString GtxMakeSymbolPostfix(int32_t iNumber)
{
    char acBuffer[16] = {};
    gtx_sprintf(acBuffer, sizeof acBuffer, "%d", iNumber);
    GtuString strPostfix;
    strPostfix = acBuffer; // in the process-wide default code
    return strPostfix;
}

} // namespace gtl
