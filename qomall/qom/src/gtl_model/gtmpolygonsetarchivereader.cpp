/*
 * Parses a polygon-set block from the archive piece by piece, as the base reader's hooks ask for
 * it. The calls depend on each other through members: ParseArrayTitle stores the item size by
 * which the following vertices, vectors, strips, fans and unknown items are read or skipped.
 * ParsePolygonTitle stores where a polygon record starts and how long it is, and SkipLastOfPolygon
 * uses both after the record's arrays are read. A title must therefore be parsed before its items.
 */
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivereader.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetwriter.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>

namespace gtl {

namespace {
constexpr size_t st_SkipStep = 256;
// Nominal sizes: three 8-byte doubles make 24, two 8-byte indexes make 16. ReadFixedItem sets them
// against the item size of the title.
constexpr uint64_t st_PointSize = 24;
constexpr uint64_t st_RunSize = 16;
} // namespace

void GtmPolygonSetArchiveReader::ReadPolygonSetHeader(uint32_t* peNormalVectorMode, uint32_t* pePolygonSetMode,
                                                      uint32_t* pnIndexSize)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ReadPolygonSetHeader")
        uint32_t nVersion = 0; // not tested
        *m_ar >> nVersion >> *peNormalVectorMode >> *pePolygonSetMode >> *pnIndexSize;
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ReadExpectedEndCode(uint32_t iValue)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ReadExpectedEndCode")
        uint32_t iCode = 0;
        *m_ar >> iCode;
        GTU_REQUIRE(iCode == iValue, "iCode == iValue");
    GTU_TRY_END
}

bool GtmPolygonSetArchiveReader::ParseArrayTitle(uint32_t* piCode, uint64_t* pnCount)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParseArrayTitle")
        *m_ar >> *piCode;
        // The end code stands alone, with no item size or count after it, so the return comes
        // before those reads and leaves *pnCount unset.
        if (*piCode == PSAF_END_OF_ARRAYS) return false;
        *m_ar >> m_nBytePerRecord;
        *pnCount = static_cast<uint64_t>(ReadIndex());
        return true;
    GTU_TRY_END
}

int64_t GtmPolygonSetArchiveReader::ReadIndex()
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ReadIndex")
        int64_t i = 0;
        *m_ar >> i;
        return i;
    GTU_TRY_END
}

// The limit divides the bytes left instead of multiplying the count, which could overflow. With 80
// bytes left and a minimum of 8 per index, 10 passes and 11 throws. A negative count cast to
// unsigned becomes huge and is refused as well.
void GtmPolygonSetArchiveReader::ReadIndexArray(uint64_t nCount, std::vector<int64_t>& ai)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ReadIndexArray")
        // check: a count is never trusted beyond what the input can still hold
        if (nCount > m_ar->GetRemainingBytes() / m_ar->MinIntegerBytes(8))
            GtxThrowArchiveException(GTM_ARCHIVE_END_OF_FILE, m_ar->GetFilePath());
        ai.resize(static_cast<size_t>(nCount));
        for (int64_t& i : ai) *m_ar >> i;
    GTU_TRY_END
}

// Lowers a count to what the input could hold instead of throwing. One index of at least 8 bytes
// plus 24 fixed bytes makes 32 per item, so 1000 items with 320 bytes left become 10. The minimum
// of 1 prevents a division by zero.
uint64_t GtmPolygonSetArchiveReader::CapToInput(uint64_t nCount, uint64_t nIndexesPerItem, uint64_t nFixedBytes)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::CapToInput")
        const uint64_t nItemBytes = std::max<uint64_t>(1, nIndexesPerItem * m_ar->MinIntegerBytes(8) + nFixedBytes);
        return std::min(nCount, m_ar->GetRemainingBytes() / nItemBytes);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::SkipData(uint64_t n)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::SkipData")
        unsigned char abSkip[st_SkipStep];
        while (n > 0) {
            // A read may deliver less than asked, so n falls by what really came; a read of 0
            // bytes has to throw or the loop would never end.
            const size_t nRead = m_ar->Read(abSkip, static_cast<size_t>(std::min<uint64_t>(n, st_SkipStep)));
            GTU_REQUIRE(nRead != 0, "nRead != 0");
            n -= nRead;
        }
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::SkipUnreadRecord(uint64_t nByteRead)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::SkipUnreadRecord")
        GTU_REQUIRE(nByteRead <= m_nBytePerRecord, "nByteRead <= m_nBytePerRecord");
        SkipData(m_nBytePerRecord - nByteRead);
    GTU_TRY_END
}

template <class ReadFields> void GtmPolygonSetArchiveReader::ReadFixedItem(uint64_t nNominalSize, ReadFields readFields)
{
    if (m_nBytePerRecord == 0) {
        GtmSerialSizeScope chunk(*m_ar);
        readFields();
        chunk.End();
        return;
    }
    readFields();
    SkipUnreadRecord(nNominalSize);
}

void GtmPolygonSetArchiveReader::ParsePoint(int64_t* pi, double (&ad)[3])
{
    *pi = ReadIndex();
    // The index is read before this call because the item size does not count it; the same holds
    // for runs and skipped items.
    ReadFixedItem(st_PointSize, [&] { *m_ar >> ad; });
}

void GtmPolygonSetArchiveReader::ParseVertex(int64_t* piVertex, double (&adCoord)[3])
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParseVertex")
        ParsePoint(piVertex, adCoord);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParseVector(int64_t* piVector, double (&adVector)[3])
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParseVector")
        ParsePoint(piVector, adVector);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParsePolygonTitle(int64_t* piPolygon, uint32_t* pnFlags, uint64_t* pnCount)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParsePolygonTitle")
        *piPolygon = ReadIndex();
        // A raw archive stores no record length, so the size is reset to 0 rather than kept from
        // the previous polygon.
        m_nPolygonRecordSize = 0;
        if (!m_ar->IsRaw()) *m_ar >> m_nPolygonRecordSize;
        // Taken after the length is read, so the length counts from the flags onward.
        m_nPolygonRecordStart = m_ar->GetReadingPositionInFile();
        *m_ar >> *pnFlags;
        *pnCount = static_cast<uint64_t>(ReadIndex());
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParsePolygonArrayOfVertexNumInLoop(uint64_t nCount, std::vector<int64_t>& anTVertex)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParsePolygonArrayOfVertexNumInLoop")
        ReadIndexArray(nCount, anTVertex);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParsePolygonTVertexArrayForOneLoop(uint64_t nCount, std::vector<int64_t>& aiVertex)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParsePolygonTVertexArrayForOneLoop")
        ReadIndexArray(nCount, aiVertex);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParsePolygonTVertexNormalVectorArrayForOneLoop(uint64_t nCount,
                                                                                std::vector<int64_t>& aiNormal)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParsePolygonTVertexNormalVectorArrayForOneLoop")
        ReadIndexArray(nCount, aiNormal);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::SkipLastOfPolygon()
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::SkipLastOfPolygon")
        if (m_ar->IsRaw()) return;
        // A record starting at 100 with length 60 ends at 160; if reading stopped at 140, 20 bytes
        // are skipped. At or past the end nothing is skipped.
        const uint64_t nEnd = m_nPolygonRecordStart + m_nPolygonRecordSize;
        const uint64_t nPosition = m_ar->GetReadingPositionInFile();
        if (nEnd > nPosition) SkipData(nEnd - nPosition);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParsePolygonGroup(int64_t* piGroup, std::vector<int64_t>& aiPolygon)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParsePolygonGroup")
        *piGroup = ReadIndex();
        // A group sits in a size chunk whatever item size its title gave, as its polygon list
        // varies in length.
        GtmSerialSizeScope chunk(*m_ar);
        ReadIndexArray(static_cast<uint64_t>(ReadIndex()), aiPolygon);
        chunk.End();
    GTU_TRY_END
}

// Shared by strips and fans, whose items have the same layout: an ordinal, then a pair of indexes.
void GtmPolygonSetArchiveReader::ParseRun(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run)
{
    *piOrdinal = ReadIndex();
    ReadFixedItem(st_RunSize, [&] {
        run.first = ReadIndex();
        run.second = ReadIndex();
    });
}

void GtmPolygonSetArchiveReader::ParseStrip(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParseStrip")
        ParseRun(piOrdinal, run);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::ParseFan(int64_t* piOrdinal, std::pair<int64_t, int64_t>& run)
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::ParseFan")
        ParseRun(piOrdinal, run);
    GTU_TRY_END
}

void GtmPolygonSetArchiveReader::SkipArrayItem()
{
    GTU_TRY_BEGIN("GtmPolygonSetArchiveReader::SkipArrayItem")
        ReadIndex();
        if (m_nBytePerRecord == 0) {
            // Opening the chunk and ending it at once passes over its contents without knowing
            // their layout.
            GtmSerialSizeScope chunk(*m_ar);
            chunk.End();
            return;
        }
        SkipData(m_nBytePerRecord);
    GTU_TRY_END
}

} // namespace gtl
