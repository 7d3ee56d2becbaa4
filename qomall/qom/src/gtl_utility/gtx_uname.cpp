/*
 * Asks uname(2) for the system name and splits the release text into three numbers. One cursor
 * moves through the text, so the numbers must be read in order.
 */
#include "qomall/qom/src/gtl_utility/gtx_uname.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <sys/utsname.h>

#include <cctype>

namespace gtl {

namespace {
// Reads the decimal number at p (0 when there is none) and moves past it and one following dot.
uint32_t st_NextNumber(const char*& p)
{
    uint64_t nValue = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
        nValue = nValue * 10 + static_cast<uint64_t>(*p++ - '0');
        // Clamping after each digit keeps the 64-bit sum from overflowing: "99999999999" ends as
        // 4294967295.
        if (nValue > UINT32_MAX) nValue = UINT32_MAX;
    }
    if (*p == '.') ++p;
    return static_cast<uint32_t>(nValue);
}
} // namespace

void GtxParseReleaseVersion(const char* acRelease, uint32_t* pnMajor, uint32_t* pnMinor, uint32_t* pnBuild)
{
    const char* p = acRelease ? acRelease : "";
    // "6.1.0-18-amd64" gives 6, 1, 0; "5.15-rc1" gives 5, 15, 0, because the cursor stays at the
    // dash and finds no digit there.
    const uint32_t nMajor = st_NextNumber(p);
    const uint32_t nMinor = st_NextNumber(p);
    const uint32_t nBuild = st_NextNumber(p);
    if (pnMajor) *pnMajor = nMajor;
    if (pnMinor) *pnMinor = nMinor;
    if (pnBuild) *pnBuild = nBuild;
}

int32_t gtx_uname(std::string& strName, uint32_t* pnMajor, uint32_t* pnMinor, uint32_t* pnBuild)
{
    struct utsname info { };
    if (::uname(&info) != 0) {
        GtxTraceError("gtx_uname", 3, "uname", __FILE__, __LINE__);
        return 3;
    }
    strName = info.sysname;
    GtxParseReleaseVersion(info.release, pnMajor, pnMinor, pnBuild);
    return 0;
}

} // namespace gtl
