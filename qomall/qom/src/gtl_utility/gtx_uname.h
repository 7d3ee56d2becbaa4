// The operating-system name and version that archive headers record, from uname(2):
// the system name ("Linux") and the major, minor and patch numbers of its release.
#pragma once

#include <cstdint>
#include <string>

namespace gtl {

// Returns 0 on success; 3 when the system cannot be asked (traced, never thrown).
int32_t gtx_uname(std::string& strName, uint32_t* pnMajor, uint32_t* pnMinor, uint32_t* pnBuild);
// The version numbers at the start of a release text such as "6.1.0-18-amd64" (missing ones 0).
void GtxParseReleaseVersion(const char* acRelease, uint32_t* pnMajor, uint32_t* pnMinor, uint32_t* pnBuild);

} // namespace gtl
