/*
 * Rebuilds a polygon set from a block whose fields are supplied by the virtual Parse methods of a
 * derived class. Each array title is matched to an item reader, which parses one item, replaces
 * its file indexes by set indexes and adds it to the target. The index maps filled by one array
 * are looked up by later ones, so vertices and vectors must precede the polygons that use them,
 * and polygons must precede groups, strips and fans. Target and maps are members shared by the
 * item readers, valid only while ReadPolygonSetGeometry runs.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonsetreader.h"

#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetwriter.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <array>

namespace gtl {

namespace {

// The array codes the reader knows: item reader, the least an item takes in the input (for
// capping reservations) and the reservation itself (count + 1 entries of the array read).
struct KnownArray {
    uint32_t iCode;
    void (GtmPolygonSetReader::*readItem)();
    // For a strip or fan these are the ordinal and both ends, hence 3; for a polygon or group, its
    // index and a count, hence 2.
    uint64_t nIndexesPerItem;
    uint64_t nFixedBytes;
};

} // namespace

void GtmPolygonSetReader::ReadPolygonSet(GtmDefaultPolygonSet* pzPolySet)
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadPolygonSet")
        GTU_REQUIRE(pzPolySet != nullptr, "pzPolySet != NULL");
        uint32_t eNormalVectorMode = 0, ePolygonSetMode = 0, nIndexSize = 0;
        ReadPolygonSetHeader(&eNormalVectorMode, &ePolygonSetMode, &nIndexSize);
        // Tested before Initialize, so a block refused for its index size leaves the target's
        // contents alone. A size of 63 passes, 64 does not.
        GTU_REQUIRE(nIndexSize < 64, "This polygon model is too large and this program cannot open it.");
        pzPolySet->Initialize(eNormalVectorMode);
        // The group map is required by the geometry read but is not handed on from here; callers
        // who need it use ReadPolygonSetGeometry.
        IndexMap zPolygonGroupMap;
        ReadPolygonSetGeometry(pzPolySet, &zPolygonGroupMap);
    GTU_TRY_END
}

void GtmPolygonSetReader::Forget()
{
    m_pzPolySet = nullptr;
    m_zVertexIndexMap.clear();
    m_zVectorIndexMap.clear();
    m_zPolygonIndexMap.clear();
    // Only the pointer is dropped; the map belongs to the caller and keeps its entries.
    m_pzPolygonGroupMap = nullptr;
}

void GtmPolygonSetReader::ReadPolygonSetGeometry(GtmDefaultPolygonSet* pzPolySet, IndexMap* pzPolygonGroupMap)
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadPolygonSetGeometry")
        GTU_REQUIRE(pzPolySet != nullptr, "pzPolySet != NULL");
        GTU_REQUIRE(pzPolygonGroupMap != nullptr, "pzPolygonGroupMap != NULL");
        // Clears the maps of any earlier block, so an index can only resolve to something read
        // from this one.
        Forget();
        m_pzPolySet = pzPolySet;
        m_pzPolygonGroupMap = pzPolygonGroupMap;
        m_pzPolygonGroupMap->clear();
        // The members must not keep pointing to the caller's objects after a failure. The
        // exception itself goes on unchanged.
        try {
            ReadArraysInElement();
        } catch (...) {
            Forget();
            throw;
        }
        Forget();
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadArraysInElement()
{
    // Arrays are taken in the order they come, and a code may occur more than once; the maps then
    // go on growing across its arrays.
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadArraysInElement")
        uint32_t iCode = 0;
        uint64_t nCount = 0;
        while (ParseArrayTitle(&iCode, &nCount)) ReadArrayInPolygonSet(iCode, nCount);
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadArrayInPolygonSet(uint32_t iCode, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadArrayInPolygonSet")
        static const std::array<KnownArray, 6> s_known = {{
            {PSAF_VERTEX_ARRAY, &GtmPolygonSetReader::ReadVertex, 1, PSAF_VERTEX_SIZE},
            {PSAF_VECTOR_ARRAY, &GtmPolygonSetReader::ReadVector, 1, PSAF_VECTOR_SIZE},
            {PSAF_POLYGON_ARRAY, &GtmPolygonSetReader::ReadPolygon, 2, 0},
            {PSAF_POLYGON_GROUP_ARRAY, &GtmPolygonSetReader::ReadPolygonGroup, 2, 0},
            {PSAF_TRI_STRIP_ARRAY, &GtmPolygonSetReader::ReadStrip, 3, 0},
            {PSAF_TRI_FAN_ARRAY, &GtmPolygonSetReader::ReadFan, 3, 0},
        }};
        // Stays in force when no table entry matches, so an unknown array is passed over item by
        // item and its end code is still consumed.
        void (GtmPolygonSetReader::*readItem)() = &GtmPolygonSetReader::SkipArrayItem;
        for (const KnownArray& known : s_known) {
            if (known.iCode != iCode) continue;
            readItem = known.readItem;
            // The count of a title is not trusted: room only for what the input can still hold.
            const uint64_t nRoom = CapToInput(nCount, known.nIndexesPerItem, known.nFixedBytes) + 1;
            // Only codes from the table get here, so default means fans. A new table entry needs
            // its own case, or it would reserve fans.
            switch (iCode) {
            case PSAF_VERTEX_ARRAY: m_pzPolySet->ReserveVertices(nRoom); break;
            case PSAF_VECTOR_ARRAY: m_pzPolySet->ReserveVectors(nRoom); break;
            // The second figure is for t-vertices, estimated at three per polygon and capped
            // again. With 10 polygons that all fit, nRoom is 11 and the estimate is 3 * 10 + 1 =
            // 31, if the input can hold 30 indexes.
            case PSAF_POLYGON_ARRAY: m_pzPolySet->ReservePolygons(nRoom, CapToInput(3 * (nRoom - 1), 1, 0) + 1); break;
            case PSAF_POLYGON_GROUP_ARRAY: m_pzPolySet->ReservePolygonGroups(nRoom); break;
            case PSAF_TRI_STRIP_ARRAY: m_pzPolySet->ReserveTriStrips(nRoom); break;
            default: m_pzPolySet->ReserveTriFans(nRoom); break;
            }
        }
        // The title's full count is passed, not nRoom: the cap limits memory, not the number of
        // items read.
        ReadArray(nCount, readItem);
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadArray(uint64_t nCount, void (GtmPolygonSetReader::*readItem)())
{
    // Every item takes at least one byte of the input, so a lying count ends at its end.
    for (uint64_t i = 0; i < nCount; ++i) (this->*readItem)();
    // Needed after the last item even when the count is 0; it also brings the input to the next
    // title.
    ReadExpectedEndCode(PSAF_END_OF_ARRAY);
}

void GtmPolygonSetReader::ReadVertex()
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadVertex")
        int64_t iVertex = 0;
        double ad[3] = {};
        ParseVertex(&iVertex, ad);
        // If a file index occurs twice, both vertices stay in the set and later lookups find the
        // second one.
        m_zVertexIndexMap[iVertex] = m_pzPolySet->AddVertex({ad[0], ad[1], ad[2]});
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadVector()
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadVector")
        int64_t iVector = 0;
        double ad[3] = {};
        ParseVector(&iVector, ad);
        // Vectors have a map of their own, so vector 5 and vertex 5 do not collide.
        m_zVectorIndexMap[iVector] = m_pzPolySet->AddVector({ad[0], ad[1], ad[2]});
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadPolygon()
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadPolygon")
        int64_t iPolygon = 0;
        uint32_t nFlags = 0;
        uint64_t nCount = 0;
        ParsePolygonTitle(&iPolygon, &nFlags, &nCount);
        // The title's count has two meanings: with the loop-count flag it is the number of loops,
        // otherwise the t-vertex count of the only loop. Flags 0 and count 4 give the list {4}, so
        // the loop below serves both forms.
        std::vector<int64_t> anTVertex;
        if (nFlags & PSAF_POLYGON_WITH_LOOP_COUNTS)
            ParsePolygonArrayOfVertexNumInLoop(nCount, anTVertex);
        else
            anTVertex.assign(1, static_cast<int64_t>(nCount));
        std::vector<int64_t> aiVertex, aiNormal;
        for (size_t l = 0; l < anTVertex.size(); ++l) {
            const auto n = static_cast<uint64_t>(anTVertex[l]);
            ParsePolygonTVertexArrayForOneLoop(n, aiVertex);
            // Mapping comes before adding, so an unknown index in the first loop fails before the
            // polygon exists. A failure in a later loop leaves the polygon with the loops added so
            // far.
            ModifyIndexToMappedIndex(aiVertex, m_zVertexIndexMap);
            const bool bNormals = (nFlags & PSAF_POLYGON_WITH_NORMALS) != 0;
            if (bNormals) {
                ParsePolygonTVertexNormalVectorArrayForOneLoop(n, aiNormal);
                ModifyIndexToMappedIndex(aiNormal, m_zVectorIndexMap);
            }
            // A loop of no t-vertices is passed with count 0 and an array that is there.
            const int64_t iNone = 0;
            const int64_t* pVertex = aiVertex.empty() ? &iNone : aiVertex.data();
            const int64_t* pNormal = !bNormals ? nullptr : aiNormal.empty() ? &iNone : aiNormal.data();
            // The first loop creates the polygon and the others attach to the last one added, so
            // no other polygon may be added in between.
            if (l == 0)
                m_zPolygonIndexMap[iPolygon] = m_pzPolySet->AddPolygon(n, pVertex, pNormal, nullptr);
            else
                m_pzPolySet->AddInnerLoopToLastPolygon(n, pVertex, pNormal, nullptr);
        }
        // Must follow the last loop, so that the next item starts at its own index.
        SkipLastOfPolygon();
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadPolygonGroup()
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadPolygonGroup")
        int64_t iOldIndex = 0;
        std::vector<int64_t> aiPolygon;
        ParsePolygonGroup(&iOldIndex, aiPolygon);
        ModifyIndexToMappedIndex(aiPolygon, m_zPolygonIndexMap);
        const int64_t iGroup = m_pzPolySet->AddPolygonGroup(aiPolygon);
        (*m_pzPolygonGroupMap)[iOldIndex] = iGroup;
        // Unlike the other items, a group must keep its file index. The group is already added and
        // mapped when this test fails.
        GTU_REQUIRE(iGroup == iOldIndex, "iGroup == iOldIndex");
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadRun(void (GtmPolygonSetReader::*parse)(int64_t*, std::pair<int64_t, int64_t>&),
                                  void (GtmDefaultPolygonSet::*add)(int64_t, int64_t))
{
    int64_t iOrdinal = 0; // not read back
    std::pair<int64_t, int64_t> run;
    (this->*parse)(&iOrdinal, run);
    // Both ends must be polygons of the block (a missing one would become polygon 0).
    std::vector<int64_t> ai = {run.first, run.second};
    // Only the ends are looked up. If file polygons 5 and 7 became 4 and 6, the call below is
    // add(4, 7), as the end passed is one past the last polygon.
    ModifyIndexToMappedIndex(ai, m_zPolygonIndexMap);
    (m_pzPolySet->*add)(ai[0], ai[1] + 1);
}

void GtmPolygonSetReader::ReadStrip()
{
    // ParseStrip is virtual, so the call through the member pointer still reaches the derived
    // class's parser.
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadStrip")
        ReadRun(&GtmPolygonSetReader::ParseStrip, &GtmDefaultPolygonSet::AddTriStrip);
    GTU_TRY_END
}

void GtmPolygonSetReader::ReadFan()
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ReadFan")
        ReadRun(&GtmPolygonSetReader::ParseFan, &GtmDefaultPolygonSet::AddTriFan);
    GTU_TRY_END
}

void GtmPolygonSetReader::ModifyIndexToMappedIndex(std::vector<int64_t>& ai, const IndexMap& zIndexMap)
{
    GTU_TRY_BEGIN("GtmPolygonSetReader::ModifyIndexToMappedIndex")
        for (int64_t& i : ai) {
            // Uses find because a missing index must fail, not become 0. Entries are replaced in
            // place, so those before the failing one are already changed: with 10 -> 1 and 12 ->
            // 2, {10, 12} becomes {1, 2}.
            const auto itFound = zIndexMap.find(i);
            GTU_REQUIRE(itFound != zIndexMap.end(), "itFound != zIndexMap.end()");
            i = itFound->second;
        }
    GTU_TRY_END
}

} // namespace gtl
