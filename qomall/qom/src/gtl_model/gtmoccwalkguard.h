// A walk of the assembly that follows occurrence and instance links from object to object
// (configuring up to the root, mirroring down a base chain, deleting down a tree, looking a
// property up along a base chain): the guard marks the walk as running on one object for as long
// as the object's part of the walk runs, and counts the walks nested on the calling thread.
//
// safety: links read from an archive can form a cycle (an occurrence that is its own base, an
// instance whose child occurrence is its parent) or a chain deeper than the stack allows. A walk
// that comes back to an object it is running on reports a re-entry, and more than
// GTM_OCC_WALK_MAX_DEPTH nested walks raise GtuRuntimeError "assembly nested too deep", so neither
// recurses without end.
#pragma once

#include <cstdint>

namespace gtl {

// The most walks nested on one thread (a real assembly nests a few dozen levels).
constexpr uint32_t GTM_OCC_WALK_MAX_DEPTH = 1000;

// The walks, one bit each in the object's walk flags (never stored).
enum GtmOccWalk : uint8_t {
    GTM_OCC_WALK_CONFIGURE = 1,
    GTM_OCC_WALK_BUILD_CHILDREN = 2,
    GTM_OCC_WALK_BUILD_DERIVED = 4,
    GTM_OCC_WALK_INSERT = 8,
    GTM_OCC_WALK_DELETE = 16,
    GTM_OCC_WALK_LOOKUP = 32,
    GTM_OCC_WALK_COLLECT = 64,
    GTM_OCC_WALK_EMPTY = 128,
};

class GtmOccWalkGuard {
public:
    // Marks the walk in rnFlags (a re-entry leaves the mark to the walk that set it). Raises
    // GtuRuntimeError "assembly nested too deep" beyond GTM_OCC_WALK_MAX_DEPTH nested walks.
    GtmOccWalkGuard(uint8_t& rnFlags, GtmOccWalk eWalk);
    ~GtmOccWalkGuard();
    GtmOccWalkGuard(const GtmOccWalkGuard&) = delete;
    GtmOccWalkGuard& operator=(const GtmOccWalkGuard&) = delete;

    // Whether the walk was already running on the object: its links form a cycle.
    bool IsReentry() const { return !m_bMarked; }
    // Raises GtuRuntimeError "!IsCyclicAssembly()" on a re-entry.
    void RequireFirstEntry() const;

private:
    uint8_t& m_rnFlags;
    uint8_t m_nBit;
    bool m_bMarked;
};

} // namespace gtl
