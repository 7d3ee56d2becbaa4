// The kernel's exception family and its trace hooks.
//
// Every failure inside the kernel travels as a GtuException. Each new exception takes a
// serial number from a process-wide counter (the first is 1; copies keep it), so one failure
// can be followed through every operation it passes (see gtutrace.h).
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace gtl {

// Root of the family; carries only the serial number.
class GtuException {
public:
    GtuException(); // takes a new serial number
    GtuException(const GtuException& other) = default; // keeps the serial number
    GtuException& operator=(const GtuException& other) = default;
    virtual ~GtuException() = default;
    uint32_t GetSerialNumber() const { return m_nSerialNumber; }
    // The message the trace records for this exception: OnGetName(), or "GtuException" for null.
    const char* GetName() const;

protected:
    virtual const char* OnGetName() const;

private:
    uint32_t m_nSerialNumber;
};

// The family, one line each. The message of a runtime error goes to the trace, not into the object.
class GtuRuntimeError : public GtuException {
public:
    GtuRuntimeError(const char* acMessage, const char* acFile, int32_t iLine);
};
class GtuMemoryException : public GtuException {
public:
    GtuMemoryException() = default;
};
class GtuNotSupportedException : public GtuException {
public:
    GtuNotSupportedException() = default;
};
class GtuFileException : public GtuException {
public:
    GtuFileException(int32_t iCause, const char* acFileName); // null name: empty
    int32_t GetCause() const { return m_iCause; }
    const std::string& GetFileName() const { return m_strFileName; }

private:
    int32_t m_iCause;
    std::string m_strFileName;
};

// File causes of GtuFileException.
enum GtuFileCause : int32_t {
    GTU_FILE_NONE = 0,
    GTU_FILE_GENERIC,
    GTU_FILE_NOT_FOUND,
    GTU_FILE_BAD_PATH,
    GTU_FILE_TOO_MANY_OPEN_FILES,
    GTU_FILE_ACCESS_DENIED,
    GTU_FILE_INVALID_FILE,
    GTU_FILE_REMOVE_CURRENT_DIR,
    GTU_FILE_DIRECTORY_FULL,
    GTU_FILE_BAD_SEEK,
    GTU_FILE_HARD_IO,
    GTU_FILE_SHARING_VIOLATION,
    GTU_FILE_LOCK_VIOLATION,
    GTU_FILE_DISK_FULL,
    GTU_FILE_END_OF_FILE
};
// Name of a file cause ("fileNotFound"); "unknown" outside 0..14.
const char* GtxGetFileCauseName(int32_t iCause);

// Serial number the next new exception will take minus one (the last one taken).
uint32_t GtxGetLastExceptionSerialNumber();

// The process-wide trace switch, off at start. Nothing in the programs turns it on.
bool GtxIsTraceEnabled();
void GtxSetTraceEnabled(bool bEnabled);

// Pushes one entry (name, serial number, "message,[file],[line]") on the calling thread's error
// stack while the trace switch is on. Never throws.
void GtxTraceError(const char* acFunction, uint32_t nSerial, const char* acMessage, const char* acFile, int32_t iLine);
// Marks the end of a swallowed error: with the switch on, pushes one entry and appends the
// stack to "./erutil.stat"; in every case clears the calling thread's error stack. Never throws.
void GtxTraceIgnoredError(const char* acFunction, uint32_t nSerial, const char* acMessage, const char* acFile,
                          int32_t iLine);

// Traces the cause (and the file name when given) and throws GtuFileException(cause, name).
[[noreturn]] void GtxThrowFileException(int32_t iCause, const char* acFileName,
                                        std::source_location where = std::source_location::current());
[[noreturn]] void GtxThrowMemoryException();
[[noreturn]] void GtxThrowNotSupportedException();

} // namespace gtl
