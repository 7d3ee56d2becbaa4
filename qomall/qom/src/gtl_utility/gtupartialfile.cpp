/*
 * Confines access to a byte range of another file: offsets are translated between the window and
 * the base, checked against the range, then forwarded. No cursor of its own is kept, so moving the
 * base, directly or through another window on it, moves this window too. Construction does not
 * position the base; seek before the first read or write. The base must outlive the window.
 */
#include "qomall/qom/src/gtl_utility/gtupartialfile.h"

#include "qomall/qom/src/gtl_utility/gtutrace.h"

#include <algorithm>

namespace gtl {

GtuPartialFile::GtuPartialFile(uint32_t nMode, GtuFile* pBase, uint64_t nStart, uint64_t nEnd, uint64_t nLimit)
    : m_pBase(pBase), m_nMode(nMode), m_nStart(nStart), m_nEnd(nEnd), m_nLimit(nLimit)
{
}

uint64_t GtuPartialFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuPartialFile::OnRead")
        GTU_REQUIRE(IsReadable(), "IsReadable()");
        const uint64_t nPosition = m_pBase->OnGetPosition();
        // At or past the end a read gives 0 bytes; before it, the count is cut. With end 100 and
        // position 90, a request for 20 reads 10.
        if (nPosition >= m_nEnd) return 0;
        return m_pBase->OnRead(pBuffer, std::min(nCount, m_nEnd - nPosition));
    GTU_TRY_END
}

void GtuPartialFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuPartialFile::OnWrite")
        GTU_REQUIRE(IsWritable(), "IsWritable()");
        const uint64_t nPosition = m_pBase->OnGetPosition();
        // All or nothing: with limit 100 and position 90, 10 bytes pass and 11 throw before
        // anything is written. Testing the position first keeps the subtraction from wrapping.
        GTU_REQUIRE(nPosition <= m_nLimit && nCount <= m_nLimit - nPosition, "Some data cannot be written.");
        if (nCount == 0) return;
        m_pBase->OnWrite(pBuffer, nCount);
        // Overwriting inside the window must not shrink it, hence the larger of both ends.
        m_nEnd = std::max(m_nEnd, m_pBase->OnGetPosition());
    GTU_TRY_END
}

uint64_t GtuPartialFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuPartialFile::OnSeek")
        uint64_t nNew = 0;
        if (iOrigin == GTU_SEEK_CURRENT)
            nNew = m_pBase->OnSeek(iOffset, GTU_SEEK_CURRENT);
        else if (iOrigin == GTU_SEEK_END)
            nNew = m_pBase->OnSeek(static_cast<int64_t>(m_nEnd) + iOffset, GTU_SEEK_BEGIN);
        else
            nNew = m_pBase->OnSeek(static_cast<int64_t>(m_nStart) + iOffset, GTU_SEEK_BEGIN);
        return nNew - m_nStart;
    GTU_TRY_END
}

uint64_t GtuPartialFile::OnGetPosition()
{
    GTU_TRY_BEGIN("GtuPartialFile::OnGetPosition")
        return m_pBase->OnGetPosition() - m_nStart;
    GTU_TRY_END
}

void* GtuPartialFile::OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize)
{
    GTU_TRY_BEGIN("GtuPartialFile::OnGetDirectBuffer")
        const uint64_t nLength = m_nEnd - m_nStart;
        // Compared by subtraction so that a huge offset plus size cannot wrap past the check.
        if (nSize == 0 || nOffset > nLength || nSize > nLength - nOffset) return nullptr;
        return m_pBase->OnGetDirectBuffer(bForReading, m_nStart + nOffset, nSize);
    GTU_TRY_END
}

} // namespace gtl
