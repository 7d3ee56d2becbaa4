// A whole model with every kind of the element model through a model archive: stored, loaded in a
// fresh process (this program run again), compared by meaning, stored again there: the second
// generation has the first one's bytes, in the old target but for the scopes' counters that the
// load advances (it stores no element ids), in the extended forms but for the section elements'
// out-of-core keys (masked: every process hands out its own). In standard and compact coding, for
// the current form (GTL 2, stream 1200), the old target (GTL 1, stream 1000) and the current form
// with extended phases (the form the system writes). Last, raw copies within one run: of the
// whole model (its meaning kept) and of one element (what it holds kept).
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmcomprepchildelement.h"
#include "qomall/qom/src/gtl_model/gtmmodel.h"
#include "qomall/qom/src/gtl_model/gtmpolygonvolume.h"
#include "qomall/qom/src/gtl_model/gtmtriangleset.h"
#include "qomall/qom/src/gtl_model/gtmtrianglesetsection.h"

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
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using kerneltest::ModelDescription;
using kerneltest::WholeModelFixture;

namespace {

struct ArchiveForm {
    const char* name;
    bool compactRequest;
    uint32_t gtlVersion; // of the target library-version table
    uint32_t streamVersion; // what the header records
    bool compact; // what the header records (stream 1000 has no compact flag)
    uint32_t phases = kerneltest::kPlainPhases; // the archive's phases
};

// The extended forms are the ones the system writes: each section element carries its own section
// and its multi-section's out-of-core key.
const ArchiveForm kForms[] = {
    {"standard_current", false, 2, GTM_ARCHIVE_VERSION_1200, false},
    {"compact_current", true, 2, GTM_ARCHIVE_VERSION_1200, true},
    {"standard_old", false, 1, GTM_ARCHIVE_VERSION_1000, false},
    {"compact_old", true, 1, GTM_ARCHIVE_VERSION_1000, false},
    {"standard_extended", false, 2, GTM_ARCHIVE_VERSION_1200, false, kerneltest::kExtendedPhases},
    {"compact_extended", true, 2, GTM_ARCHIVE_VERSION_1200, true, kerneltest::kExtendedPhases},
};

bool IsOld(const ArchiveForm& form)
{
    return form.gtlVersion < 2;
}

// Environment of the child run: the folder with "gen1.bin", and the form's index.
const char* const kFolderVariable = "VARNOX_ROUNDTRIP_FOLDER";
const char* const kFormVariable = "VARNOX_ROUNDTRIP_FORM";

bool IsExtended(const ArchiveForm& form)
{
    return form.phases == kerneltest::kExtendedPhases;
}

Bytes Store(WholeModelFixture& f, const GtmSmartPtr<GtmModel>& model, const ArchiveForm& form)
{
    if (IsExtended(form)) return kerneltest::StoreWholeModelWithPhases(f, model, form.phases, form.compactRequest);
    return kerneltest::StoreWholeModel(f, model, form.gtlVersion, form.compactRequest);
}

GtmSmartPtr<GtmModel> Load(WholeModelFixture& f, const Bytes& bytes, const ArchiveForm& form)
{
    return kerneltest::LoadWholeModelWithPhases(f, bytes, form.phases);
}

// The section elements of every polygon volume over a triangle set in the model.
std::vector<GtmTriangleSetSection*> SectionElementsOf(GtmModel& model)
{
    std::vector<GtmTriangleSetSection*> elements;
    std::vector<GtmSmartPtr<GtmComponent>> components;
    model.GetAllComponent(components);
    for (const auto& component : components)
        for (auto* rep : kerneltest::MembersOf<GtmCompRep>(component->GetComponentScope()->GetCompRepList())) {
            if (!rep->GetCompRepScopeRUH().IsPaired()) continue; // asking for the scope would make one
            for (auto* child :
                 kerneltest::MembersOf<GtmCompRepChildElement>(rep->GetCompRepScope()->GetChildElementList()))
                if (auto* volume = GtxDynamicCast<GtmPolygonVolume>(child); volume && volume->GetTriangleSet())
                    for (const auto& element : volume->GetTriangleSet()->GetSectionElements())
                        elements.push_back(element.Get());
        }
    return elements;
}

// Where the model's stream (as the form stores it) holds the section elements' out-of-core keys:
// the bytes that change when the model is stored again with every key replaced by one that
// differs from it in each byte its coding takes. Every process (and every load) hands out its own
// keys, so these bytes are masked when two generations are compared. The extended forms store one
// key per element (one byte with compact coding for a key below 255, else four); the plain forms
// store none.
std::vector<size_t> KeyPositions(WholeModelFixture& f, const GtmSmartPtr<GtmModel>& model, const ArchiveForm& form,
                                 const Bytes& stored)
{
    const std::vector<GtmTriangleSetSection*> elements = SectionElementsOf(*model);
    std::vector<uint32_t> keys;
    size_t width = 0;
    for (GtmTriangleSetSection* element : elements) {
        const uint32_t key = element->GetOutOfCoreKey();
        const bool oneByte = form.compact && key < 255;
        keys.push_back(key);
        width += oneByte ? 1 : 4;
        element->SetOutOfCoreKey(oneByte ? (key + 1) % 255 : form.compact ? key ^ 0x80808080u : ~key);
    }
    const Bytes changed = Store(f, model, form);
    for (size_t i = 0; i < elements.size(); ++i) elements[i]->SetOutOfCoreKey(keys[i]);
    EXPECT_EQ(changed.size(), stored.size());
    std::vector<size_t> positions;
    for (size_t i = 0; i < std::min(changed.size(), stored.size()); ++i)
        if (changed[i] != stored[i]) positions.push_back(i);
    EXPECT_EQ(positions.size(), IsExtended(form) ? width : 0) << elements.size() << " section elements";
    return positions;
}

// The stream with the given bytes set to 0.
Bytes Masked(Bytes bytes, const std::vector<size_t>& positions)
{
    for (size_t at : positions)
        if (at < bytes.size()) bytes[at] = 0;
    return bytes;
}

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

void WriteFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}
void WriteFile(const std::filesystem::path& path, const Bytes& bytes)
{
    WriteFile(path, std::string(bytes.begin(), bytes.end()));
}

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
        ::execl("/proc/self/exe", "gtl_model_roundtrip_test",
                "--gtest_filter=GtmModelRoundTripChild.DISABLED_LoadsDescribesAndStoresAgain",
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

// A stored counter that differs between two generations: its value in the earlier one and in the
// later one.
using CounterChange = std::pair<uint32_t, uint32_t>;

// Every run of bytes that differs between two old-target streams, read as the little-endian u32
// that starts with the run (the archives here are little-endian; stream 1000 has no compact
// coding); a run that cannot be the low end of one u32 reads as {~0, ~0}. Sorted.
std::vector<CounterChange> ChangedCounters(const Bytes& earlier, const Bytes& later)
{
    std::vector<CounterChange> changes;
    const size_t size = std::min(earlier.size(), later.size());
    for (size_t at = 0; at < size;) {
        if (earlier[at] == later[at]) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < size && earlier[end] != later[end]) ++end;
        const auto u32At = [at](const Bytes& bytes) {
            uint32_t value = 0;
            for (size_t i = at + 4; i-- > at;) value = value << 8 | bytes[i];
            return value;
        };
        changes.push_back(at + 4 > size || end - at > 4 ? CounterChange{~0u, ~0u}
                                                        : CounterChange{u32At(earlier), u32At(later)});
        at = end;
    }
    std::sort(changes.begin(), changes.end());
    return changes;
}

// What a load of the old target does to the stored counters of the lists as stored: the form has
// no element ids, so every member of a list comes back without one and takes the next number of
// its scope's counter after the load (the post-load numbering of representations, trees,
// occurrences and instances), and the next store carries each counter advanced by its list's
// length. Sorted. The lists are short, so the low byte of each such counter changes.
std::vector<CounterChange> AdvancedCounters(const std::vector<kerneltest::NumberedList>& stored)
{
    std::vector<CounterChange> changes;
    for (const auto& list : stored) {
        EXPECT_LT(list.ids.size(), 256u) << list.name;
        if (!list.ids.empty()) changes.push_back({list.counter, list.counter + static_cast<uint32_t>(list.ids.size())});
    }
    std::sort(changes.begin(), changes.end());
    return changes;
}

// The numbered lists as a load gives them back, but for the ids: the old target's load advances
// each counter by its list's length.
std::vector<kerneltest::NumberedList> CountersAfterTheLoad(std::vector<kerneltest::NumberedList> lists,
                                                           const ArchiveForm& form)
{
    if (IsOld(form))
        for (auto& list : lists) list.counter += static_cast<uint32_t>(list.ids.size());
    return lists;
}

// The next generation (stored after a load of the earlier one) has the earlier one's size. In the
// current form it has its bytes. In the old target the ids are not stored and a load numbers the
// loaded elements past the stored counters, so the bytes differ in those counters, each advanced
// by the length of its list as the earlier generation stored it, and in nothing else, unless the
// earlier generation holds a kind that the old target renumbers (`renumbered`: a triangle set,
// which comes back as a default set that numbers its vertices and polygons its own way; the next
// generation stores those numbers).
// In the extended forms the bytes of the section elements' out-of-core keys are masked
// (`keyPositions`, see KeyPositions): each load hands out its own keys.
void ExpectNextGeneration(const Bytes& earlier, const Bytes& later, const ArchiveForm& form,
                          const std::vector<kerneltest::NumberedList>& stored, bool renumbered = false,
                          const std::vector<size_t>& keyPositions = {})
{
    EXPECT_EQ(later.size(), earlier.size());
    if (!IsOld(form)) {
        const Bytes a = Masked(earlier, keyPositions), b = Masked(later, keyPositions);
        EXPECT_TRUE(a == b) << "the next generation differs at byte " << FirstDifference(a, b);
        return;
    }
    const std::vector<CounterChange> changed = ChangedCounters(earlier, later);
    const std::vector<CounterChange> advanced = AdvancedCounters(stored);
    if (renumbered) {
        EXPECT_TRUE(std::includes(changed.begin(), changed.end(), advanced.begin(), advanced.end()))
            << "a counter did not advance by its list";
    } else {
        EXPECT_EQ(changed, advanced) << "first difference at byte " << FirstDifference(earlier, later);
    }
}

// The ids and counters of the numbered lists after a load, against the lists as stored: the
// current form gives them back as stored; in the old target each list of n members that the
// stored counter c left comes back with the ids c+1 ... c+n and the counter c+n, so that no id is
// handed out twice.
void ExpectNumberedByTheLoad(const std::vector<kerneltest::NumberedList>& stored,
                             const std::vector<kerneltest::NumberedList>& loaded, const ArchiveForm& form)
{
    ASSERT_EQ(loaded.size(), stored.size());
    for (size_t i = 0; i < stored.size(); ++i) {
        SCOPED_TRACE(stored[i].name);
        ASSERT_EQ(loaded[i].name, stored[i].name);
        if (!IsOld(form)) {
            EXPECT_EQ(loaded[i].counter, stored[i].counter);
            EXPECT_EQ(loaded[i].ids, stored[i].ids);
            continue;
        }
        std::vector<int32_t> expected, ids = loaded[i].ids;
        for (size_t k = 1; k <= stored[i].ids.size(); ++k)
            expected.push_back(static_cast<int32_t>(stored[i].counter + k));
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, expected);
        EXPECT_EQ(loaded[i].counter, stored[i].counter + stored[i].ids.size());
    }
}

// What the form carries of the model as built: model archives carry no block records of
// attributes; the old target stores a point cloud as its points and has no model contents, so
// relation codes come back without their texts; it stores no element ids, and a triangle set as
// a polygon-set block (read back as a default set), and its back net has no shells and loops.
kerneltest::CarriedForms CarriedBy(const ArchiveForm& form)
{
    return {false, !IsOld(form), !IsOld(form), !IsOld(form), !IsOld(form), !IsOld(form)};
}

// Names the form in test messages.
void PrintTo(const ArchiveForm& form, std::ostream* os)
{
    *os << form.name;
}

class GtmModelRoundTrip : public ::testing::TestWithParam<ArchiveForm> { };

TEST_P(GtmModelRoundTrip, AFreshProcessLoadsTheSameModelAndStoresTheSameBytes)
{
    const ArchiveForm& form = GetParam();
    size_t index = 0;
    while (std::string(kForms[index].name) != form.name) ++index;
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f, IsOld(form));
    const std::string built = ModelDescription(f.family.session, CarriedBy(form)).Of(*f.model);
    const Bytes first = Store(f, f.model, form);
    const auto stored = kerneltest::NumberedListsOf(*f.model);
    const std::vector<size_t> keys = KeyPositions(f, f.model, form, first);
    std::cout << "[ size     ] " << form.name << ": " << first.size() << " bytes\n";

    {
        // The header records the form.
        kerneltest::SequentialMapper mapper;
        archivetest::MemoryFile file(first);
        GtmArchive ar(&file, kerneltest::kModelLoad, &mapper, f.family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        EXPECT_EQ(ar.GetStreamVersion(), form.streamVersion);
        EXPECT_EQ(ar.IsCompact(), form.compact);
        EXPECT_EQ(ar.GetLibVersion(), form.gtlVersion);
    }

    const varnox::testing::ScopedTempDir folder;
    WriteFile(folder.path() / "gen1.bin", first);
    ASSERT_EQ(RunChild(folder.path(), index), 0) << Text(folder.path() / "child.txt");
    EXPECT_EQ(Text(folder.path() / "description.txt"), built);
    const Bytes second = ReadFile(folder.path() / "gen2.bin");
    ExpectNextGeneration(first, second, form, stored, true, keys);
    // From the second generation on, the old target's stream holds what it reads back.
    ExpectNextGeneration(second, ReadFile(folder.path() / "gen3.bin"), form, CountersAfterTheLoad(stored, form), false,
                         keys);
}

// Mended: a model stored after a load in the same process was larger (every load gave its
// text-less relation codes new codes, and the contents store every code). Each generation is
// loaded from the one before; the loads' numbering is checked on the way. From the second
// generation on, the old target's stream holds what it reads back, so only the counters change.
TEST_P(GtmModelRoundTrip, AStoreAfterALoadInTheSameProcessHasTheSameBytes)
{
    const ArchiveForm& form = GetParam();
    WholeModelFixture writer;
    kerneltest::BuildWholeModel(writer, IsOld(form));
    Bytes earlier = Store(writer, writer.model, form);
    std::vector<kerneltest::NumberedList> stored = kerneltest::NumberedListsOf(*writer.model);
    std::vector<size_t> keys = KeyPositions(writer, writer.model, form, earlier);
    for (int generation = 2; generation <= 3; ++generation) {
        SCOPED_TRACE(generation);
        WholeModelFixture reader;
        const auto loaded = Load(reader, earlier, form);
        ASSERT_FALSE(loaded.IsNull());
        const auto numbered = kerneltest::NumberedListsOf(*loaded);
        ExpectNumberedByTheLoad(stored, numbered, form);
        const Bytes later = Store(reader, loaded, form);
        ExpectNextGeneration(earlier, later, form, stored, generation == 2, keys);
        keys = KeyPositions(reader, loaded, form, later);
        earlier = later;
        stored = numbered;
    }
}

// Every object the load creates is held by the model when the load ends: the guard that reports
// an object created by the read and deleted at its end is never called.
TEST_P(GtmModelRoundTrip, ALoadDeletesNothingItCreated)
{
    const ArchiveForm& form = GetParam();
    WholeModelFixture writer;
    kerneltest::BuildWholeModel(writer, IsOld(form));
    const Bytes bytes = Store(writer, writer.model, form);
    std::vector<std::string> dropped;
    {
        WholeModelFixture reader;
        const kerneltest::ReadDropRecorder recorder;
        const auto loaded = Load(reader, bytes, form);
        dropped = recorder.names;
        ASSERT_FALSE(loaded.IsNull());
    }
    EXPECT_TRUE(dropped.empty()) << dropped.size() << " objects, the first a " << (dropped.empty() ? "" : dropped[0]);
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
        const long long alive = observer.Alive();
        EXPECT_THROW(Load(reader, Bytes(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(cut)), form),
                     GtuException)
            << "cut at " << cut;
        EXPECT_EQ(observer.Alive(), alive) << "cut at " << cut;
    }
}

// Mended: the loader checked only the kind of a paired hook, so a scope link paired with a hook
// of another class crashed the load (the model's trees were looked for through a component scope
// that was none). Each such pairing is refused with the archive's exception; nothing is left.
TEST(GtmModelRoundTripHostile, ScopeLinksPairedAcrossClassesAreRefused)
{
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f);
    for (const kerneltest::TwistedPairs& row : kerneltest::TwistedPairsOf(*f.model)) {
        SCOPED_TRACE(row.name);
        for (const ArchiveForm& form : {kForms[0], kForms[1]}) {
            SCOPED_TRACE(form.name);
            const Bytes stored
                = kerneltest::StoreWholeModel(f, f.model, form.gtlVersion, form.compactRequest, row.twisted);
            WholeModelFixture reader;
            const auto& observer = reader.family.session.observer;
            const long long alive = observer.Alive();
            try {
                Load(reader, stored, form);
                ADD_FAILURE() << "accepted";
            } catch (const GtmArchiveException& e) {
                EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_BAD_CLASS);
            }
            EXPECT_EQ(observer.Alive(), alive);
        }
    }
    kerneltest::DeleteWholeModelContent(f.model);
}

// The old target has no colour table: a model that refers to a colour is refused (no stream
// whose colour reference could not be read back).
TEST(GtmModelRoundTripOldTarget, AModelWithAColourIsRefused)
{
    WholeModelFixture f;
    kerneltest::BuildWholeModel(f);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { Store(f, f.model, kForms[2]); }), "TryToWriteVoidPtr(pVoid)");
}

// The old target without the kinds it renumbers: a load and a store change exactly the stored
// counters of the numbered lists, each by its list's length, from the first generation on; the
// loaded elements have the ids past the stored counters.
TEST(GtmModelRoundTripOldTarget, WithoutRenumberedKindsALoadAndAStoreChangeOnlyTheCounters)
{
    for (const ArchiveForm& form : kForms) {
        if (!IsOld(form)) continue;
        SCOPED_TRACE(form.name);
        WholeModelFixture writer;
        kerneltest::BuildWholeModel(writer, true, false);
        const Bytes first = Store(writer, writer.model, form);
        const auto stored = kerneltest::NumberedListsOf(*writer.model);
        WholeModelFixture reader;
        const auto loaded = Load(reader, first, form);
        ASSERT_FALSE(loaded.IsNull());
        ExpectNumberedByTheLoad(stored, kerneltest::NumberedListsOf(*loaded), form);
        ExpectNextGeneration(first, Store(reader, loaded, form), form, stored);
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, GtmModelRoundTrip, ::testing::ValuesIn(kForms),
                         [](const ::testing::TestParamInfo<ArchiveForm>& info) {
                             return std::string(info.param.name);
                         });

// The child run: loads "gen1.bin" in a fresh family, writes its description and stores it again
// in the same form ("gen2.bin"), then loads that in another family and stores it ("gen3.bin").
// Runs only when the round trip starts it.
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
    const auto loaded = Load(f, ReadFile(folder / "gen1.bin"), kForms[index]);
    ASSERT_FALSE(loaded.IsNull());
    WriteFile(folder / "description.txt", ModelDescription(f.family.session, CarriedBy(kForms[index])).Of(*loaded));
    const Bytes second = Store(f, loaded, kForms[index]);
    WriteFile(folder / "gen2.bin", second);
    WholeModelFixture again;
    const auto reloaded = Load(again, second, kForms[index]);
    ASSERT_FALSE(reloaded.IsNull());
    WriteFile(folder / "gen3.bin", Store(again, reloaded, kForms[index]));
}

// Each kind comes back from the form the system writes, or says what it waits for: its text is
// in the loaded model's description, and not in that of the same model loaded without the kind.
class GtmModelKinds : public ::testing::TestWithParam<kerneltest::ModelKind> { };

TEST_P(GtmModelKinds, TheModelHoldsTheKind)
{
    const kerneltest::ModelKind& kind = GetParam();
    if (!kind.build) GTEST_SKIP() << kind.name << ": the element model does not hold " << kind.missing << " yet";
    const ArchiveForm& form = kForms[std::size(kForms) - 2]; // standard, extended phases
    ASSERT_TRUE(IsExtended(form));
    const auto loadedDescription = [&](const char* without) {
        WholeModelFixture writer;
        kerneltest::BuildWholeModel(writer, false, true, without);
        const Bytes stored = Store(writer, writer.model, form);
        WholeModelFixture reader;
        const auto loaded = Load(reader, stored, form);
        EXPECT_FALSE(loaded.IsNull());
        return loaded.IsNull() ? std::string() : ModelDescription(reader.family.session, CarriedBy(form)).Of(*loaded);
    };
    const std::string with = loadedDescription(nullptr);
    const std::string without = loadedDescription(kind.name);
    EXPECT_NE(with.find(kind.marker), std::string::npos) << with;
    EXPECT_EQ(without.find(kind.marker), std::string::npos) << without;
}

INSTANTIATE_TEST_SUITE_P(Kinds, GtmModelKinds, ::testing::ValuesIn(kerneltest::ModelKinds()),
                         [](const ::testing::TestParamInfo<kerneltest::ModelKind>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// ---- Raw copies ----

// A raw archive copies an object graph within one run: no header and no model contents, so the
// relation codes travel as the caller's mapper maps them. A mapper for a copy within the run maps
// each code to itself (the registry is the process's own), and the copy keeps its relation keys.
class InRunMapper : public kerneltest::SequentialMapper {
public:
    uint32_t MapMeaningCode(uint32_t nCode) override { return nCode; }
    uint32_t LookUpReadMeaningCode(uint32_t nStreamCode) override { return nStreamCode; }
    uint32_t LookUpWriteMeaningCode(uint32_t nCode) override { return nCode; }
};

Bytes RawStoredModel(WholeModelFixture& f, const GtmSmartPtr<GtmModel>& model, uint32_t phases)
{
    InRunMapper mapper;
    archivetest::MemoryFile file;
    {
        GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, &mapper, f.family.get(), phases, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.WriteObjectPtr(model);
        ar.Close();
    }
    return file.Content();
}

// The copy read back in the same family; `left` gets the bytes the read left.
GtmSmartPtr<GtmModel> RawLoadedModel(WholeModelFixture& f, const Bytes& bytes, uint32_t phases, uint64_t& left)
{
    InRunMapper mapper;
    archivetest::MemoryFile file(bytes);
    GtmSmartPtr<GtmModel> copy;
    GtmArchive ar(&file, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, &mapper, f.family.get(), phases, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar.ReadObjectPtr(copy);
    left = ar.GetRemainingBytes();
    return copy;
}

// Every kind but the colour: a colour reference cannot go into a raw archive (see below).
void BuildWholeModelForRawCopies(WholeModelFixture& f)
{
    kerneltest::BuildWholeModelOf(
        f, [](const kerneltest::ModelKind& kind) { return kind.build != &kerneltest::wholemodel::Colours; });
}

struct RawForm {
    const char* name;
    uint32_t phases;
    // Without extended phases a raw archive stores a polygon volume in the old form: its triangle
    // set comes back as a default set with the same polygons.
    bool triangleSets;
};

const RawForm kRawForms[] = {
    {"plain", kerneltest::kPlainPhases, false},
    {"extended", kerneltest::kExtendedPhases, true},
};

template <class T> T* FirstMember(const GtmRUH1ToN& list)
{
    const auto members = kerneltest::MembersOf<T>(list);
    return members.empty() ? nullptr : members.front();
}

GtmComponent* ComponentNumbered(GtmModel& model, int32_t number)
{
    std::vector<GtmSmartPtr<GtmComponent>> components;
    model.GetAllComponent(components);
    for (const auto& component : components)
        if (component->GetComponentNumber() == number) return component.Get();
    return nullptr;
}

// Mended: a member read before its list (through another of its relations) was linked at the end
// when its own record was read, so lists came back in reading order (the model's components, a
// tree scope's occurrences and instances, a shell's face uses, a loop's edge uses); and a raw load
// of a polygon volume over a triangle set never bound the sections to their elements (raw archives
// call no OnPostSerialize), so the copy's set was empty. The copy's description (element base,
// properties, generic relations, owner scopes, aliases, imported elements, attributes with their
// block records, assemblies, B-rep, polygon volumes, attached files, hatching patterns) is the
// source's.
TEST(GtmModelRawCopy, AWholeModelCopiedThroughARawArchiveMeansTheSame)
{
    for (const RawForm& form : kRawForms) {
        SCOPED_TRACE(form.name);
        WholeModelFixture f;
        BuildWholeModelForRawCopies(f);
        kerneltest::CarriedForms carried;
        carried.triangleSets = form.triangleSets;
        const std::string source = ModelDescription(f.family.session, carried).Of(*f.model);
        uint64_t left = 1;
        const auto copy = RawLoadedModel(f, RawStoredModel(f, f.model, form.phases), form.phases, left);
        ASSERT_FALSE(copy.IsNull());
        EXPECT_NE(copy.Get(), f.model.Get());
        EXPECT_EQ(left, 0u);
        EXPECT_EQ(ModelDescription(f.family.session, carried).Of(*copy), source);
        kerneltest::DeleteWholeModelContent(copy);
    }
}

// In the copy, the attribute and its alias name each other, and the imported element is bound to
// that alias (the copy's own, not the source's).
TEST(GtmModelRawCopy, AliasesAndBoundImportedElementsKeepBothPairings)
{
    for (const RawForm& form : kRawForms) {
        SCOPED_TRACE(form.name);
        WholeModelFixture f;
        BuildWholeModelForRawCopies(f);
        uint64_t left = 1;
        const auto copy = RawLoadedModel(f, RawStoredModel(f, f.model, form.phases), form.phases, left);
        ASSERT_FALSE(copy.IsNull());
        GtmComponent* leaf = ComponentNumbered(*copy, 1);
        GtmComponent* home = ComponentNumbered(*copy, 2);
        ASSERT_TRUE(leaf && home);
        auto* rep = FirstMember<GtmCompRep>(leaf->GetComponentScope()->GetCompRepList());
        ASSERT_NE(rep, nullptr);
        auto* attribute = FirstMember<GtmAttribute>(rep->GetCompRepScope()->GetAttributeList());
        ASSERT_NE(attribute, nullptr);
        const GtmSmartPtr<GtmElementAlias> alias = attribute->GetElementAlias();
        ASSERT_FALSE(alias.IsNull());
        EXPECT_EQ(alias->GetIndex(), 7);
        EXPECT_EQ(alias->GetReferredElement().Get(), attribute);
        EXPECT_EQ(FirstMember<GtmElementAlias>(rep->GetCompRepScope()->GetAliasList()), alias.Get());
        const GtmSmartPtr<GtmElementAlias> repAlias = rep->GetElementAlias();
        ASSERT_FALSE(repAlias.IsNull());
        EXPECT_EQ(repAlias->GetReferredElement().Get(), rep);
        auto* imported = FirstMember<GtmImportedElementBase>(home->GetComponentScope()->GetImportedElementList());
        ASSERT_NE(imported, nullptr);
        EXPECT_EQ(imported->GetReferredElementAlias().Get(), alias.Get());
        kerneltest::DeleteWholeModelContent(copy);
    }
}

// Mended: a colour reference (a pointer that only the model contents register, and a raw archive
// has none) failed a raw store with an assertion text. It is refused with the archive's exception,
// whose extra text names the cause.
TEST(GtmModelRawCopy, AModelWithAColourIsRefusedWithTheCauseNamed)
{
    for (const RawForm& form : kRawForms) {
        SCOPED_TRACE(form.name);
        WholeModelFixture f;
        kerneltest::BuildWholeModel(f);
        try {
            RawStoredModel(f, f.model, form.phases);
            ADD_FAILURE() << "stored";
        } catch (const GtmArchiveException& e) {
            EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_GENERIC);
            EXPECT_EQ(e.GetExtra(), GtmArchiveRawUnknownPointer);
        }
    }
}

// A raw copy of one element pulls in the whole connected graph (every relation is followed to its
// far end), but only what the copied top object holds is kept: the rest is deleted at the end of
// the read. The copy of the alias-paired attribute keeps its own data and comes back without its
// alias (its scope held it, and nothing holds the copied scope).
TEST(GtmModelRawCopy, ACopyOfOneElementKeepsWhatItHolds)
{
    WholeModelFixture f;
    BuildWholeModelForRawCopies(f);
    GtmComponent* leaf = ComponentNumbered(*f.model, 1);
    ASSERT_NE(leaf, nullptr);
    auto* rep = FirstMember<GtmCompRep>(leaf->GetComponentScope()->GetCompRepList());
    ASSERT_NE(rep, nullptr);
    const GtmSmartPtr<GtmAttribute> source(FirstMember<GtmAttribute>(rep->GetCompRepScope()->GetAttributeList()));
    ASSERT_FALSE(source.IsNull());
    ASSERT_FALSE(source->GetElementAlias().IsNull());
    InRunMapper writeMapper;
    archivetest::MemoryFile file;
    {
        GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, &writeMapper, f.family.get(),
                      GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.WriteObjectPtr(source);
        ar.Close();
    }
    EXPECT_GT(writeMapper.entries.size(), 100u); // the connected graph, not the attribute alone
    const kerneltest::ReadDropRecorder dropped;
    GtmSmartPtr<GtmAttribute> copy;
    {
        InRunMapper mapper;
        archivetest::MemoryFile in(file.Content());
        GtmArchive ar(&in, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, &mapper, f.family.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.ReadObjectPtr(copy);
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    }
    ASSERT_FALSE(copy.IsNull());
    EXPECT_NE(copy.Get(), source.Get());
    EXPECT_TRUE(copy->GetElementAlias().IsNull());
    // The copied model, the top of the rest of the graph, goes at the end of the read (and with
    // it the copied scopes, the alias among them).
    EXPECT_EQ(dropped.names, std::vector<std::string>{"GtmModel"});
    EXPECT_TRUE(copy->GetElementOwnerScope().IsNull());
    EXPECT_EQ(copy->GetTav2DataLength(), 4);
    GtmPropertyValue count;
    ASSERT_TRUE(copy->GetProperty("count", &count));
    EXPECT_EQ(count.GetInteger(), 3u);
}

} // namespace
