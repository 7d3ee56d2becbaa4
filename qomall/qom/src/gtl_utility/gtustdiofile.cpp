/*
 * Wraps one C stream at a time and turns its failure results into exceptions. The last operation
 * is remembered across calls, because C forbids going straight from writing to reading, or back,
 * without a flush or positioning call. Reading, writing, seeking and asking the position need an
 * open stream; Close and OnFlush do nothing without one.
 */
#include "qomall/qom/src/gtl_utility/gtustdiofile.h"

#include "qomall/qom/src/gtl_utility/gtucwrappers.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"

namespace gtl {

GtuStdioFile::GtuStdioFile(const char* acPath, const char* acMode)
{
    if (!Open(acPath, acMode)) GtxThrowFileException(GTU_FILE_GENERIC, acPath);
}

// Errors from the final close cannot leave a destructor, so a caller who must know that the data
// was written calls Close first.
GtuStdioFile::~GtuStdioFile()
{
    GTU_NOTHROW_BEGIN("GtuStdioFile::~GtuStdioFile")
        Close();
    GTU_NOTHROW_END
}

bool GtuStdioFile::Open(const char* acPath, const char* acMode)
{
    GTU_TRY_BEGIN("GtuStdioFile::Open")
        Close();
        m_strPath = GtuString(acPath, GtxGetDefaultStringCode());
        // A null path is passed on as null, not as the empty text stored for it. The path stays
        // stored even when opening fails.
        m_pStream = gtx_fopen(acPath ? m_strPath.GetString().c_str() : nullptr, acMode);
        if (m_pStream) m_iLastOperation = NONE;
        return m_pStream != nullptr;
    GTU_TRY_END
}

void GtuStdioFile::Close()
{
    GTU_TRY_BEGIN("GtuStdioFile::Close")
        if (!m_pStream) return;
        const int iClosed = std::fclose(m_pStream);
        // Cleared before the result is checked: fclose ends the stream even on failure, and a kept
        // pointer would be closed a second time by the destructor.
        m_pStream = nullptr;
        m_strPath = GtuString();
        // Mended: bytes still buffered can fail to reach the disk here; that is an error, not a success.
        GTU_REQUIRE(iClosed == 0, "fclose(m_pFile) == 0");
    GTU_TRY_END
}

std::string GtuStdioFile::OnGetFilePath()
{
    GTU_TRY_BEGIN("GtuStdioFile::OnGetFilePath")
        return m_strPath.GetString();
    GTU_TRY_END
}

uint64_t GtuStdioFile::OnRead(void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuStdioFile::OnRead")
        GTU_REQUIRE(m_pStream != nullptr, "m_pFile != NULL");
        // Seeking by 0 keeps the place but satisfies C. It resets the mark to NONE, so READ must
        // be set afterwards.
        if (m_iLastOperation == WRITE) OnSeek(0, GTU_SEEK_CURRENT);
        m_iLastOperation = READ;
        return std::fread(pBuffer, 1, static_cast<size_t>(nCount), m_pStream);
    GTU_TRY_END
}

void GtuStdioFile::OnWrite(const void* pBuffer, uint64_t nCount)
{
    GTU_TRY_BEGIN("GtuStdioFile::OnWrite")
        GTU_REQUIRE(m_pStream != nullptr, "m_pFile != NULL");
        if (m_iLastOperation == READ) OnSeek(0, GTU_SEEK_CURRENT);
        m_iLastOperation = WRITE;
        const size_t nWrite = std::fwrite(pBuffer, 1, static_cast<size_t>(nCount), m_pStream);
        // Success may only mean that the bytes reached the stream's buffer; a later flush or close
        // can still fail.
        GTU_REQUIRE(nWrite == static_cast<size_t>(nCount), "nWrite == (size_t)nCount");
    GTU_TRY_END
}

uint64_t GtuStdioFile::OnSeek(int64_t iOffset, int32_t iOrigin)
{
    GTU_TRY_BEGIN("GtuStdioFile::OnSeek")
        GTU_REQUIRE(m_pStream != nullptr, "m_pFile != NULL");
        // Indexed by the origin: 0 is the start, 1 the current place, 2 the end. The range check
        // must therefore precede the lookup.
        static constexpr int s_origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
        GTU_REQUIRE(iOrigin >= 0 && iOrigin <= 2, "unknown nFrom value.");
        // After a positioning call either reading or writing may follow, so no further seek is
        // needed.
        m_iLastOperation = NONE;
        ::fseeko(m_pStream, static_cast<off_t>(iOffset), s_origins[iOrigin]); // result seen through the position
        return static_cast<uint64_t>(::ftello(m_pStream));
    GTU_TRY_END
}

uint64_t GtuStdioFile::OnGetPosition()
{
    GTU_TRY_BEGIN("GtuStdioFile::OnGetPosition")
        GTU_REQUIRE(m_pStream != nullptr, "m_pFile != NULL");
        return static_cast<uint64_t>(::ftello(m_pStream));
    GTU_TRY_END
}

void GtuStdioFile::OnFlush()
{
    GTU_TRY_BEGIN("GtuStdioFile::OnFlush")
        if (m_pStream) GTU_REQUIRE(std::fflush(m_pStream) == 0, "fflush(m_pFile) == 0");
    GTU_TRY_END
}

uint64_t GtuStdioFile::OnGetLength()
{
    GTU_TRY_BEGIN("GtuStdioFile::OnGetLength")
        return GetLengthBySeek();
    GTU_TRY_END
}

} // namespace gtl
