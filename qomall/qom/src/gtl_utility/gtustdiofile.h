// A GtuFile over a C-library stream (64-bit positions). Switching between reading and writing
// inserts the positioning call that C streams need in between.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

#include <cstdio>

namespace gtl {

class GtuStdioFile : public GtuFile {
public:
    // Opens acPath with the fopen mode; throws GtuFileException (cause 1, the path) when it fails.
    GtuStdioFile(const char* acPath, const char* acMode);
    ~GtuStdioFile() override;

    // Closes any open stream, then opens acPath; returns whether a stream was opened.
    bool Open(const char* acPath, const char* acMode);
    // Closes the stream and forgets the path; GtuRuntimeError when buffered bytes could not be
    // written (the stream is closed all the same).
    void Close();

    std::string OnGetFilePath() override;
    uint64_t OnRead(void* pBuffer, uint64_t nCount) override;
    void OnWrite(const void* pBuffer, uint64_t nCount) override; // GtuRuntimeError on a short write
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override; // GtuRuntimeError on an unknown origin
    uint64_t OnGetPosition() override;
    void OnFlush() override; // GtuRuntimeError when the flush fails
    uint64_t OnGetLength() override;

private:
    enum LastOperation : int32_t { NONE = 0, WRITE = 1, READ = 2 };
    FILE* m_pStream = nullptr;
    GtuString m_strPath;
    int32_t m_iLastOperation = NONE;
};

} // namespace gtl
