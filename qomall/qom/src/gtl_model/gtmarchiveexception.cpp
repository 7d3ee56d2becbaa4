/*
 * Raises archive errors: the cause code is turned into its name, traced with whichever of the path
 * and extra text is not empty, and then thrown.
 */
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"

#include <array>

namespace gtl {

namespace {
// Indexed by the cause value, so the order must follow GtmArchiveCause from none (0) to badSchema
// (7).
constexpr std::array<const char*, 8> s_causeNames
    = {"none", "generic", "readOnly", "endOfFile", "writeOnly", "badIndex", "badClass", "badSchema"};
}

const char* GtxGetArchiveCauseName(int32_t iCause)
{
    if (iCause < 0 || iCause >= static_cast<int32_t>(s_causeNames.size())) return "unknown";
    return s_causeNames[static_cast<size_t>(iCause)];
}

void GtxThrowArchiveException(int32_t iCause, const std::string& strPath, const std::string& strExtra)
{
    GtxTraceError("GtxThrowArchiveException", static_cast<uint32_t>(iCause), GtxGetArchiveCauseName(iCause), __FILE__,
                  __LINE__);
    for (const std::string* pText : {&strPath, &strExtra})
        if (!pText->empty())
            GtxTraceError("GtxThrowArchiveException", static_cast<uint32_t>(iCause), pText->c_str(), __FILE__,
                          __LINE__);
    throw GtmArchiveException(iCause, strPath, strExtra);
}

} // namespace gtl
