/*
 * Finds the polygons that lie outside the selected strips and fans, using only the set's own
 * virtual listings, and hands a whole set to the archive writer for operator<<. The exclusive
 * query lists all polygons, collects the members of the selected runs in one set of excluded
 * indexes, then filters the first list by it. The result therefore keeps the order of
 * GetAllPolygonIndex.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonset.h"

#include "qomall/qom/src/gtl_model/gtmpolygonindexutil.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivewriter.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>
#include <set>
#include <vector>

namespace gtl {

uint64_t GtmPolygonSet::GetAllExclusivePolygonIndex(uint32_t nFlags, uint64_t nAllocatedIndex, int64_t* aiPolygon)
{
    GTU_TRY_BEGIN("GtmPolygonSet::GetAllExclusivePolygonIndex")
        GTU_REQUIRE(nAllocatedIndex == 0 || aiPolygon != nullptr, "nAllocatedIndex == 0 || aiPolygon != NULL");
        if (nFlags == 0) return GetAllPolygonIndex(nAllocatedIndex, aiPolygon);
        const std::vector<int64_t> polygons
            = GtmPolygonIndexUtil::ListAll([this](uint64_t n, int64_t* a) { return GetAllPolygonIndex(n, a); });
        if (polygons.empty()) return 0;
        std::set<int64_t> excluded;
        const auto exclude = [&](auto listRuns, auto listPolygons) {
            for (int64_t iRun : GtmPolygonIndexUtil::ListAll(listRuns)) {
                const uint64_t n = listPolygons(iRun, 0, nullptr);
                // At least one slot, so the second pass gets a real array even for a run without
                // polygons; the min with n below then keeps the filler 0 out of the excluded set.
                std::vector<int64_t> members(static_cast<size_t>(std::max<uint64_t>(n, 1)));
                const uint64_t nGot
                    = std::min<uint64_t>(listPolygons(iRun, members.size(), members.data()), members.size());
                excluded.insert(members.begin(), members.begin() + static_cast<long>(std::min<uint64_t>(nGot, n)));
            }
        };
        if (nFlags & GTM_EXCLUDE_TRI_STRIPS)
            exclude([this](uint64_t n, int64_t* a) { return GetAllTriStripIndex(n, a); },
                    [this](int64_t i, uint64_t n, int64_t* a) { return GetTriStripPolygon(i, n, a); });
        if (nFlags & GTM_EXCLUDE_TRI_FANS)
            exclude([this](uint64_t n, int64_t* a) { return GetAllTriFanIndex(n, a); },
                    [this](int64_t i, uint64_t n, int64_t* a) { return GetTriFanPolygon(i, n, a); });
        if (excluded.empty()) return GetAllPolygonIndex(nAllocatedIndex, aiPolygon);
        uint64_t nKept = 0;
        for (int64_t p : polygons) {
            if (excluded.count(p) != 0) continue;
            // Counting goes on when the room is used up: polygons 5, 6, 7, 8 with 6 excluded and
            // room for 2 write 5 and 7 and return 3.
            if (nKept < nAllocatedIndex) aiPolygon[nKept] = p;
            ++nKept;
        }
        return nKept;
    GTU_TRY_END
}

GtmArchive& operator<<(GtmArchive& ar, const GtmPolygonSet& set)
{
    GTU_TRY_BEGIN("operator<<(GtmArchive&, const GtmPolygonSet&)")
        GtmPolygonSetArchiveWriter writer(ar);
        writer.WritePolygonSet(&set);
        return ar;
    GTU_TRY_END
}

} // namespace gtl
