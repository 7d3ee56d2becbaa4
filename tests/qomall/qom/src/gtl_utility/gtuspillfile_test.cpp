/*
 * Checks GtuSpillFile, which keeps its bytes in memory up to a limit and moves them to a temporary
 * file once a write would end beyond it. TMPDIR is pointed at a folder of the test, so the test
 * can see what is left there or make the move fail.
 */
#include "qomall/qom/src/gtl_utility/gtuspillfile.h"

#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "fixtures/scopedenv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace gtl;

namespace {

std::string ReadAll(GtuFile& file)
{
    std::string text(file.OnGetLength(), '\0');
    // The position is moved to the start and ends behind the last byte read, so a caller that
    // needs the old position must seek again.
    file.OnSeek(0, GTU_SEEK_BEGIN);
    EXPECT_EQ(file.OnRead(text.data(), text.size()), text.size());
    return text;
}

TEST(GtuSpillFile, KeepsItsBytesInMemoryUpToTheLimitThenGoesOnInAnUnlinkedFile)
{
    const varnox::testing::ScopedTempDir dir;
    const varnox::testing::ScopedEnv tmpdir("TMPDIR", dir.path().string());
    GtuSpillFile file(8);
    file.OnWrite("abcd", 4);
    file.OnWrite("efgh", 4);
    EXPECT_FALSE(file.IsSpilled()) << "exactly the limit stays in memory";
    file.OnSeek(2, GTU_SEEK_BEGIN);
    // Ten bytes have been written in total, but this write ends at 4 and the length stays 8: the
    // limit is held against the extent, not the traffic.
    file.OnWrite("XY", 2); // overwrite inside: still within the limit
    EXPECT_FALSE(file.IsSpilled());
    file.OnSeek(0, GTU_SEEK_END);
    file.OnWrite("i", 1);
    EXPECT_TRUE(file.IsSpilled());
    EXPECT_EQ(file.OnGetPosition(), 9u) << "the position moves along";
    file.OnWrite("jk", 2);
    EXPECT_EQ(file.OnGetLength(), 11u);
    EXPECT_EQ(ReadAll(file), "abXYefghijk");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "the temporary file has no name";
}

TEST(GtuSpillFile, AWriteLargerThanTheLimitGoesStraightToTheFile)
{
    const varnox::testing::ScopedTempDir dir;
    const varnox::testing::ScopedEnv tmpdir("TMPDIR", dir.path().string());
    GtuSpillFile file(4);
    const std::string big(100000, 'z');
    file.OnWrite(big.data(), big.size());
    EXPECT_TRUE(file.IsSpilled());
    EXPECT_EQ(ReadAll(file), big);
}

TEST(GtuSpillFile, AFolderThatCannotTakeTheFileIsAFileError)
{
    const varnox::testing::ScopedEnv tmpdir("TMPDIR", "/nonexistent-folder-of-no-one");
    GtuSpillFile file(2);
    file.OnWrite("ab", 2);
    // The third byte exceeds the limit of 2, and the file cannot be made; the two bytes must stay
    // readable from memory.
    EXPECT_THROW(file.OnWrite("c", 1), GtuFileException);
    EXPECT_EQ(ReadAll(file), "ab") << "nothing lost";
}

} // namespace
