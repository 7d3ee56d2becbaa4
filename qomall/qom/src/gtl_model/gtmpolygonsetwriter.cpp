/*
 * Walks a polygon set and drives the virtual Write methods, which a derived class turns into
 * output. WritePolygonSet emits the header, the geometry and the final end code;
 * WritePolygonSetGeometry emits the arrays alone. Each array is a title with its count, that many
 * items and an end code. Polygons come after the vertices and vectors they refer to, and groups,
 * strips and fans after the polygons, since a reader resolves indexes against what it has already
 * read.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonsetwriter.h"

#include "qomall/qom/src/gtl_model/gtmpolygonindexutil.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

void GtmPolygonSetWriter::WritePolygonSet(const GtmPolygonSet* pSet)
{
    GTU_TRY_BEGIN("GtmPolygonSetWriter::WritePolygonSet")
        if (pSet == nullptr) {
            WritePolygonSetHeader(PSAF_FORMAT_VERSION, GTM_NORM_VEC_MODE_UNKNOWN, 0, 0);
        } else {
            GtmPolygonSet& set = Queried(*pSet);
            WritePolygonSetHeader(PSAF_FORMAT_VERSION, set.GetNormalVectorMode(), set.GetPolygonSetMode(),
                                  set.GetRequiredIndexSize());
            WritePolygonSetGeometry(*pSet);
        }
        // Written for a null set too. WritePolygonSetGeometry does not write it, so a caller using
        // that method alone must add the end code.
        WriteEndOfArrays();
    GTU_TRY_END
}

void GtmPolygonSetWriter::WritePolygonSetGeometry(const GtmPolygonSet& constSet)
{
    GTU_TRY_BEGIN("GtmPolygonSetWriter::WritePolygonSetGeometry")
        GtmPolygonSet& set = Queried(constSet);
        // A query with size 0 and no buffer returns the number of items. The titles announce these
        // counts while the items come from a later listing, so the set must not change during the
        // write.
        const uint64_t nVertices = set.GetAllVertexIndex(0, nullptr);
        const uint64_t nVectors = set.GetAllVectorIndex(0, nullptr);
        const uint64_t nPolygons = set.GetAllPolygonIndex(0, nullptr);
        const uint64_t nGroups = set.GetAllPolygonGroupIndex(0, nullptr);
        const uint64_t nStrips = set.GetAllTriStripIndex(0, nullptr);
        const uint64_t nFans = set.GetAllTriFanIndex(0, nullptr);
        // Turns a member query into the two-argument callable that ListAll takes, so one lambda
        // serves all the listings.
        const auto list = [](uint64_t (GtmPolygonSet::*query)(uint64_t, int64_t*), GtmPolygonSet& s) {
            return GtmPolygonIndexUtil::ListAll([&](uint64_t n, int64_t* a) { return (s.*query)(n, a); });
        };
        if (nVertices > 0) {
            WriteVertexArrayTitle(nVertices);
            for (int64_t i : list(&GtmPolygonSet::GetAllVertexIndex, set)) {
                const std::array<double, 3> p = set.GetVertexCoord(i);
                // WriteVertex takes a reference to a plain array of three doubles, which
                // std::array does not convert to; the braces build a temporary one for the call.
                WriteVertex(i, {p[0], p[1], p[2]});
            }
            WriteEndOfArray();
        }
        if (nVectors > 0) {
            WriteVectorArrayTitle(nVectors);
            for (int64_t i : list(&GtmPolygonSet::GetAllVectorIndex, set)) {
                const std::array<double, 3> v = set.GetVector(i);
                WriteVector(i, {v[0], v[1], v[2]});
            }
            WriteEndOfArray();
        }
        if (nPolygons > 0) {
            WritePolygonArrayTitle(nPolygons);
            for (int64_t i : list(&GtmPolygonSet::GetAllPolygonIndex, set)) WritePolygon(constSet, i);
            WriteEndOfArray();
        }
        if (nGroups > 0) {
            WritePolygonGroupArrayTitle(nGroups);
            for (int64_t i : list(&GtmPolygonSet::GetAllPolygonGroupIndex, set))
                WritePolygonGroup(i, GtmPolygonIndexUtil::ListAll([&](uint64_t n, int64_t* a) {
                                      // The callback captures the group index i, because this
                                      // query takes it ahead of the size and buffer and so does
                                      // not fit list.
                                      return set.GetAllPolygonIndexInPolygonGroup(i, n, a);
                                  }));
            WriteEndOfArray();
        }
        // A run is written as its ordinal (from 1), its first and its last polygon.
        const auto writeRuns = [&](uint64_t nRuns, uint64_t (GtmPolygonSet::*listRuns)(uint64_t, int64_t*),
                                   uint64_t (GtmPolygonSet::*runPolygons)(int64_t, uint64_t, int64_t*),
                                   void (GtmPolygonSetWriter::*title)(uint64_t),
                                   void (GtmPolygonSetWriter::*item)(int64_t, const GtmPolygonRunEnds&)) {
            // Leaves out title and end code together, as for the other empty arrays.
            if (nRuns == 0) return;
            (this->*title)(nRuns);
            int64_t iOrdinal = 0;
            for (int64_t iRun : list(listRuns, set)) {
                // The strip or fan index doubles as the index of its first polygon, and its
                // polygons are numbered consecutively. With iRun 5 and n 3 the ends are 5 and 5 +
                // 3 - 1 = 7.
                const uint64_t n = (set.*runPolygons)(iRun, 0, nullptr);
                (this->*item)(++iOrdinal, {iRun, static_cast<int64_t>(static_cast<uint64_t>(iRun) + n - 1)});
            }
            WriteEndOfArray();
        };
        // The same lambda writes both kinds, strips first to keep the order of the array codes;
        // ordinals restart at 1 for the fans.
        writeRuns(nStrips, &GtmPolygonSet::GetAllTriStripIndex, &GtmPolygonSet::GetTriStripPolygon,
                  &GtmPolygonSetWriter::WriteTriStripArrayTitle, &GtmPolygonSetWriter::WriteTriStrip);
        writeRuns(nFans, &GtmPolygonSet::GetAllTriFanIndex, &GtmPolygonSet::GetTriFanPolygon,
                  &GtmPolygonSetWriter::WriteTriFanArrayTitle, &GtmPolygonSetWriter::WriteTriFan);
    GTU_TRY_END
}

} // namespace gtl
