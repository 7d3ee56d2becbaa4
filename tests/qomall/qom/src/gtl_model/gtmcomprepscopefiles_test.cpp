// The attached files of a representation scope through model archives: a loading scope gives its
// map a temporary-file controller and reads the files into it; an id that would leave the
// directory is refused.
#include "qomall/qom/src/gtl_model/gtmcomprepscope.h"

#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmtempfilecontroller.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/attachedfilesfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/polygonsetblock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using namespace gtl;
using archivetest::Bytes;

namespace {

using GtmCompRepScopeFilesTest = kerneltest::AttachedFilesTest;

std::string Content(GtmFileStorage& storage, const std::string& id)
{
    const std::unique_ptr<GtuFile> file(storage.OnOpenFileToRead(id));
    std::string text(file->OnGetLength(), '\0');
    file->OnRead(text.data(), text.size());
    return text;
}

// A scope whose map holds the file "good" (read from laid-down bytes: the map's only way in).
GtmSmartPtr<GtmCompRepScope> ScopeWithAFile(kerneltest::ElementFamily& family)
{
    const auto scope = GtxCreateObject<GtmCompRepScope>(family.get());
    scope->GetAttachedFileMap().SetFileStorage(GtuRefCountPtr<GtmFileStorage>(new GtmTempFileController()));
    psblock::Block laid(psblock::Form::plain);
    laid.idx(1).u32(4).raw(Bytes{'g', 'o', 'o', 'd'}).idx(5).raw(Bytes{'b', 'y', 't', 'e', 's'});
    psblock::Loaded(psblock::Form::plain, laid.get(), [&](GtmArchive& ar) { ar >> scope->GetAttachedFileMap(); });
    return scope;
}

TEST_F(GtmCompRepScopeFilesTest, AttachedFilesTravelWithTheScopeIntoAControllerOfItsOwn)
{
    kerneltest::ElementFamily writer;
    const auto scope = ScopeWithAFile(writer);
    const Bytes bytes = kerneltest::StoredModelArchive(writer, scope);
    kerneltest::ElementFamily reader;
    const auto loaded = kerneltest::LoadedModelArchive<GtmCompRepScope>(bytes, reader);
    ASSERT_FALSE(loaded.IsNull());
    const GtmAttachedFileMap& map = loaded->GetAttachedFileMap();
    ASSERT_EQ(map.GetFileMap().size(), 1u);
    auto* controller = dynamic_cast<GtmTempFileController*>(map.GetFileStorage().Get());
    ASSERT_NE(controller, nullptr);
    EXPECT_NE(controller, scope->GetAttachedFileMap().GetFileStorage().Get());
    EXPECT_EQ(Content(*controller, "good"), "bytes");
}

// safety: the id stored in a scope's record is refused when it would leave the directory.
TEST_F(GtmCompRepScopeFilesTest, AnIdThatLeavesTheDirectoryFailsTheLoad)
{
    kerneltest::ElementFamily writer;
    Bytes bytes = kerneltest::StoredModelArchive(writer, ScopeWithAFile(writer));
    const std::string good = "good";
    const auto at = std::search(bytes.begin(), bytes.end(), good.begin(), good.end());
    ASSERT_NE(at, bytes.end());
    std::copy_n("../x", 4, at);
    WriteText(m_root.File("x"), "keep");
    const std::set<std::string> before = Tree();
    kerneltest::ElementFamily reader;
    EXPECT_THROW(kerneltest::LoadedModelArchive<GtmCompRepScope>(bytes, reader), GtmArchiveException);
    EXPECT_EQ(Tree(), before);
}

} // namespace
