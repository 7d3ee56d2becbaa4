// A GtuFile over an operating-system file descriptor (64-bit positions, reads and writes of any
// size). Created by name it is always a fresh temporary file: it is unlinked as soon as it is
// open, so nothing is left behind when it is closed or when the process dies.
#pragma once

#include "qomall/qom/src/gtl_utility/gtufile.h"
#include "qomall/qom/src/gtl_utility/gtustring.h"

namespace gtl {

class GtuWinFile : public GtuFile {
public:
    static constexpr int INVALID_HANDLE = -1;

    // Adopts an open descriptor (closed by this object); keeps the name when one is given.
    GtuWinFile(int iHandle, const char* acName);
    // Open(acName); throws GtuFileException (cause 1, the name) when it fails.
    explicit GtuWinFile(const char* acName);
    ~GtuWinFile() override; // Close; errors are traced as ignored

    // Closes, then creates acName as a new private temporary file (read and write, mode 0600,
    // never an existing file or a symbolic link) and unlinks it at once. Returns whether it is open.
    bool Open(const char* acName);
    // OnClose, then closes the descriptor and forgets the name. GtuRuntimeError when close fails
    // (the descriptor is released all the same).
    void Close();
    bool IsOpen() const { return m_iHandle != INVALID_HANDLE; }
    int GetHandle() const { return m_iHandle; }

    std::string OnGetFilePath() override;
    // Reads until nCount bytes arrived or the file ends; GtuRuntimeError ("iRet != 0") on failure.
    uint64_t OnRead(void* pBuffer, uint64_t nCount) override;
    // Writes every byte; GtuRuntimeError "iRet != 0" on failure, or
    // "liNumberOfBytesWritten == (size_t)nCount" when the system stops writing.
    void OnWrite(const void* pBuffer, uint64_t nCount) override;
    // GtuRuntimeError "unknown nFrom value." on an unknown origin, "iRet != 0" when the move fails.
    uint64_t OnSeek(int64_t iOffset, int32_t iOrigin) override;
    uint64_t OnGetPosition() override;
    // Pushes the file's data to the device; GtuRuntimeError ("iRet != 0") when that fails.
    void OnFlush() override;
    uint64_t OnGetLength() override;

    // Called first by Close; does nothing here.
    virtual void OnClose();

protected:
    // Traces the operating-system call that failed and re-throws the exception being handled.
    [[noreturn]] static void HandleException();
    // Moves nCount bytes between pBuffer and the file, at the file pointer when iOffset is
    // negative, else at iOffset (the file pointer stays). Reads stop early only at the end of the
    // file; returns the bytes moved. GtuRuntimeError as OnRead and OnWrite.
    uint64_t Transfer(bool bWrite, void* pBuffer, uint64_t nCount, int64_t iOffset);

private:
    int m_iHandle = INVALID_HANDLE;
    GtuString m_strName;
};

} // namespace gtl
