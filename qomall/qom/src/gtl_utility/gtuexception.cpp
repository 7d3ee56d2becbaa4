/*
 * Gives each newly made exception a number from one shared counter and, while the trace switch is
 * on, records errors on the calling thread's error stack. GtxThrowFileException traces first and
 * then throws, while GtxTraceIgnoredError ends a swallowed error by clearing that stack.
 */
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "qomall/qom/src/gtl_utility/gtuostringstream.h"
#include "qomall/qom/src/nurbs/erstack.h"

#include <array>
#include <atomic>

namespace gtl {

namespace {

// Process-wide; atomics so that kernel use from several threads stays well defined.
std::atomic<uint32_t> s_nSerialCounter{0};
std::atomic<bool> s_bTraceEnabled{false};

// Indexed by GtuFileCause, so the order must follow that enum: GTU_FILE_DISK_FULL is 13 and entry
// 13 is "diskFull".
constexpr std::array<const char*, 15> s_fileCauseNames
    = {"none",         "generic",          "fileNotFound",     "badPath",       "tooManyOpenFiles",
       "accessDenied", "invalidFile",      "removeCurrentDir", "directoryFull", "badSeek",
       "hardIO",       "sharingViolation", "lockViolation",    "diskFull",      "endOfFile"};

constexpr const char* st_StatisticsPath = "./erutil.stat";

// Comment of one trace entry: message,[file],[line].
void st_PushTraceEntry(const char* acFunction, uint32_t nSerial, const char* acMessage, const char* acFile,
                       int32_t iLine)
{
    // Building the text may throw, and this runs inside an exception constructor or just before a
    // throw, where a second exception would replace the failure being reported.
    try {
        GtuBasicOStringStream os;
        os << (acMessage ? acMessage : "") << ",[" << (acFile ? acFile : "") << "],[" << iLine << "]";
        erPush(acFunction ? acFunction : "", static_cast<int32_t>(nSerial), os.GetString().c_str());
    } catch (...) {
        // A failing trace entry loses that entry only.
    }
}

} // namespace

// fetch_add returns the old value, so adding 1 makes the first number 1 and leaves the counter
// equal to the last number taken.
GtuException::GtuException() : m_nSerialNumber(s_nSerialCounter.fetch_add(1, std::memory_order_relaxed) + 1) { }

const char* GtuException::GetName() const
{
    const char* acName = OnGetName();
    return acName ? acName : "GtuException";
}

const char* GtuException::OnGetName() const
{
    return "GtuException";
}

GtuRuntimeError::GtuRuntimeError(const char* acMessage, const char* acFile, int32_t iLine)
{
    // The base constructor has already run, so the entry carries this object's own number.
    GtxTraceError("GtuRuntimeError", GetSerialNumber(), acMessage, acFile, iLine);
}

GtuFileException::GtuFileException(int32_t iCause, const char* acFileName)
    : m_iCause(iCause), m_strFileName(acFileName ? acFileName : "")
{
}

const char* GtxGetFileCauseName(int32_t iCause)
{
    if (iCause < 0 || iCause >= static_cast<int32_t>(s_fileCauseNames.size())) return "unknown";
    return s_fileCauseNames[static_cast<size_t>(iCause)];
}

uint32_t GtxGetLastExceptionSerialNumber()
{
    return s_nSerialCounter.load(std::memory_order_relaxed);
}

bool GtxIsTraceEnabled()
{
    return s_bTraceEnabled.load(std::memory_order_relaxed);
}
void GtxSetTraceEnabled(bool bEnabled)
{
    s_bTraceEnabled.store(bEnabled, std::memory_order_relaxed);
}

void GtxTraceError(const char* acFunction, uint32_t nSerial, const char* acMessage, const char* acFile, int32_t iLine)
{
    if (!GtxIsTraceEnabled()) return;
    st_PushTraceEntry(acFunction, nSerial, acMessage, acFile, iLine);
}

void GtxTraceIgnoredError(const char* acFunction, uint32_t nSerial, const char* acMessage, const char* acFile,
                          int32_t iLine)
{
    if (GtxIsTraceEnabled()) {
        st_PushTraceEntry(acFunction, nSerial, acMessage, acFile, iLine);
        erPrint(st_StatisticsPath);
    }
    // Runs with the switch off too, so entries already on the stack cannot mix with those of the
    // next error.
    erClear();
}

void GtxThrowFileException(int32_t iCause, const char* acFileName, std::source_location where)
{
    const auto iLine = static_cast<int32_t>(where.line());
    // The cause stands in the serial number's place, because the exception takes its number only
    // when it is built at the throw.
    GtxTraceError("GtxThrowFileException", static_cast<uint32_t>(iCause), GtxGetFileCauseName(iCause),
                  where.file_name(), iLine);
    if (acFileName)
        GtxTraceError("GtxThrowFileException", static_cast<uint32_t>(iCause), acFileName, where.file_name(), iLine);
    throw GtuFileException(iCause, acFileName);
}

void GtxThrowMemoryException()
{
    throw GtuMemoryException();
}
void GtxThrowNotSupportedException()
{
    throw GtuNotSupportedException();
}

} // namespace gtl
