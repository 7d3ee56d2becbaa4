// A fixed-size read-or-write buffer in front of another file (not owned). The first read or
// write decides for the object's whole life whether it serves reading or writing.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"

#include <memory>

namespace gtl {

class GtuBufferFile : public GtuFile {
public:
    GtuBufferFile(GtuFile* pUnderlying, int32_t nBufferSize);
    ~GtuBufferFile() override; // flushes; errors are traced as ignored

    bool IsLoading() const { return m_bLoading; }
    GtuFile* GetUnderlyingFile() const { return m_pFile; }

    std::string OnGetFilePath() override { return m_pFile->OnGetFilePath(); }
    // Whole multiples of the buffer size go straight to the caller; a short read is no error.
    uint64_t OnRead(void* pBuffer, uint64_t nCount) override; // GtuRuntimeError "IsLoading()" after writes
    void OnWrite(const void* pBuffer, uint64_t nCount) override; // GtuRuntimeError "IsStoring()" after reads
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override; // flushes first
    uint64_t OnGetPosition() override; // the logical position
    // Reading: gives the unread bytes back to the underlying file; writing: writes the buffer out.
    void OnFlush() override;
    uint64_t OnGetLength() override;
    void* OnGetDirectBuffer(bool bForReading, uint64_t nOffset, uint64_t nSize) override
    {
        return m_pFile->OnGetDirectBuffer(bForReading, nOffset, nSize);
    }
    void OnReleaseDirectBuffer() override { m_pFile->OnReleaseDirectBuffer(); }

private:
    void Allocate();
    uint64_t ReadUnderlying(unsigned char* pTarget, uint64_t nWanted);

    bool m_bLoading = false;
    int32_t m_nBufferSize;
    GtuFile* m_pFile;
    unsigned char* m_pCurrent = nullptr;
    unsigned char* m_pEnd = nullptr;
    std::unique_ptr<unsigned char[]> m_pBuffer;
};

} // namespace gtl
