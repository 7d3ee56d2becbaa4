/*
 * Checks how failures are numbered, traced and passed on by the exception classes and the GTU_TRY
 * and GTU_NOTHROW macros. A test throws through nested guarded functions, then reads the
 * process-wide error stack, where the cause comes first and each guard that passes it on adds an
 * entry. Exception numbers come from one process-wide counter, so tests compare against the last
 * number issued or use a fresh process. Trace switch, error stack and global locale are shared,
 * which is why they are reset around each use.
 */
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtuostringstream.h"
#include "qomall/qom/src/gtl_utility/gtutrace.h"
#include "qomall/qom/src/nurbs/erstack.h"

#include "fixtures/kernel_child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <functional>
#include <locale>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gtl;
using ::testing::StartsWith;

namespace {

// A copy of one error stack record, so it stays usable after erClear empties the stack.
struct Entry {
    std::string function;
    int32_t code;
    std::string comment;
};

// Keeps the order of the stack: index 0 is the entry pushed first, which for a traced failure is
// its cause.
std::vector<Entry> StackEntries()
{
    std::vector<Entry> entries;
    const ErStack* stack = erGetStackArea();
    for (int32_t i = 0; i < stack->nCount; ++i)
        entries.push_back(
            {stack->aEntries[i].acFunction, stack->aEntries[i].iReturnCode, stack->aEntries[i].acComment});
    return entries;
}

// Trace on, empty stack; both restored afterwards.
class TraceOn : public ::testing::Test {
protected:
    void SetUp() override
    {
        GtxSetTraceEnabled(true);
        erClear();
    }
    void TearDown() override
    {
        GtxSetTraceEnabled(false);
        erClear();
    }
};

// Inner plays an operation F, Outer an operation G that calls it.
void Inner(const std::function<void()>& body)
{
    // The first guard a failure meets decides its form. An exception of the GtuException family
    // gets an entry for this function and goes on. Anything else is replaced by a GtuRuntimeError,
    // whose own entry carries the message, so "Sample::Inner" is then missing from the stack.
    GTU_TRY_BEGIN("Sample::Inner")
        body();
    GTU_TRY_END
}

void Outer(const std::function<void()>& body)
{
    // Whatever Inner lets out already belongs to the GtuException family, so this guard just adds
    // its entry and passes it on.
    GTU_TRY_BEGIN("Sample::Outer")
        Inner(body);
    GTU_TRY_END
}

// One failure raised inside Inner, with the stack entries it must leave and the exception type
// that must come out of Outer.
struct ConventionRow {
    const char* name;
    std::function<void()> body;
    std::vector<std::pair<std::string, std::string>> expected; // function, start of the comment
    bool fileException;
};

TEST_F(TraceOn, ConventionTracesThePathOfAFailureInnermostFirst)
{
    const ConventionRow rows[] = {
        {"failed precondition",
         [] {
             // A null pointer makes the condition false, and the condition's text becomes the
             // start of the traced comment.
             const void* pzFile = nullptr;
             GTU_REQUIRE(pzFile != nullptr, "pzFile != NULL");
         },
         {{"GtuRuntimeError", "pzFile != NULL,["},
          {"Sample::Inner", "GtuException,["},
          {"Sample::Outer", "GtuException,["}},
         false},
        {"standard exception becomes a runtime error",
         [] { throw std::out_of_range("index 7 out of range"); },
         {{"GtuRuntimeError", "index 7 out of range,["}, {"Sample::Outer", "GtuException,["}},
         false},
        {"anything else becomes Unknown exception",
         [] { throw 42; },
         {{"GtuRuntimeError", "Unknown exception,["}, {"Sample::Outer", "GtuException,["}},
         false},
        {"file exception passes unchanged",
         [] { GtxThrowFileException(2, "a.bin"); },
         {{"GtxThrowFileException", "fileNotFound,["},
          {"GtxThrowFileException", "a.bin,["},
          {"Sample::Inner", "GtuException,["},
          {"Sample::Outer", "GtuException,["}},
         true},
    };
    for (const ConventionRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The fixture clears the stack once per test, not per row, so without this the entries of
        // earlier rows would be counted again.
        erClear();
        uint32_t serial = 0;
        try {
            Outer(row.body);
            ADD_FAILURE() << "nothing thrown";
        } catch (const GtuFileException& e) {
            EXPECT_TRUE(row.fileException);
            EXPECT_EQ(e.GetCause(), 2);
            EXPECT_EQ(e.GetFileName(), "a.bin");
            serial = e.GetSerialNumber();
        } catch (const GtuRuntimeError& e) {
            EXPECT_FALSE(row.fileException);
            serial = e.GetSerialNumber();
        }
        // The caught exception carries the newest number, so passing through the two guards
        // created no further exception.
        EXPECT_EQ(serial, GtxGetLastExceptionSerialNumber());
        const auto entries = StackEntries();
        // Stops here on a mismatch, because the loop below indexes the expected entries with the
        // same counter.
        ASSERT_EQ(entries.size(), row.expected.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].function, row.expected[i].first) << i;
            EXPECT_THAT(entries[i].comment, StartsWith(row.expected[i].second)) << i;
            EXPECT_THAT(entries[i].comment, ::testing::EndsWith("]")) << i;
            // Both entries pushed by GtxThrowFileException carry the cause, 2 in this table; the
            // guards' entries carry the serial number instead.
            const bool fileCause = row.fileException && entries[i].function == "GtxThrowFileException";
            EXPECT_EQ(entries[i].code, fileCause ? 2 : static_cast<int32_t>(serial)) << i;
        }
    }
}

TEST_F(TraceOn, TraceCommentIsMessageFileAndLineInTheClassicLocale)
{
    std::locale::global(std::locale("de_DE.UTF-8")); // grouping and a decimal comma must not leak in
    // With German grouping the line number would read 1.234.567. The classic locale is set again
    // before the assertions, so a failed one cannot leave the German locale behind.
    GtxTraceError("gtx_fopen", 7, "acMode != NULL", "F", 1234567);
    std::locale::global(std::locale::classic());
    const auto entries = StackEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].function, "gtx_fopen");
    EXPECT_EQ(entries[0].code, 7);
    EXPECT_EQ(entries[0].comment, "acMode != NULL,[F],[1234567]");
}

TEST_F(TraceOn, FileExceptionCausesAndNames)
{
    // Causes 15 and -1 lie on either side of the named range and both give "unknown".
    const struct {
        int32_t cause;
        const char* name;
    } rows[] = {{0, "none"},       {1, "generic"},  {2, "fileNotFound"}, {9, "badSeek"},
                {14, "endOfFile"}, {15, "unknown"}, {-1, "unknown"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_STREQ(GtxGetFileCauseName(row.cause), row.name);
        erClear();
        EXPECT_THROW(GtxThrowFileException(row.cause, nullptr), GtuFileException);
        const auto entries = StackEntries();
        ASSERT_EQ(entries.size(), 1u); // without a file name only the cause is traced
        EXPECT_THAT(entries[0].comment, StartsWith(std::string(row.name) + ",["));
    }
    try {
        GtxThrowFileException(3, nullptr);
    } catch (const GtuFileException& e) {
        EXPECT_EQ(e.GetFileName(), "");
    }
}

TEST(GtuException, SerialNumbersRiseWithTheTraceOffAndCopiesKeepThem)
{
    ASSERT_FALSE(GtxIsTraceEnabled());
    erClear();
    // Earlier tests in the same process may have used up numbers, so the expected values are
    // relative to this one.
    const uint32_t before = GtxGetLastExceptionSerialNumber();
    GtuRuntimeError first("no trace", "f", 1);
    EXPECT_EQ(first.GetSerialNumber(), before + 1);
    // Throwing by value copies the exception once and the handler copies it again. Both copies
    // keep before + 1, and the next new exception gets before + 2, so copying takes no number.
    try {
        throw first;
    } catch (const GtuException& thrown) {
        const GtuException copy(thrown);
        EXPECT_EQ(thrown.GetSerialNumber(), before + 1);
        EXPECT_EQ(copy.GetSerialNumber(), before + 1);
    }
    GtuMemoryException second;
    EXPECT_EQ(second.GetSerialNumber(), before + 2);
    EXPECT_EQ(erGetStackArea()->nCount, 0); // the trace is off: nothing recorded
}

TEST(GtuException, FirstExceptionOfAProcessIsNumberOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    // The child reports through its exit status: 0 when the first exception and its copy are both
    // number 1 and the next one is number 2, otherwise 1. The counter has to be untouched, which
    // holds only in a new process.
    EXPECT_EXIT(
        {
            GtuNotSupportedException first;
            GtuNotSupportedException copy(first);
            GtuFileException second(1, "x");
            std::_Exit(
                first.GetSerialNumber() == 1 && copy.GetSerialNumber() == 1 && second.GetSerialNumber() == 2 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(GtuException, EveryMemberIsNamedGtuException)
{
    const GtuException base;
    const GtuRuntimeError runtime("m", "f", 1);
    const GtuFileException file(1, nullptr);
    const GtuMemoryException memory;
    const GtuNotSupportedException notSupported;
    // The casts give the list one element type, and each name is read through a base pointer.
    for (const GtuException* e :
         {&base, static_cast<const GtuException*>(&runtime), static_cast<const GtuException*>(&file),
          static_cast<const GtuException*>(&memory), static_cast<const GtuException*>(&notSupported)})
        EXPECT_STREQ(e->GetName(), "GtuException");
    EXPECT_THROW(GtxThrowMemoryException(), GtuMemoryException);
    EXPECT_THROW(GtxThrowNotSupportedException(), GtuNotSupportedException);
}

// A destructor whose clean-up fails.
struct Owner {
    // A destructor is noexcept by default, so an exception leaving it would end the program. The
    // guard catches it inside the body.
    ~Owner()
    {
        GTU_NOTHROW_BEGIN("Owner::~Owner")
            throw GtuRuntimeError("close failed", "owner.cpp", 9);
        GTU_NOTHROW_END
    }
};

TEST(GtuException, DestructorsSwallowAndWriteTheStatisticsFileOnlyWithTheTraceOn)
{
    const kerneltest::TestDir on("ignored-on");
    // The child returns the number of entries left on its stack as its result. Creating the
    // exception pushes entry 0 and the guard pushes entry 1; both are written to the file before
    // the stack is cleared.
    EXPECT_EQ(kerneltest::RunInChild(on, {},
                                     [] {
                                         GtxSetTraceEnabled(true);
                                         {
                                             Owner owner;
                                         }
                                         return erGetStackArea()->nCount; // cleared
                                     }),
              0);
    const auto lines = kerneltest::ReadLines(on / "erutil.stat");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "erPrint : ");
    // The code column is a serial number, so the pattern accepts any digits there but fixes the
    // message, file and line.
    EXPECT_THAT(lines[3],
                ::testing::MatchesRegex(" 0th +[0-9]+  GtuRuntimeError +close failed,\\[owner.cpp\\],\\[9\\]"));
    EXPECT_THAT(
        lines[4],
        ::testing::MatchesRegex(" 1th +[0-9]+  Owner::~Owner +ignore unexpected exception,\\[.*\\],\\[[0-9]+\\]"));

    const kerneltest::TestDir off("ignored-off");
    EXPECT_EQ(kerneltest::RunInChild(off, {},
                                     [] {
                                         // Pushes directly, so the stack holds an entry although
                                         // the trace is off. That gives the guard something to
                                         // clear and shows that clearing does not depend on
                                         // writing the file.
                                         erPush("earlier", 1, "left by a geometry routine");
                                         {
                                             Owner owner;
                                         }
                                         return erGetStackArea()->nCount; // cleared even with the trace off
                                     }),
              0);
    EXPECT_FALSE(std::filesystem::exists(off / "erutil.stat"));
}

TEST(GtuBasicOStringStream, WritesInTheClassicLocale)
{
    std::locale::global(std::locale("de_DE.UTF-8"));
    // Created while the German locale is global, because a standard stream takes its locale at
    // construction and would then print 1.234.567 and 0,5.
    GtuBasicOStringStream os;
    os << 1234567 << ' ' << 0.5 << ' ' << "text";
    std::locale::global(std::locale::classic());
    EXPECT_EQ(os.GetString(), "1234567 0.5 text");
    // GetString left the text in place, so the character is added to what was already written.
    os.put('!');
    EXPECT_EQ(os.TakeString(), "1234567 0.5 text!");
}

} // namespace
