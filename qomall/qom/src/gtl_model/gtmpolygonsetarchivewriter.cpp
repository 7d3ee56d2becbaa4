/*
 * Lays the polygon-set block into a GtmArchive, one virtual call of GtmPolygonSetWriter at a time.
 * The base class decides which arrays come and in what order; the methods here only turn each
 * title, item or end code into stream fields. Indexes and counts funnel through WriteIndex, while
 * codes, sizes, flags and modes go to the archive directly. Nothing here checks the call order, so
 * a title, its announced number of items and the end code must come from the caller in that
 * sequence.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivewriter.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

void GtmPolygonSetArchiveWriter::WritePolygonSetHeader(uint32_t, uint32_t eNormalVectorMode, uint32_t ePolygonSetMode,
                                                       uint32_t nRequiredIndexSize)
{
    // The unnamed first argument is dropped: the stream carries PSAF_FORMAT_VERSION whatever
    // version the caller passes.
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WritePolygonSetHeader")
        *m_ar << PSAF_FORMAT_VERSION << eNormalVectorMode << ePolygonSetMode << nRequiredIndexSize;
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteArrayTitle(uint32_t nCode, uint64_t nCount, uint32_t nItemSize)
{
    // The stream order is code, item size, count, which differs from the parameter order. The
    // count goes through WriteIndex and so has the coding of an index, not of a u32.
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteArrayTitle")
        *m_ar << nCode << nItemSize;
        WriteIndex(static_cast<int64_t>(nCount));
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteIndex(int64_t i)
{
    // The int64_t argument selects the archive's operator, so passing a narrower type here would
    // change the field written.
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteIndex")
        *m_ar << i;
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteIndexArray(bool bWithCount, const std::vector<int64_t>& ai)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteIndexArray")
        if (bWithCount) WriteIndex(static_cast<int64_t>(ai.size()));
        for (int64_t i : ai) WriteIndex(i);
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WritePoint(const char* acOperation, int64_t i, const double (&ad)[3], uint32_t nSize,
                                            const char* acSizeTest)
{
    GTU_TRY_BEGIN(acOperation)
        WriteIndex(i);
        // The position is taken after the index, so the difference covers the three doubles alone:
        // 3 * 8 = 24 bytes. The test runs after the write, so on failure the bytes are already in
        // the archive.
        const uint64_t nBeginPos = m_ar->GetStoringPositionInFile();
        *m_ar << ad;
        GTU_REQUIRE(m_ar->GetStoringPositionInFile() - nBeginPos == nSize, acSizeTest);
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteVertexArrayTitle(uint64_t nCount)
{
    WriteArrayTitle(PSAF_VERTEX_ARRAY, nCount, PSAF_VERTEX_SIZE);
}

void GtmPolygonSetArchiveWriter::WriteVertex(int64_t iVertex, const double (&adCoord)[3])
{
    WritePoint("GtmPolygonSetArchiveWriter::WriteVertex", iVertex, adCoord, PSAF_VERTEX_SIZE,
               "m_ar.GetStoringPositionInFile() - nBeginPos == PSAF_VERTEX_SIZE");
}

void GtmPolygonSetArchiveWriter::WriteVectorArrayTitle(uint64_t nCount)
{
    WriteArrayTitle(PSAF_VECTOR_ARRAY, nCount, PSAF_VECTOR_SIZE);
}

void GtmPolygonSetArchiveWriter::WriteVector(int64_t iVector, const double (&adVector)[3])
{
    WritePoint("GtmPolygonSetArchiveWriter::WriteVector", iVector, adVector, PSAF_VECTOR_SIZE,
               "m_ar.GetStoringPositionInFile() - nBeginPos == PSAF_VECTOR_SIZE");
}

void GtmPolygonSetArchiveWriter::WritePolygonArrayTitle(uint64_t nCount)
{
    // Item size 0 because polygons vary in length and each one carries its own size chunk.
    WriteArrayTitle(PSAF_POLYGON_ARRAY, nCount, 0);
}

void GtmPolygonSetArchiveWriter::WritePolygon(const GtmPolygonSet& constSet, int64_t iPolygon)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WritePolygon")
        GtmPolygonSet& set = Queried(constSet);
        // The first query, with no buffer, only asks for the number of loops.
        m_aiLoop.resize(static_cast<size_t>(set.GetAllLoopIndexInPolygon(iPolygon, 0, nullptr)));
        // The second query fills the buffer. Its answer may only shrink the list: after a first
        // answer of 2, an answer of 1 leaves one loop and an answer of 3 still leaves 2, since
        // only 2 entries had room.
        m_aiLoop.resize(static_cast<size_t>(std::min<uint64_t>(
            set.GetAllLoopIndexInPolygon(iPolygon, m_aiLoop.size(), m_aiLoop.data()), m_aiLoop.size())));
        uint32_t nFlags = 0;
        if (set.GetNormalVectorMode() == GTM_NORM_VEC_MODE_PER_TVERTEX) nFlags |= PSAF_POLYGON_WITH_NORMALS;
        // Tested as "not one" so that a polygon without loops also writes a count list (just the
        // count 0) and front() below is never called on an empty vector. Two loops with t-vertex
        // normals give flags 1 | 2 = 3.
        if (m_aiLoop.size() != 1) nFlags |= PSAF_POLYGON_WITH_LOOP_COUNTS;
        m_anLoopTVertexCount.clear();
        for (int64_t iLoop : m_aiLoop)
            m_anLoopTVertexCount.push_back(
                static_cast<int64_t>(set.GetAllTVertexIndexInLoop(iPolygon, iLoop, 0, nullptr)));
        WriteIndex(iPolygon);
        // The index stays outside the chunk; flags, counts and loops go inside, up to End. A
        // triangle with one loop and no normals holds 4 + 8 + 3 * 8 = 36 bytes when indexes take 8
        // bytes.
        GtmSerialSizeScope chunk(*m_ar);
        *m_ar << nFlags;
        if (nFlags & PSAF_POLYGON_WITH_LOOP_COUNTS)
            WriteIndexArray(true, m_anLoopTVertexCount);
        else
            WriteIndex(m_anLoopTVertexCount.front());
        for (size_t l = 0; l < m_aiLoop.size(); ++l) {
            m_aiTVertex.resize(static_cast<size_t>(m_anLoopTVertexCount[l]));
            const uint64_t nGot
                = set.GetAllTVertexIndexInLoop(iPolygon, m_aiLoop[l], m_aiTVertex.size(), m_aiTVertex.data());
            // The count written above is what the loop holds; a set that answers otherwise is refused.
            GTU_REQUIRE(nGot == m_aiTVertex.size(), "nTVertex == GetAllTVertexIndexInLoop()");
            // T-vertex indexes are local to the loop and are not stored; their order in the stream
            // stands for them.
            for (int64_t iTVertex : m_aiTVertex) WriteIndex(set.GetTVertexVertexIndex(iPolygon, m_aiLoop[l], iTVertex));
            // Normals follow the whole loop and are not interleaved: v0 v1 v2 n0 n1 n2. The reader
            // fetches the two lists in separate calls and relies on this.
            if (nFlags & PSAF_POLYGON_WITH_NORMALS)
                for (int64_t iTVertex : m_aiTVertex)
                    WriteIndex(set.GetTVertexNormalVectorIndex(iPolygon, m_aiLoop[l], iTVertex));
        }
        chunk.End();
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WritePolygonGroupArrayTitle(uint64_t nCount)
{
    WriteArrayTitle(PSAF_POLYGON_GROUP_ARRAY, nCount, 0);
}

void GtmPolygonSetArchiveWriter::WritePolygonGroup(int64_t iGroup, const std::vector<int64_t>& aiPolygon)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WritePolygonGroup")
        WriteIndex(iGroup);
        GtmSerialSizeScope chunk(*m_ar);
        // The count is always included, as an empty group must still be told from one with
        // polygons.
        WriteIndexArray(true, aiPolygon);
        chunk.End();
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteRun(int64_t iOrdinal, const GtmPolygonRunEnds& run)
{
    // The ordinal is the item's index; the two ends after it make up the 16 bytes of
    // PSAF_RUN_SIZE.
    WriteIndex(iOrdinal);
    WriteIndex(run.first);
    WriteIndex(run.second);
}

void GtmPolygonSetArchiveWriter::WriteTriStripArrayTitle(uint64_t nCount)
{
    WriteArrayTitle(PSAF_TRI_STRIP_ARRAY, nCount, PSAF_RUN_SIZE);
}

void GtmPolygonSetArchiveWriter::WriteTriStrip(int64_t iOrdinal, const GtmPolygonRunEnds& run)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteTriStrip")
        WriteRun(iOrdinal, run);
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteTriFanArrayTitle(uint64_t nCount)
{
    WriteArrayTitle(PSAF_TRI_FAN_ARRAY, nCount, PSAF_RUN_SIZE);
}

void GtmPolygonSetArchiveWriter::WriteTriFan(int64_t iOrdinal, const GtmPolygonRunEnds& run)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteTriFan")
        WriteRun(iOrdinal, run);
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteEndOfArrays()
{
    // This code stands where the next array code would be, which is how a reader knows that no
    // array follows.
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteEndOfArrays")
        *m_ar << PSAF_END_OF_ARRAYS;
    GTU_TRY_END
}

void GtmPolygonSetArchiveWriter::WriteEndOfArray()
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveWriter::WriteEndOfArray")
        *m_ar << PSAF_END_OF_ARRAY;
    GTU_TRY_END
}

} // namespace gtl
