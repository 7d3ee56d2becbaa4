/*
 * Exercises a controller that stores files under string ids in a directory of its own, made when a
 * file is first opened for writing and removed together with the controller. The cases write and
 * read back through the controller, then look at the real file system to confirm what was made,
 * kept or deleted. They cover the directory's lifetime, the open modes, copying from stored files
 * and open sources, and the ids that are refused. Opening or fetching with a bad id raises an
 * error, whereas existence queries and removals stay quiet.
 */
#include "qomall/qom/src/gtl_model/gtmtempfilecontroller.h"

#include "qomall/qom/src/gtl_model/gtmfullpathstoredfile.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include "fixtures/attachedfilesfixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace gtl;
namespace fs = std::filesystem;

namespace {

using Controller = GtuRefCountPtr<GtmTempFileController>;

// Both helpers hold the opened file in a unique_ptr, so it is destroyed before they return and the
// next step can open or inspect the same id.
class GtmTempFileControllerTest : public kerneltest::AttachedFilesTest {
protected:
    // Writes text into the controller's file of the id through OnOpenFileToWrite.
    static void Put(GtmTempFileController& controller, const std::string& id, const std::string& text)
    {
        const std::unique_ptr<GtuFile> file(controller.OnOpenFileToWrite(id));
        file->OnWrite(text.data(), text.size());
    }
    static std::string Get(GtmTempFileController& controller, const std::string& id)
    {
        const std::unique_ptr<GtuFile> file(controller.OnOpenFileToRead(id));
        // The buffer is sized from the file's length and filled by one read, which relies on a
        // newly opened file standing at its start.
        std::string text(file->OnGetLength(), '\0');
        file->OnRead(text.data(), text.size());
        return text;
    }
};

TEST_F(GtmTempFileControllerTest, DirectoryIsMadeOnFirstUseAndRemovedWithTheLastReference)
{
    // Held by a counted pointer, unlike the stack objects in the other cases, so that Reset can
    // drop the last reference while the test goes on.
    Controller controller(new GtmTempFileController());
    EXPECT_EQ(controller->GetDirectoryPath(), "");
    EXPECT_FALSE(controller->OnIsFileExist("a"));
    controller->OnRemoveFile("a");
    EXPECT_FALSE(fs::exists(ProcessFolder())) << "queries never prepare the directory";

    // The first write is what creates the directory; the path read afterwards is fixed for the
    // controller's life.
    Put(*controller, "a", "alpha");
    const std::string directory = controller->GetDirectoryPath();
    EXPECT_EQ(fs::path(directory).parent_path(), ProcessFolder());
    EXPECT_EQ(controller->OpenDirectory(), directory) << "kept after the first open";
    EXPECT_TRUE(controller->OnIsFileExist("a"));
    EXPECT_FALSE(controller->OnIsFileExist("b"));
    EXPECT_EQ(ReadText(directory + "/a"), "alpha");

    GtuRefCountPtr<GtmAbstractStoredFile> stored = controller->OnGetAbstractStoredFile("a");
    auto* pathFile = dynamic_cast<GtmFullPathStoredFile*>(stored.Get());
    ASSERT_NE(pathFile, nullptr);
    EXPECT_EQ(pathFile->GetFullPath().GetUTF8String(), directory + "/a");
    // An id with no file behind it raises an error here, so a caller never receives a stored file
    // that names nothing at the time of the call.
    EXPECT_THROW(controller->OnGetAbstractStoredFile("b"), GtuRuntimeError);

    // The stored file is still alive at this point but does not keep the controller, so the
    // directory goes regardless.
    controller.Reset();
    EXPECT_FALSE(fs::exists(directory));
    // The stored file names its file by path only: it now names nothing.
    EXPECT_THROW(stored->CopyTo(m_root.File("out")), GtuFileException);
}

// Mended: before the directory exists the path of an id was the bare id, relative to the
// current directory, so a query could answer for, and a removal delete, a file there.
TEST_F(GtmTempFileControllerTest, BeforeTheDirectoryExistsNoIdNamesAFileOfTheCurrentDirectory)
{
    WriteText(m_cwd + "/x", "keep");
    GtmTempFileController controller;
    EXPECT_FALSE(controller.OnIsFileExist("x"));
    controller.OnRemoveFile("x");
    EXPECT_EQ(ReadText(m_cwd + "/x"), "keep");
    // The file does exist in the current directory, so the error shows that the id was not
    // resolved there. The directory path also stays empty: asking does not create it.
    EXPECT_THROW(controller.OnGetAbstractStoredFile("x"), GtuRuntimeError);
    EXPECT_EQ(controller.GetDirectoryPath(), "");
}

TEST_F(GtmTempFileControllerTest, OpenModesAndRemoval)
{
    GtmTempFileController controller;
    // The open calls return an owning raw pointer. Deleting the result means that a call which
    // wrongly succeeded would fail the test without also leaking the file.
    EXPECT_THROW(delete controller.OnOpenFileToRead("missing"), GtuFileException);
    EXPECT_THROW(delete controller.OnOpenFileToReadWrite("missing"), GtuFileException);
    Put(controller, "f", "abcdef");
    {
        // Reading one byte moves the position to 1, and the write follows with no seek between. XY
        // must therefore replace bytes 1 and 2, turning abcdef into aXYdef.
        const std::unique_ptr<GtuFile> file(controller.OnOpenFileToReadWrite("f"));
        char first = 0;
        file->OnRead(&first, 1);
        EXPECT_EQ(first, 'a');
        file->OnWrite("XY", 2);
    }
    EXPECT_EQ(Get(controller, "f"), "aXYdef") << "rb+ keeps the content";
    // One byte over six: if the old content were kept, the result would be zXYdef.
    Put(controller, "f", "z");
    EXPECT_EQ(Get(controller, "f"), "z") << "wb empties";
    controller.OnRemoveFile("f");
    EXPECT_FALSE(controller.OnIsFileExist("f"));
    controller.OnRemoveFile("f"); // nothing there: reports nothing
}

TEST_F(GtmTempFileControllerTest, AddedFilesAreCopiesAndAStoredFileAddedOntoItselfIsKept)
{
    GtmTempFileController controller;
    Put(controller, "src", "0123456789");
    controller.OnAddAbstractStoredFile("copy", controller.OnGetAbstractStoredFile("src"));
    EXPECT_EQ(Get(controller, "copy"), "0123456789");

    // Mended: opening the target to write emptied the very file about to be copied.
    controller.OnAddAbstractStoredFile("src", controller.OnGetAbstractStoredFile("src"));
    EXPECT_EQ(Get(controller, "src"), "0123456789");

    // Writing eight bytes leaves the position at 8, where nothing remains to copy. Seeking back to
    // 4 leaves the last four bytes, "body".
    GtuMemFile source(16, nullptr);
    source.OnWrite("headbody", 8);
    source.OnSeek(4, GTU_SEEK_BEGIN);
    controller.OnAddFile("tail", &source);
    EXPECT_EQ(Get(controller, "tail"), "body") << "from the source's position to its end";
}

// The id is a std::string because one row contains a NUL byte; a plain C string would be cut to
// "a" there and become a valid name.
struct HostileId {
    const char* name;
    std::string id;
};

// safety: ids that are not plain file names are refused before anything is made, and name no
// file of the storage.
TEST_F(GtmTempFileControllerTest, IdsThatAreNoPlainFileNamesAreRefused)
{
    // The 256-byte row sits one past the longest accepted name; the last check of this case covers
    // 255.
    const std::vector<HostileId> rows = {
        {"parent", "../x"},
        {"absolute", m_root.File("victim")},
        {"absoluteEtc", "/etc/x"},
        {"subfolder", "a/b"},
        {"backslash", "a\\b"},
        {"empty", ""},
        {"dot", "."},
        {"dotdot", ".."},
        {"nul", std::string("a\0b", 3)},
        {"long", std::string(4000, 'n')},
        {"256bytes", std::string(256, 'n')},
    };
    WriteText(m_root.File("victim"), "keep");
    GtmTempFileController controller;
    // Without a directory the queries would answer false for whatever id they got, and the rows
    // would prove nothing about the id itself.
    Put(controller, "plain", "p"); // the directory exists
    WriteText(ProcessFolder().string() + "/x", "keep"); // what "../x" would reach
    // Taken after the planted files are written, so comparing against it after each row reveals
    // both a file created and a file deleted by a refused id.
    const std::set<std::string> before = Tree();
    for (const HostileId& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_THROW(delete controller.OnOpenFileToWrite(row.id), GtuRuntimeError);
        EXPECT_THROW(delete controller.OnOpenFileToReadWrite(row.id), GtuRuntimeError);
        EXPECT_THROW(delete controller.OnOpenFileToRead(row.id), GtuRuntimeError);
        EXPECT_THROW(controller.OnGetAbstractStoredFile(row.id), GtuRuntimeError);
        // A refused id is not an error for these two calls: the query says no and the removal does
        // nothing.
        EXPECT_FALSE(controller.OnIsFileExist(row.id));
        controller.OnRemoveFile(row.id);
        EXPECT_EQ(Tree(), before);
    }
    EXPECT_EQ(ReadText(m_root.File("victim")), "keep");
    EXPECT_EQ(ReadText(ProcessFolder().string() + "/x"), "keep");
    // The longest plain name is still a file of the storage.
    Put(controller, std::string(255, 'n'), "ok");
    EXPECT_TRUE(controller.OnIsFileExist(std::string(255, 'n')));
}

} // namespace
