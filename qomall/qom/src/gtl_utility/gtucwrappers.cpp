/*
 * Calls C-library file, text and number functions in a way that does not follow the user's
 * settings. Paths are converted from the default string code to the ACP form before the library
 * sees them, and formatting and parsing run under a GtuAutoRestoreLocale guard. The searches first
 * ask st_IsByteSearchable whether looking for a single byte makes sense.
 */
#include "qomall/qom/src/gtl_utility/gtucwrappers.h"

#include "qomall/qom/src/gtl_utility/gtustring.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace gtl {

namespace {
// Whether nCharacter can be searched byte by byte in the current text code.
bool st_IsByteSearchable(uint32_t nCharacter)
{
    // Zero is refused because strchr would match the terminator and return the end of the text.
    if (nCharacter == 0) return false;
    const bool bSingleByte
        = GtxGetDefaultStringCode() == GTU_STRING_CODE_ACP && GtuUnicodeUtil::GetAcpCodePage() == GTU_CODE_PAGE_1252;
    // In UTF-8 a character from 128 up takes several bytes, so one byte could match only part of
    // it: 233 is searchable in code page 1252 but not in UTF-8.
    return nCharacter < (bSingleByte ? 256u : 128u);
}
} // namespace

FILE* gtx_fopen(const char* acFileName, const char* acMode)
{
    GTU_RESULT_BEGIN("gtx_fopen")
    GTU_REQUIRE(acFileName != nullptr, "acFileName != NULL");
    GTU_REQUIRE(acMode != nullptr, "acMode != NULL");
    const std::string strPath = GtuString(acFileName, GtxGetDefaultStringCode()).GetAcpString();
    return std::fopen(strPath.c_str(), acMode);
    GTU_RESULT_END(return nullptr)
}

int32_t gtx_remove(const char* acFileName)
{
    GTU_RESULT_BEGIN("gtx_remove")
    GTU_REQUIRE(acFileName != nullptr, "acFileName != NULL");
    const std::string strPath = GtuString(acFileName, GtxGetDefaultStringCode()).GetAcpString();
    return std::remove(strPath.c_str());
    GTU_RESULT_END(return -1)
}

int32_t gtx_sprintf(char* acBuffer, size_t nSize, const char* acFormat, ...)
{
    if (!acBuffer || nSize == 0 || !acFormat) return -1;
    GtuAutoRestoreLocale guard;
    va_list args;
    va_start(args, acFormat);
    const int nWritten = std::vsnprintf(acBuffer, nSize, acFormat, args);
    va_end(args);
    // vsnprintf returns the length the whole text needs, so 8 characters into a buffer of 8 fail:
    // the terminator takes the last byte.
    if (nWritten < 0 || static_cast<size_t>(nWritten) >= nSize) return -1; // bounded: a cut text is a failure
    return nWritten;
}

int32_t gtx_atol(const char* acText)
{
    GtuAutoRestoreLocale guard;
    return static_cast<int32_t>(std::atol(acText));
}

char* gtx_strchr(char* acText, uint32_t nCharacter)
{
    if (!acText || !st_IsByteSearchable(nCharacter)) return nullptr;
    return std::strchr(acText, static_cast<int>(static_cast<unsigned char>(nCharacter)));
}

char* gtx_strrchr(char* acText, uint32_t nCharacter)
{
    if (!acText || !st_IsByteSearchable(nCharacter)) return nullptr;
    return std::strrchr(acText, static_cast<int>(static_cast<unsigned char>(nCharacter)));
}

} // namespace gtl
