/*
 * Unit tests for a set of file, string, counted pointer and system name helpers, mostly driven by
 * tables of inputs and expected results. Refused arguments are checked by running the call in a
 * lambda through RuntimeErrorMessage and comparing the message text. The string validation test
 * changes process-wide code settings, so it sets them before each call and puts fixed values back
 * at the end.
 */
#include "qomall/qom/src/gtl_utility/gtufileutil.h"
#include "qomall/qom/src/gtl_utility/gtufilepath.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"
#include "qomall/qom/src/gtl_utility/gtunoncopyable.h"
#include "qomall/qom/src/gtl_utility/gturefcountptr.h"
#include "qomall/qom/src/gtl_utility/gtuunicodeutil.h"
#include "qomall/qom/src/gtl_utility/gtx_uname.h"

#include "fixtures/kernel_child_process.h"
#include "fixtures/kernel_trace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <type_traits>

using namespace gtl;
using kerneltest::RuntimeErrorMessage;

namespace {

TEST(GtuFilePath, AppendNameJoinsWithOneSeparator)
{
    // An empty path gets no separator, so the name stays relative. The last row mixes both kinds
    // and is joined with '/', the kind that occurs last in it.
    const struct {
        const char* path;
        const char* name;
        const char* expected;
    } rows[] = {{"/a/", "b", "/a/b"},
                {"/a", "b", "/a/b"},
                {"", "b", "b"},
                {"C:\\a\\", "b", "C:\\a\\b"},
                {"a\\b/c", "d", "a\\b/c/d"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        GtuFilePath path(row.path);
        EXPECT_EQ(path.AppendName(row.name).GetPath(), row.expected);
    }
    // The result is the zero-based index of the rightmost separator of either kind, or -1 when
    // there is none.
    EXPECT_EQ(GtxFindLastSeparator("a/b\\c"), 3);
    EXPECT_EQ(GtxFindLastSeparator("a\\b/c"), 3);
    EXPECT_EQ(GtxFindLastSeparator("abc"), -1);
}

TEST(GtxCopyFile, CopiesFromTheCurrentPositionToTheEnd)
{
    GtuMemFile source(64, nullptr);
    std::string bytes(3000, '\0');
    // The pattern repeats every 251 bytes, which does not divide 1024, so a skipped or repeated
    // piece would shift the bytes and fail the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    source.OnWrite(bytes.data(), bytes.size());
    GtuMemFile destination(64, nullptr);
    // From position 100 there are 2900 bytes to copy: 1024 gives two full pieces and a rest of
    // 852, 7 leaves a rest of 2, and the last size exceeds the whole source.
    for (uint64_t piece : {uint64_t{1024}, uint64_t{1}, uint64_t{7}, uint64_t{1} << 20}) {
        SCOPED_TRACE(piece);
        source.OnSeek(100, 0);
        destination.OnSeek(0, 0);
        // Leaves the destination at position 4, so the copy has to continue there and not at the
        // start. Each round produces the same 2904 bytes, so the reused destination keeps no stale
        // tail.
        destination.OnWrite("head", 4);
        GtxCopyFile(&source, &destination, piece);
        std::string copied(destination.OnGetLength(), '\0');
        destination.OnSeek(0, 0);
        destination.OnRead(copied.data(), copied.size());
        EXPECT_EQ(copied, "head" + bytes.substr(100));
    }
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxCopyFile(&source, &destination, 0); }), "nPieceSize");
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxCopyFile(nullptr, &destination); }), "pzSource != NULL");
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxCopyFile(&source, nullptr); }), "pzDestination != NULL");
}

TEST(GtxGetFileListInFolder, SortedNamesAppendedToWhatIsThere)
{
    const kerneltest::TestDir dir("filelist");
    for (const char* name : {"b.xml", "a.tmsh_vx", "C.txt"}) std::ofstream(dir / name) << "x";
    std::filesystem::create_directory(dir / "sub");
    std::vector<std::string> list = {"kept"};
    GtxGetFileListInFolder(dir.path().c_str(), &list);
    // Only the new names are sorted: "kept" stays first although it would sort after "b.xml". The
    // order is by byte value, so "C.txt" precedes "a.tmsh_vx", and the subfolder is listed like a
    // file.
    EXPECT_THAT(list, ::testing::ElementsAre("kept", "C.txt", "a.tmsh_vx", "b.xml", "sub"));
    // An absent folder adds nothing and raises no error.
    GtxGetFileListInFolder((dir / "absent").c_str(), &list);
    EXPECT_EQ(list.size(), 5u);
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxGetFileListInFolder(dir.path().c_str(), nullptr); }),
              "pvecFileList != NULL");
}

TEST(GtxStrValidate, ReplacesForbiddenCharactersBytePerByte)
{
    // The text keeps its length because every byte of a replaced character becomes one '_': the
    // two bytes C3 A9 give "__". In the last row, FC and six 80 bytes give seven, though only ":"
    // is forbidden.
    const struct {
        const char* name;
        uint32_t code;
        uint32_t page;
        const char* forbidden;
        std::string text;
        std::string expected;
    } rows[] = {
        {"ASCII set", 1, 65001, ":*?", "a:b*c", "a_b_c"},
        {"UTF-8 character in the set", 1, 65001, "\xC3\xA9", "caf\xC3\xA9!", "caf__!"},
        {"UTF-8 character not in the set", 1, 65001, ":", "caf\xC3\xA9:", "caf\xC3\xA9_"},
        {"single-byte page", 0, 1252, "\xE9", "caf\xE9", "caf_"},
        {"overlong sequence always replaced", 1, 65001, ":", "x\xFC\x80\x80\x80\x80\x80\x80y", "x_______y"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        GtxSetDefaultStringCode(row.code);
        GtuUnicodeUtil::SetAcpCodePage(row.page);
        // Validation writes into the buffer, so it works on a copy of the constant row.
        std::string text = row.text;
        GtxStrValidate(row.forbidden, '_', text.data());
        EXPECT_EQ(text, row.expected);
    }
    GtxSetDefaultStringCode(0);
    GtuUnicodeUtil::SetAcpCodePage(65001);
    char text[] = "a";
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxStrValidate(nullptr, '_', text); }), "NULL char*");
    // The replacement must fit in one ASCII byte, and 200 is above 127.
    EXPECT_EQ(RuntimeErrorMessage([&] { GtxStrValidate(":", 200, text); }), "only ASCII character is supported (cMod)");
}

// Counts its deletions; its destructor takes and drops a counted pointer to itself.
struct SelfReferencing : GtuRefCountPointeeBase {
    explicit SelfReferencing(int& deletions) : deletions(deletions) { }
    ~SelfReferencing() override
    {
        // Dropping this pointer releases a reference while the object is already being destroyed.
        // If that release started another delete, the destructor would run again and the count
        // would pass 1.
        GtuRefCountPtr<SelfReferencing> pzSelf(this);
        ++deletions;
    }
    int& deletions;
};

TEST(GtuRefCountPtr, LastPointerDeletesOnceEvenWhenTheDestructorTakesAPointer)
{
    // Declared outside the block because the destructor writes to it when the block ends.
    int deletions = 0;
    {
        GtuRefCountPtr<SelfReferencing> pzFirst(new SelfReferencing(deletions));
        GtuRefCountPtr<SelfReferencing> pzSecond = pzFirst;
        EXPECT_EQ(pzFirst->GetRefCount(), 2u);
        pzFirst.Reset();
        EXPECT_EQ(pzSecond->GetRefCount(), 1u);
        // A move hands over the reference, so the count stays 1, whereas the copy above raised it
        // to 2.
        GtuRefCountPtr<SelfReferencing> pzMoved = std::move(pzSecond);
        EXPECT_EQ(pzMoved->GetRefCount(), 1u);
        EXPECT_EQ(deletions, 0);
    }
    EXPECT_EQ(deletions, 1);
    GtuRefCountPointeeBase::DeleteSelf(nullptr);
    static_assert(!std::is_copy_constructible_v<GtuNonCopyable> && !std::is_copy_assignable_v<GtuNonCopyable>);
}

TEST(GtxUname, ReportsThisSystem)
{
    utsname info{};
    ASSERT_EQ(::uname(&info), 0);
    std::string name;
    // Starting at 99 exposes an output that the call leaves unwritten.
    uint32_t major = 99, minor = 99, build = 99;
    EXPECT_EQ(gtx_uname(name, &major, &minor, &build), 0);
    EXPECT_EQ(name, info.sysname);
    // The numbers read here from the release text ("6.1.0-18-amd64": 6, 1, 0), not by the parser
    // under test: up to three decimal fields separated by dots, missing ones 0.
    uint32_t expected[3] = {0, 0, 0};
    const std::string release = info.release;
    size_t at = 0;
    for (int field = 0; field < 3 && at < release.size() && std::isdigit(static_cast<unsigned char>(release[at]));
         ++field) {
        // When the digits run to the end of the text this is npos, and substr then takes all that
        // remains.
        const size_t end = release.find_first_not_of("0123456789", at);
        expected[field] = static_cast<uint32_t>(std::stoul(release.substr(at, end - at)));
        if (end == std::string::npos || release[end] != '.') break;
        at = end + 1;
    }
    EXPECT_EQ(major, expected[0]);
    EXPECT_EQ(minor, expected[1]);
    EXPECT_EQ(build, expected[2]);

    // The outputs carry over between rows, so "4.19" must overwrite the 153 left in build with 0.
    // A fourth field is ignored, and a number too large for 32 bits is capped at the maximum while
    // the later fields are still read.
    const struct {
        const char* release;
        uint32_t major, minor, build;
    } rows[] = {{"6.1.0-18-amd64", 6, 1, 0},
                {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
                {"4.19", 4, 19, 0},
                {"", 0, 0, 0},
                {"99999999999.1.2", 0xFFFFFFFFu, 1, 2}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.release);
        GtxParseReleaseVersion(row.release, &major, &minor, &build);
        EXPECT_EQ(major, row.major);
        EXPECT_EQ(minor, row.minor);
        EXPECT_EQ(build, row.build);
    }
}

} // namespace
