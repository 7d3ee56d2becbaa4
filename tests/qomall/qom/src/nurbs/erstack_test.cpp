/*
 * Tests a per-thread stack of error entries, its printed form and its output settings. A push adds
 * an entry to the calling thread's stack, a print writes the entries and keeps them, and a clear
 * empties the stack. Tests that look at the stack alone run on new threads, so entries left by
 * other tests cannot disturb them. Tests that print or depend on environment variables run in a
 * child process with a directory of its own, and the parent reads the files back line by line.
 */
#include "qomall/qom/src/nurbs/erstack.h"

#include "fixtures/kernel_child_process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

using namespace gtl;
using kerneltest::ReadLines;
using kerneltest::RunInChild;
using ::testing::ElementsAre;
using ::testing::MatchesRegex;

namespace {

const char* const kHeader = "Index RC     FunctionName                        Comment";
// The time is matched by its shape alone, but the thread text must be 000 exactly.
const char* const kTimeLine = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} printed in thread 000";

// Runs f on a new thread, which starts with an empty stack of its own.
template <class F> void OnFreshThread(F f)
{
    std::thread worker(f);
    // Joining before the return keeps the locals that f captured by reference alive while it runs.
    worker.join();
}

TEST(ErStack, KeepsFiftyEntriesAndCutsNamesAndComments)
{
    // Each limit is tested at the longest text kept whole and at the first one cut, which is one
    // character longer.
    struct Row {
        const char* name;
        std::string function;
        std::string comment;
        std::string storedFunction;
        std::string storedComment;
    };
    const Row rows[] = {
        {"name of 34 kept whole", std::string(34, 'n'), "c", std::string(34, 'n'), "c"},
        {"name of 35 cut to 34", std::string(35, 'n'), "c", std::string(34, 'n'), "c"},
        {"comment of 299 kept whole", "f", std::string(299, 'c'), "f", std::string(299, 'c')},
        {"comment of 300 cut to 299", "f", std::string(300, 'c'), "f", std::string(299, 'c')},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OnFreshThread([&] {
            // A cut is no failure: the push still returns 0.
            EXPECT_EQ(erPush(row.function.c_str(), -7, row.comment.c_str()), 0);
            const ErStack* stack = erGetStackArea();
            // A failed ASSERT_EQ leaves only this lambda, so the remaining rows still run.
            ASSERT_EQ(stack->nCount, 1);
            EXPECT_EQ(stack->aEntries[0].acFunction, row.storedFunction);
            EXPECT_EQ(stack->aEntries[0].acComment, row.storedComment);
            EXPECT_EQ(stack->aEntries[0].iReturnCode, -7);
        });
    }
    OnFreshThread([] {
        // The pushes are f0 to f50. With f49 in the last slot, it is the newest entry that gets
        // lost and not the oldest. The null comment is stored as an empty string.
        for (int i = 0; i < ER_MAX_ENTRIES + 1; ++i) erPush(("f" + std::to_string(i)).c_str(), i, nullptr);
        const ErStack* stack = erGetStackArea();
        ASSERT_EQ(stack->nCount, ER_MAX_ENTRIES); // the 51st push is dropped
        EXPECT_STREQ(stack->aEntries[ER_MAX_ENTRIES - 1].acFunction, "f49");
        EXPECT_STREQ(stack->aEntries[0].acComment, "");
        erClear();
        // The pointer was fetched before the clear and still shows the new count, so the area
        // stays in place.
        EXPECT_EQ(stack->nCount, 0);
    });
}

TEST(ErStack, TwoThreadsHaveSeparateStacks)
{
    // Each thread writes its own counter and the joins come before the reads, so no lock is
    // needed. A stack shared by both threads could show up to 4 entries in one of the counts.
    int countA = -1;
    int countB = -1;
    std::thread a([&] {
        for (int i = 0; i < 3; ++i) erPush("a", i, "");
        countA = erGetStackArea()->nCount;
    });
    std::thread b([&] {
        erPush("b", 0, "");
        countB = erGetStackArea()->nCount;
    });
    a.join();
    b.join();
    EXPECT_EQ(countA, 3);
    EXPECT_EQ(countB, 1);
}

TEST(ErStack, PrintWritesOpenerTimeHeaderAndAlignedEntries)
{
    const kerneltest::TestDir dir("erprint");
    // The child's return value carries the entry count to the parent: three pushes of f and one of
    // nwAlcNbs2 make 4.
    ASSERT_EQ(RunInChild(dir, {},
                         [] {
                             erPrint("empty.stat");
                             for (int i = 0; i < 3; ++i) erPush("f", i, "c");
                             erPush("nwAlcNbs2", -1, "allocation failed");
                             erPrint("four.stat");
                             return erGetStackArea()->nCount; // the stack is kept
                         }),
              4);
    EXPECT_THAT(ReadLines(dir / "empty.stat"), ElementsAre("erPrint : ", MatchesRegex(kTimeLine), kHeader));
    const auto lines = ReadLines(dir / "four.stat");
    // Opener, time and header take the first three lines, so entry i is found at lines[3 + i].
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[3], " 0th       0  f                                   c");
    EXPECT_EQ(lines[6], " 3th      -1  nwAlcNbs2                           allocation failed");
}

TEST(ErStack, PrintEntriesRange)
{
    const kerneltest::TestDir dir("erentries");
    ASSERT_EQ(RunInChild(dir, {},
                         [] {
                             for (int i = 0; i < 3; ++i) erPush(("f" + std::to_string(i)).c_str(), i, "");
                             struct Case {
                                 const char* file;
                                 int from;
                                 int to;
                             };
                             // Both ends of the range are included, and -1 as the upper end means
                             // the last entry. With f0, f1 and f2 stored, 1 to 1 gives the header
                             // and f1, and 1 to -1 gives the header, f1 and f2. The reversed range
                             // 2 to 1 gives the header alone, while an index outside the stack
                             // gives no line at all, not even the header.
                             for (const Case& c :
                                  {Case{"mid.txt", 1, 1}, Case{"tail.txt", 1, -1}, Case{"none.txt", 2, 1},
                                   Case{"negative.txt", -1, 1}, Case{"beyond.txt", 0, 3}}) {
                                 FILE* out = std::fopen(c.file, "w");
                                 erPrintEntries(out, c.from, c.to);
                                 std::fclose(out);
                             }
                             return 0;
                         }),
              0);
    EXPECT_EQ(ReadLines(dir / "mid.txt").size(), 2u);
    EXPECT_EQ(ReadLines(dir / "tail.txt").size(), 3u);
    EXPECT_THAT(ReadLines(dir / "none.txt"), ElementsAre(kHeader));
    EXPECT_TRUE(ReadLines(dir / "negative.txt").empty());
    EXPECT_TRUE(ReadLines(dir / "beyond.txt").empty());
}

// Each row runs in a child with only its variables set; `expected` lists, per file, its lines
// with "T" standing for a time line.
TEST(ErStack, StatisticsOutputUnderEachEnvironmentVariable)
{
    struct Row {
        const char* name;
        kerneltest::EnvList env;
        std::function<void()> body;
        // A file listed with no lines must yield none, which is how a row shows that output went
        // elsewhere.
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
    };
    const std::string entry = " 0th       5  f                                   c";
    const Row rows[] = {
        {"print appends to its path",
         {},
         [] {
             erPush("f", 5, "c");
             erPrint("a.stat");
             erPrint("a.stat");
         },
         {{"a.stat", {"erPrint : ", "T", kHeader, entry, "erPrint : ", "T", kHeader, entry}}, {"stderr.txt", {}}}},
        {"ER_OUTFILE overrides the path",
         {{"ER_OUTFILE", "o.stat"}},
         [] {
             erPush("f", 5, "c");
             erPrint("a.stat");
         },
         {{"o.stat", {"erPrint : ", "T", kHeader, entry}}, {"a.stat", {}}}},
        {"CVN_ER_STAT_ADD_MODE 1 appends",
         {{"CVN_ER_STAT_ADD_MODE", "1"}},
         [] {
             // The stack is empty here, so each print adds just the opener, the time and the
             // header.
             erPrint("a.stat");
             erPrint("a.stat");
         },
         {{"a.stat", {"erPrint : ", "T", kHeader, "erPrint : ", "T", kHeader}}}},
        {"ER_IMMEDIATELY reports push and clear to ER_OUTFILE",
         {{"ER_IMMEDIATELY", ""}, {"ER_OUTFILE", "o.stat"}},
         [] {
             // Only the second of the three clears finds an entry, and only that one is reported.
             // Its report ends after the time line, without header or entries.
             erClear();
             erPush("f", 5, "c");
             erClear();
             erClear();
         },
         {{"o.stat", {"erPush : ", "T", kHeader, entry, "erClear : ", "T"}}}},
        {"ER_IMMEDIATELY without ER_OUTFILE reports to standard error",
         {{"ER_IMMEDIATELY", "1"}},
         [] { erPush("f", 5, "c"); },
         {{"stderr.txt", {"erPush : ", "T", kHeader, entry}}}},
        {"without ER_IMMEDIATELY push and clear write nothing",
         {{"ER_OUTFILE", "o.stat"}},
         [] {
             erPush("f", 5, "c");
             erClear();
         },
         {{"o.stat", {}}, {"stderr.txt", {}}}},
    };
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The running index gives each row its own directory, so a row cannot read the files of an
        // earlier one.
        const kerneltest::TestDir dir("erenv" + std::to_string(index++));
        ASSERT_EQ(RunInChild(dir, row.env,
                             [&] {
                                 row.body();
                                 return 0;
                             }),
                  0);
        for (const auto& [file, expectedLines] : row.expected) {
            SCOPED_TRACE(file);
            const auto lines = ReadLines(dir / file);
            // The sizes must agree before the loop below uses one index for both lists.
            ASSERT_EQ(lines.size(), expectedLines.size());
            for (size_t i = 0; i < lines.size(); ++i) {
                if (expectedLines[i] == "T")
                    EXPECT_THAT(lines[i], MatchesRegex(kTimeLine));
                else
                    EXPECT_EQ(lines[i], expectedLines[i]);
            }
        }
    }
}

TEST(ErStack, LineCallbackSeesLinesAndDisabledOutputWritesNoFile)
{
    const kerneltest::TestDir dir("ercallback");
    ASSERT_EQ(RunInChild(dir, {},
                         [] {
                             std::vector<std::string> seen;
                             ErStack* stack = nullptr;
                             erGetStack(&stack, nullptr, nullptr);
                             // The lambda captures nothing; the vector reaches it through
                             // pUserData, so both members have to be set before the print.
                             stack->pfnLine = [](void* user, const char* line) {
                                 static_cast<std::vector<std::string>*>(user)->push_back(line);
                             };
                             stack->pUserData = &seen;
                             // This switches off the file but not the callback, which still gets
                             // the opener, the time and the header of an empty stack: 3 lines.
                             stack->iOutputEnabled = 0;
                             erPrint("a.stat");
                             return static_cast<int>(seen.size());
                         }),
              3);
    EXPECT_FALSE(std::filesystem::exists(dir / "a.stat"));
}

} // namespace
