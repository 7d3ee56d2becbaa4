/*
 * Copies a file known by its path, either into a file that is already open or onto another path,
 * and checks the text that arrives. Each test writes its files into the fixture's folder under
 * m_root, wraps one of them in a stored file and calls one of the two CopyTo overloads. Unmet
 * preconditions, such as an empty path or a null destination, throw GtuRuntimeError; a source that
 * does not exist throws GtuFileException. In each case tried here, the source keeps its content.
 */
#include "qomall/qom/src/gtl_model/gtmfullpathstoredfile.h"

#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include "fixtures/attachedfilesfixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace gtl;
namespace fs = std::filesystem;

namespace {

using GtmFullPathStoredFileTest = kerneltest::AttachedFilesTest;

GtuString Path(const std::string& path)
{
    return GtuString(path, GTU_STRING_CODE_UTF8);
}

TEST_F(GtmFullPathStoredFileTest, CopiesIntoAnOpenFileAfterWhatItHolds)
{
    WriteText(m_root.File("s"), "stored");
    GtmFullPathStoredFile stored(Path(m_root.File("s")));
    EXPECT_TRUE(stored.IsAvailable());
    GtuMemFile destination(16, nullptr);
    // Leaves the position at 1, so the copy has to go on from there: 1 byte and the 6 of the
    // stored text make 7.
    destination.OnWrite(">", 1);
    stored.CopyTo(&destination);
    std::string text(destination.OnGetLength(), '\0');
    // The copy leaves the position behind what it wrote, so the file is rewound before it is read.
    destination.OnSeek(0, GTU_SEEK_BEGIN);
    destination.OnRead(text.data(), text.size());
    EXPECT_EQ(text, ">stored");
    // The cast picks the overload for open files; a bare nullptr would also convert to
    // std::string.
    EXPECT_THROW(stored.CopyTo(static_cast<GtuFile*>(nullptr)), GtuRuntimeError);
}

TEST_F(GtmFullPathStoredFileTest, PreconditionsAndMissingFiles)
{
    GtmFullPathStoredFile empty(Path(""));
    GtuMemFile destination(16, nullptr);
    EXPECT_FALSE(empty.IsAvailable());
    EXPECT_THROW(empty.CopyTo(&destination), GtuRuntimeError);
    EXPECT_THROW(empty.CopyTo(m_root.File("d")), GtuRuntimeError);
    GtmFullPathStoredFile missing(Path(m_root.File("none")));
    EXPECT_THROW(missing.CopyTo(&destination), GtuFileException);
    EXPECT_THROW(missing.CopyTo(m_root.File("d")), GtuFileException);
    // The source has to be found before the destination is opened, otherwise a failed copy would
    // leave an empty file here.
    EXPECT_FALSE(fs::exists(m_root.File("d")));
    WriteText(m_root.File("s"), "x");
    EXPECT_THROW(GtmFullPathStoredFile(Path(m_root.File("s"))).CopyTo(std::string()), GtuRuntimeError);
}

TEST_F(GtmFullPathStoredFileTest, CopiesOntoAnotherPathCreatingOrEmptyingIt)
{
    WriteText(m_root.File("s"), "new");
    // Longer than the new text on purpose: written over without being emptied first, the file
    // would read "newer and longer".
    WriteText(m_root.File("d"), "older and longer");
    GtmFullPathStoredFile stored(Path(m_root.File("s")));
    stored.CopyTo(m_root.File("d"));
    stored.CopyTo(m_root.File("e"));
    EXPECT_EQ(ReadText(m_root.File("d")), "new");
    EXPECT_EQ(ReadText(m_root.File("e")), "new");
    EXPECT_EQ(ReadText(m_root.File("s")), "new");
}

struct Spelling {
    const char* name;
    std::string path; // relative to the test's folder, or absolute
};

// Mended: a destination written differently from the stored path but naming the same file was
// opened to write, which emptied the stored file before it was read.
TEST_F(GtmFullPathStoredFileTest, CopyOntoItselfUnderAnySpellingKeepsTheFile)
{
    fs::create_directories(m_root.path() / "sub");
    WriteText(m_root.File("sub/s"), "precious");
    fs::create_symlink(m_root.File("sub/s"), m_root.File("link"));
    // A hard link shares no text with the stored path and is not resolved to it like a symbolic
    // link; only the identity of the file tells that both are the same.
    fs::create_hard_link(m_root.File("sub/s"), m_root.File("hard"));
    const std::vector<Spelling> rows = {
        {"sameText", m_root.File("sub/s")},
        {"dotSegment", m_root.File("sub/./s")},
        {"parentSegment", m_root.File("sub/../sub/s")},
        {"doubleSlash", m_root.path().string() + "//sub//s"},
        {"relative", fs::relative(m_root.File("sub/s"), fs::current_path()).string()},
        {"symbolicLink", m_root.File("link")},
        {"hardLink", m_root.File("hard")},
    };
    GtmFullPathStoredFile stored(Path(m_root.File("sub/s")));
    // The rows share one stored file and do not write it anew, so damage done by one row would
    // show in the following ones too.
    for (const Spelling& row : rows) {
        SCOPED_TRACE(row.name);
        stored.CopyTo(row.path);
        EXPECT_EQ(ReadText(m_root.File("sub/s")), "precious");
    }
    // The same text in another string code is the same path too.
    GtmFullPathStoredFile(GtuString(m_root.File("sub/s"), GTU_STRING_CODE_ACP)).CopyTo(m_root.File("sub/s"));
    EXPECT_EQ(ReadText(m_root.File("sub/s")), "precious");
}

} // namespace
