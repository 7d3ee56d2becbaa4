// Sets the process-wide default string code for the life of the object and puts the previous one
// back when it goes, also when an exception leaves the scope.
#pragma once

#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdint>

namespace gtl {

class GtuDefaultStringCodeScope {
public:
    explicit GtuDefaultStringCodeScope(uint32_t nCode) : m_nSaved(GtxGetDefaultStringCode())
    {
        GtxSetDefaultStringCode(nCode);
    }
    ~GtuDefaultStringCodeScope() { GtxSetDefaultStringCode(m_nSaved); }
    GtuDefaultStringCodeScope(const GtuDefaultStringCodeScope&) = delete;
    GtuDefaultStringCodeScope& operator=(const GtuDefaultStringCodeScope&) = delete;

private:
    uint32_t m_nSaved;
};

} // namespace gtl
