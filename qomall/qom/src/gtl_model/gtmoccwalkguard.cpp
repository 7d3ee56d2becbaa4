#include "qomall/qom/src/gtl_model/gtmoccwalkguard.h"

#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

namespace {

thread_local uint32_t st_nDepth = 0; // walks nested on this thread

} // namespace

GtmOccWalkGuard::GtmOccWalkGuard(uint8_t& rnFlags, GtmOccWalk eWalk)
    : m_rnFlags(rnFlags), m_nBit(eWalk), m_bMarked(false)
{
    // safety: a chain deeper than the stack allows stops here.
    GTU_REQUIRE(st_nDepth < GTM_OCC_WALK_MAX_DEPTH, "assembly nested too deep");
    ++st_nDepth;
    m_bMarked = (m_rnFlags & m_nBit) == 0;
    m_rnFlags = static_cast<uint8_t>(m_rnFlags | m_nBit);
}

GtmOccWalkGuard::~GtmOccWalkGuard()
{
    --st_nDepth;
    if (m_bMarked) m_rnFlags = static_cast<uint8_t>(m_rnFlags & ~m_nBit);
}

void GtmOccWalkGuard::RequireFirstEntry() const
{
    // safety: a cycle of links read from an archive stops here.
    GTU_REQUIRE(m_bMarked, "!IsCyclicAssembly()");
}

} // namespace gtl
