// A whole model with every kind of the element model through a model archive: stored, loaded in a
// fresh process (this program run again), compared by meaning, stored again there: the second
// generation has the first one's bytes. In standard and compact coding, for the current form
// (GTL 2, stream 1200) and for the old target (GTL 1, stream 1000).
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/scopedtempdir.h"
#include "fixtures/wholemodel.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using kerneltest::ModelDescription;
using kerneltest::WholeModelFixture;

namespace {

struct ArchiveForm {
    const char* name;
    bool compactRequest;
    uint32_t gtlVersion;    // of the target library-version table
    uint32_t streamVersion; // what the header records
    bool compact;           // what the header records (stream 1000 has no compact flag)
    // The second generation has the first one's bytes. The old target stores the scopes' id
    // counters but no element ids, so a load numbers the elements past the counters, and the next
    // store has counters (and only those) advanced: same size, other counter values.
    bool sameBytes;
};

const ArchiveForm kForms[] = {
    {"standard_current", false, 2, GTM_ARCHIVE_VERSION_1200, false, true},
    {"compact_current", true, 2, GTM_ARCHIVE_VERSION_1200, true, true},
    {"standard_old", false, 1, GTM_ARCHIVE_VERSION_1000, false, false},
    {"compact_old", true, 1, GTM_ARCHIVE_VERSION_1000, false, false},
};

bool IsOld(const ArchiveForm& form) { return form.gtlVersion < 2; }

// Environment of the child run: the folder with "gen1.bin", and the form's index.
const char* const kFolderVariable = "VARNOX_ROUNDTRIP_FOLDER";
const char* const kFormVariable = "VARNOX_ROUNDTRIP_FORM";

Bytes Store(WholeModelFixture& f, const GtmSmartPtr<GtmModel>& model, const ArchiveForm& form)
{
    return kerneltest::StoreWholeModel(f, model, form.gtlVersion, form.compactRequest);
}

GtmSmartPtr<GtmModel> Load(WholeModelFixture& f, const Bytes& bytes) { return kerneltest::LoadWholeModel(f, bytes); }

// The whole model as built for the form, stored in it.
Bytes StoredFor(const ArchiveForm& form)
{
    WholeModelFixture writer;
    kerneltest::BuildWholeModel(writer, IsOld(form));
    return Store(writer, writer.model, form);
}

Bytes ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::filesystem::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) { WriteFile(path, std::string(bytes.begin(), bytes.end())); }

// Runs this program again, with only the child case, in a fresh process; its output goes to
// "child.txt" in the folder. Returns its exit status (-1 when it did not exit).
int RunChild(const std::filesystem::path& folder, size_t form)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv(kFolderVariable, folder.c_str(), 1);
        ::setenv(kFormVariable, std::to_string(form).c_str(), 1);
        if (!std::freopen((folder / "child.txt").c_str(), "w", stdout)) ::_exit(121);
        ::dup2(::fileno(stdout), 2);
        ::execl("/proc/self/exe", "gtl_model_roundtrip_test", "--gtest_filter=GtmModelRoundTripChild.DISABLED_LoadsDescribesAndStoresAgain",
                "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr));
        ::_exit(122);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string Text(const std::filesystem::path& path)
{
    const Bytes bytes = ReadFile(path);
    return std::string(bytes.begin(), bytes.end());
}

// Where two streams part, with the bytes from there (in hexadecimal) for the message.
std::string FirstDifference(const Bytes& a, const Bytes& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    std::ostringstream s;
    size_t count = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) count += a[i] != b[i];
    s << at << " (" << count << " bytes differ)" << std::hex;
    for (const Bytes* bytes : {&a, &b}) {
        s << "\n ";
        for (size_t i = at; i < std::min(bytes->size(), at + 24); ++i) s << " " << static_cast<int>((*bytes)[i]);
    }
    return s.str();
}

// The second generation has the first one's size, and its bytes where the form keeps them.
void ExpectSecondGeneration(const Bytes& first, const Bytes& second, const ArchiveForm& form)
{
    EXPECT_EQ(second.size(), first.size());
    if (form.sameBytes) {
        EXPECT_TRUE(second == first) << "the second generation differs at byte " << FirstDifference(first, second);
    }
}

// What the form carries of the model as built: model archives carry no block records of
// attributes; the old target stores a point cloud as its points and has no model contents, so
// relation codes come back without their texts; it stores no element ids, and a triangle set as
// a polygon-set block (read back as a default set).
kerneltest::CarriedForms CarriedBy(const ArchiveForm& form) { return {false, !IsOld(form), !IsOld(form), !IsOld(form), !IsOld(form)}; }

// Names the form in test messages.
void PrintTo(const ArchiveForm& form, std::ostream* os) { *os << form.name; }

class GtmModelRoundTrip : public ::testing::TestWithParam<ArchiveForm> {};

TEST_P(GtmModelRoundTrip, AFreshProcessLoadsTheSameModelAndStoresTheSameBytes)
{
    const ArchiveForm& form = GetParam();
    size_t index = 0;
    while (std::string(kForms[index].name) != form.name) ++index;
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f, IsOld(form));
    const std::string built = ModelDescription(f.family.session, CarriedBy(form)).Of(*f.model);
    const Bytes first = Store(f, f.model, form);
    std::cout << "[ size     ] " << form.name << ": " << first.size() << " bytes\n";

    {
        // The header records the form.
        kerneltest::SequentialMapper mapper;
        archivetest::MemoryFile file(first);
        GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, f.family.get(), 2, {}, 4096, false);
        EXPECT_EQ(ar.GetStreamVersion(), form.streamVersion);
        EXPECT_EQ(ar.IsCompact(), form.compact);
        EXPECT_EQ(ar.GetLibVersion(), form.gtlVersion);
    }

    const varnox::testing::ScopedTempDir folder;
    WriteFile(folder.path() / "gen1.bin", first);
    ASSERT_EQ(RunChild(folder.path(), index), 0) << Text(folder.path() / "child.txt");
    EXPECT_EQ(Text(folder.path() / "description.txt"), built);
    const Bytes second = ReadFile(folder.path() / "gen2.bin");
    ExpectSecondGeneration(first, second, form);
}

// Mended: a model stored after a load in the same process was larger (every load gave its
// text-less relation codes new codes, and the contents store every code).
TEST_P(GtmModelRoundTrip, AStoreAfterALoadInTheSameProcessHasTheSameBytes)
{
    const ArchiveForm& form = GetParam();
    const Bytes first = StoredFor(form);
    for (int generation = 2; generation <= 3; ++generation) {
        SCOPED_TRACE(generation);
        WholeModelFixture reader;
        const auto loaded = Load(reader, first);
        ASSERT_FALSE(loaded.IsNull());
        ExpectSecondGeneration(first, Store(reader, loaded, form), form);
    }
}

// Cuts of the archive raise the kernel's exception, and what the failed load made is gone. The
// element classes' own tests cut their forms at every byte; here about 600 cuts per form, the
// first 64 bytes (header) and the last 64 each, so that the suite stays fast (every load that
// reaches the attached files writes and synchronises them).
TEST_P(GtmModelRoundTrip, CutsRaiseTheKernelExceptionAndLeaveNothing)
{
    const ArchiveForm& form = GetParam();
    const Bytes stored = StoredFor(form);
    const size_t step = std::max<size_t>(1, stored.size() / 600);
    WholeModelFixture reader;
    const auto& observer = reader.family.session.observer;
    for (size_t cut = 0; cut < stored.size(); cut += (cut < 64 || cut + 64 >= stored.size()) ? 1 : step) {
        const size_t created = observer.Count(GTM_OBJECT_EVENT_CREATED);
        const size_t deleted = observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
        EXPECT_THROW(Load(reader, Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut))), GtuException) << "cut at " << cut;
        EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_CREATED) - created,
                  observer.Count(GTM_OBJECT_EVENT_DELETED) + observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR) - deleted)
            << "cut at " << cut;
    }
}

// The old target has no colour table: a model that refers to a colour is refused (no stream
// whose colour reference could not be read back).
TEST(GtmModelRoundTripOldTarget, AModelWithAColourIsRefused)
{
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { Store(f, f.model, kForms[2]); }), "TryToWriteVoidPtr(pVoid)");
}

INSTANTIATE_TEST_SUITE_P(Forms, GtmModelRoundTrip, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<ArchiveForm>& info) { return std::string(info.param.name); });

// The child run: loads "gen1.bin" in a fresh family, writes its description and stores it again
// in the same form ("gen2.bin"). Runs only when the round trip starts it.
TEST(GtmModelRoundTripChild, DISABLED_LoadsDescribesAndStoresAgain)
{
    const char* folderText = std::getenv(kFolderVariable);
    const char* formText = std::getenv(kFormVariable);
    ASSERT_NE(folderText, nullptr);
    ASSERT_NE(formText, nullptr);
    const std::filesystem::path folder(folderText);
    const size_t index = static_cast<size_t>(std::atoi(formText));
    ASSERT_LT(index, std::size(kForms));
    WholeModelFixture f;
    const auto loaded = Load(f, ReadFile(folder / "gen1.bin"));
    ASSERT_FALSE(loaded.IsNull());
    WriteFile(folder / "description.txt", ModelDescription(f.family.session, CarriedBy(kForms[index])).Of(*loaded));
    WriteFile(folder / "gen2.bin", Store(f, loaded, kForms[index]));
}

// Each kind is in the model, or says what it waits for.
class GtmModelKinds : public ::testing::TestWithParam<kerneltest::ModelKind> {};

TEST_P(GtmModelKinds, TheModelHoldsTheKind)
{
    const kerneltest::ModelKind& kind = GetParam();
    if (!kind.build) GTEST_SKIP() << kind.name << ": the element model does not hold " << kind.missing << " yet";
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f);
    const std::string description = ModelDescription(f.family.session).Of(*f.model);
    EXPECT_NE(description.find(kind.marker), std::string::npos) << description;
}

INSTANTIATE_TEST_SUITE_P(Kinds, GtmModelKinds, ::testing::ValuesIn(kerneltest::ModelKinds()),
                         [](const ::testing::TestParamInfo<kerneltest::ModelKind>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

} // namespace
