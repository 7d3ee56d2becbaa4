/*
 * Takes the attached-file map through its stored form in both directions: a stream laid down by
 * hand is loaded into a map, whose storage puts each file into a temporary directory, and the map
 * is stored again and compared byte for byte. The form is a count, then for each entry an id, a
 * length and the file's bytes. A map needs its storage before a non-empty stream can be read or a
 * non-empty map written. Checks look at both the map and the disk, because a failed load keeps the
 * entries that were complete before it. The last tests stream a file beyond 4 GiB and one beyond
 * the in-memory limit of a size chunk.
 */
#include "qomall/qom/src/gtl_model/gtmattachedfilemap.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmserialsizescope.h"
#include "qomall/qom/src/gtl_model/gtmtempfilecontroller.h"
#include "qomall/qom/src/gtl_utility/gtuexception.h"

#include "fixtures/archive_memory.h"
#include "fixtures/polygonsetblock.h"
#include "fixtures/attachedfilesfixture.h"
#include "fixtures/sparsefile.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using archivetest::MemoryFile;

namespace {

// A controller that records the stored files it hands out.
class SpyController : public GtmTempFileController {
public:
    // Adds one pointer for each call, so the index in `handed` is the order in which the stream's
    // entries were read, not their order in the map. The pointers hold no reference; the tests
    // compare their addresses and do not dereference them.
    GtuRefCountPtr<GtmAbstractStoredFile> OnGetAbstractStoredFile(const std::string& strFileId) override
    {
        GtuRefCountPtr<GtmAbstractStoredFile> stored = GtmTempFileController::OnGetAbstractStoredFile(strFileId);
        handed.push_back(stored.Get());
        return stored;
    }
    // Reads the file back through the storage, as the map does when it is stored. The string is
    // sized from the file's length, so zero bytes inside the content are kept, and the file object
    // is released on return.
    std::string Content(const std::string& id)
    {
        const std::unique_ptr<GtuFile> file(OnOpenFileToRead(id));
        std::string text(file->OnGetLength(), '\0');
        file->OnRead(text.data(), text.size());
        return text;
    }
    std::vector<GtmAbstractStoredFile*> handed;
};

using psblock::Form;
const char* Name(Form form)
{
    return psblock::FormName(form);
}

// The stream of the attached-file form, laid down byte by byte (little-endian).
class MapBytes {
public:
    explicit MapBytes(Form form) : m_compact(form == Form::compact), m_b(form) { }
    MapBytes& Count(uint64_t n) { return Int(n); }
    // The id carries a u32 length and the content a 64-bit one. For Entry("b", "BB") the plain
    // form takes 4 + 1 + 8 + 2 = 15 bytes, and the compact form takes 1 + 1 + 1 + 1 + 2 = 6.
    MapBytes& Entry(const std::string& id, const std::string& bytes) { return Id(id).Int(bytes.size()).Raw(bytes); }
    // A string: (compact) the prefix byte 255 for no well-known prefix, the u32 length, the text.
    MapBytes& Id(const std::string& id)
    {
        // The prefix is a single raw byte, not an integer of the compact coding, where 255 would
        // announce a longer value. The plain form has no such byte.
        if (m_compact) m_b.byte(255);
        m_b.u32(static_cast<uint32_t>(id.size()));
        return Raw(id);
    }
    // An i64 / u64 in the archive's integer form.
    MapBytes& Int(uint64_t v)
    {
        // The cast keeps the bits, so ~0 is laid down as the i64 -1; the negative count below is
        // made this way.
        m_b.idx(static_cast<int64_t>(v));
        return *this;
    }
    MapBytes& Raw(const std::string& bytes)
    {
        m_b.raw(Bytes(bytes.begin(), bytes.end()));
        return *this;
    }
    const Bytes& get() const { return m_b.get(); }

private:
    // Needed only for the string prefix; the block picks the width of integers from the form it
    // was given.
    bool m_compact;
    psblock::Block m_b;
};

class GtmAttachedFileMapTest : public kerneltest::AttachedFilesTest {
protected:
    // The bytes of the map after the archive's header (compact: the header turns compact coding on).
    static Bytes Store(const GtmAttachedFileMap& map, Form form)
    {
        return psblock::Stored(form, [&](GtmArchive& ar) { ar << map; });
    }
    // Reads the body (after the header of the form) into the map.
    static void Load(GtmAttachedFileMap& map, Form form, const Bytes& body)
    {
        // An exception from the load passes through to the caller, and the map then holds the
        // entries read before it. The tests of refused and truncated streams depend on both.
        psblock::Loaded(form, body, [&](GtmArchive& ar) { ar >> map; });
    }
    // Once SetFileStorage has been called, the map keeps the storage alive. A test that also keeps
    // the raw controller pointer may use it only until the map is destroyed or given another
    // storage.
    static GtuRefCountPtr<GtmFileStorage> Storage(GtmFileStorage* storage)
    {
        return GtuRefCountPtr<GtmFileStorage>(storage);
    }
    // The ids come in the map's own order, so comparing the list checks the sorting as well as the
    // set of entries.
    static std::vector<std::string> Ids(const GtmAttachedFileMap& map)
    {
        std::vector<std::string> ids;
        for (const auto& [id, stored] : map.GetFileMap()) ids.push_back(id.GetUTF8String());
        return ids;
    }
};

const Form kForms[] = {Form::plain, Form::compact};

TEST_F(GtmAttachedFileMapTest, AnEmptyMapIsTheCountAloneAndReadsBackEmpty)
{
    for (Form form : kForms) {
        SCOPED_TRACE(Name(form));
        GtmAttachedFileMap map; // no storage: an empty map needs none
        const Bytes stored = Store(map, form);
        EXPECT_EQ(stored, MapBytes(form).Count(0).get());
        GtmAttachedFileMap read;
        Load(read, form, stored);
        EXPECT_TRUE(read.GetFileMap().empty());
        EXPECT_TRUE(read.GetFileStorage().IsNull());
    }
    // The plain count is spelled out as eight zero bytes, so this check does not depend on
    // MapBytes being right.
    EXPECT_EQ(Store(GtmAttachedFileMap(), Form::plain), (Bytes{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(GtmAttachedFileMapTest, LaidDownFilesLoadIntoTheStorageAndAreWrittenBackInIdOrder)
{
    for (Form form : kForms) {
        SCOPED_TRACE(Name(form));
        auto* controller = new SpyController();
        GtmAttachedFileMap map;
        map.SetFileStorage(Storage(controller));
        // The explicit length of 4 is needed because the content starts with a zero byte; without
        // it the string would be empty.
        std::string binary("\0\xff\x01\x80", 4);
        // The entries arrive as b, ab, a, which is not id order, so storing them again must give a
        // different stream from the one loaded.
        Load(map, form, MapBytes(form).Count(3).Entry("b", "BB").Entry("ab", binary).Entry("a", "").get());
        EXPECT_EQ(Ids(map), (std::vector<std::string>{"a", "ab", "b"}));
        EXPECT_EQ(controller->Content("ab"), binary);
        EXPECT_EQ(controller->Content("a"), "");
        // "a" comes first in the map but was the third entry read, hence index 2.
        EXPECT_EQ(map.GetFileMap().begin()->second.Get(), controller->handed[2]);
        EXPECT_EQ(Store(map, form), MapBytes(form).Count(3).Entry("a", "").Entry("ab", binary).Entry("b", "BB").get());
    }
}

TEST_F(GtmAttachedFileMapTest, LengthsBelow255TakeOneByteInACompactArchive)
{
    for (Form form : kForms) {
        // 255 is the byte that announces a full-width value, so 254 is the largest length that
        // fits in one byte. The compact stream is 4 + 1 + 254 = 259 bytes for the first length and
        // 4 + 9 + 255 = 268 for the second; the plain one is 13 + 8 + 254 = 275 and 276.
        for (size_t length : {size_t{254}, size_t{255}}) {
            SCOPED_TRACE(std::string(Name(form)) + " " + std::to_string(length));
            const std::string bytes(length, 'q');
            const Bytes laid = MapBytes(form).Count(1).Entry("f", bytes).get();
            // compact: count 1, prefix, id length, id, then 1 or 9 length bytes; plain: 8 + 4 + 1 + 8
            const size_t lengthBytes = form == Form::plain ? 8 : (length < 255 ? 1 : 9);
            const size_t headBytes = form == Form::plain ? 8 + 4 + 1 : 1 + 1 + 1 + 1;
            EXPECT_EQ(laid.size(), headBytes + lengthBytes + length);
            GtmAttachedFileMap map;
            map.SetFileStorage(Storage(new GtmTempFileController()));
            Load(map, form, laid);
            EXPECT_EQ(Store(map, form), laid);
        }
    }
}

TEST_F(GtmAttachedFileMapTest, IdOrderComparesBytesAndTheSameTextInAnotherCodeIsOneKey)
{
    struct Row {
        const char* name;
        GtuString left;
        GtuString right;
        int expected; // sign
    };
    // "b" sorts after "ab" although it is shorter, so the length decides only when one text is a
    // prefix of the other. 0x7f sorts before 0xc3, which signed chars would reverse, since 0xc3
    // would then be -61.
    const std::vector<Row> rows = {
        {"sameTextOtherCode", GtuString("abc", GTU_STRING_CODE_ACP), GtuString("abc", GTU_STRING_CODE_UTF8), 0},
        {"prefixFirst", GtuString("ab", GTU_STRING_CODE_UTF8), GtuString("abc", GTU_STRING_CODE_UTF8), -1},
        {"bytesNotLength", GtuString("b", GTU_STRING_CODE_UTF8), GtuString("ab", GTU_STRING_CODE_UTF8), 1},
        {"bytesAreUnsigned", GtuString("\x7f", GTU_STRING_CODE_UTF8), GtuString("\xc3\xa9", GTU_STRING_CODE_UTF8), -1},
        {"otherCodesInUtf8", GtuString("\xc3\xa9", GTU_STRING_CODE_ACP), GtuString("\xc3\xa9", GTU_STRING_CODE_UTF8),
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int result = row.left.CompareText(row.right);
        // Only the sign of the result is compared, so the size of the number CompareText returns
        // does not matter.
        EXPECT_EQ((result > 0) - (result < 0), row.expected);
        // The order is asked both ways round. For equal texts both answers must be false, which is
        // what makes them one key in the map.
        EXPECT_EQ(GtmFileIdLess()(row.left, row.right), row.expected < 0);
        EXPECT_EQ(GtmFileIdLess()(row.right, row.left), row.expected > 0);
    }
}

TEST_F(GtmAttachedFileMapTest, AnIdReadTwiceKeepsTheFirstEntryAndTheSecondBytes)
{
    auto* controller = new SpyController();
    GtmAttachedFileMap map;
    map.SetFileStorage(Storage(controller));
    // The storage is asked for a file object for each of the two entries, and both write under the
    // same id. The second content therefore replaces the first on disk, while the map keeps the
    // object it already had.
    Load(map, Form::plain, MapBytes(Form::plain).Count(2).Entry("d", "first").Entry("d", "second").get());
    // These two checks stop the test on failure, because the lines after them index `handed` and
    // dereference the first map entry.
    ASSERT_EQ(controller->handed.size(), 2u);
    ASSERT_EQ(map.GetFileMap().size(), 1u);
    EXPECT_EQ(map.GetFileMap().begin()->second.Get(), controller->handed[0]);
    EXPECT_EQ(controller->Content("d"), "second");
}

TEST_F(GtmAttachedFileMapTest, WithoutStorageReadingFailsBeforeTheBytesAndWritingANonEmptyMapFails)
{
    const Bytes laid = MapBytes(Form::plain).Count(1).Entry("f", "xyz").get();
    {
        MemoryFile file(laid);
        // The archive is built here instead of through Load because its reading position is
        // examined after the exception. The stream is 8 + 4 + 1 + 8 + 3 = 24 bytes, so reading
        // must stop at 21, just behind the length.
        GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        GtmAttachedFileMap map;
        EXPECT_THROW(ar >> map, GtuRuntimeError);
        EXPECT_EQ(ar.GetReadingPositionInFile(), laid.size() - 3) << "the entry's bytes are not consumed";
        EXPECT_TRUE(map.GetFileMap().empty());
    }
    GtmAttachedFileMap map;
    map.SetFileStorage(Storage(new GtmTempFileController()));
    Load(map, Form::plain, laid);
    // Replacing the storage leaves the entry in the map, so the store below has something to write
    // but nowhere to read it from. It also drops the last use of the controller, on which the
    // directory check relies.
    map.SetFileStorage(GtuRefCountPtr<GtmFileStorage>());
    EXPECT_THROW(Store(map, Form::plain), GtuRuntimeError);
    EXPECT_FALSE(std::filesystem::exists(ProcessFolder())) << "the released controller removed its directory";
}

// safety: ids from a stream become file names; one that is no plain file name is refused with
// the archive's exception before anything is made, and nothing lands outside the directory.
TEST_F(GtmAttachedFileMapTest, HostileIdsAreRefusedAndNothingIsWrittenOutsideTheDirectory)
{
    struct Row {
        const char* name;
        std::string id;
    };
    // The long id exceeds the 255 bytes that common file systems allow for one name. The last id
    // is given its length of 8 so that the text behind the zero byte stays part of it.
    const std::vector<Row> rows = {
        {"parent", "../x"},    {"absolute", "/etc/x"}, {"absoluteInTest", m_root.File("victim")},
        {"subfolder", "a/b"},  {"empty", ""},          {"long", std::string(4000, 'n')},
        {"backslash", "a\\b"}, {"dotdot", ".."},       {"nul", std::string("ok\0/../x", 8)},
    };
    for (Form form : kForms) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(Name(form)) + " " + row.name);
            // Taken before the controller exists, so everything the storage makes shows up as a
            // difference.
            const std::set<std::string> before = Tree();
            auto* controller = new SpyController();
            GtmAttachedFileMap map;
            map.SetFileStorage(Storage(controller));
            try {
                // The good entry comes first so that the directory and one file do exist when the
                // second id is refused.
                Load(map, form, MapBytes(form).Count(2).Entry("good", "g").Entry(row.id, "evil").get());
                ADD_FAILURE() << "loaded";
            } catch (const GtmArchiveException& error) {
                // A refused id has its own cause, distinct from the end-of-file cause that short
                // streams give.
                EXPECT_EQ(error.GetCause(), GTM_ARCHIVE_GENERIC);
            }
            EXPECT_EQ(Ids(map), std::vector<std::string>{"good"}) << "entries read before stay";
            std::set<std::string> after = Tree();
            const std::string directory
                = std::filesystem::relative(controller->GetDirectoryPath(), m_root.path()).string();
            EXPECT_EQ(after.erase(directory + "/good"), 1u);
            // Removes the storage's directory and its parents from the listing, up to but not
            // including tmp/Cvn_GTL. That folder stays in `after`, so it has to be in `before`
            // too. The test for an empty path ends the walk if the directory lies elsewhere.
            for (std::filesystem::path p = directory; p != "tmp/Cvn_GTL" && !p.empty(); p = p.parent_path())
                after.erase(p.string());
            EXPECT_EQ(after, before) << "only the storage's own directory and file were made";
        }
    }
}

TEST_F(GtmAttachedFileMapTest, LyingCountsAndLengthsAreRefusedBeforeAnythingIsWritten)
{
    struct Row {
        const char* name;
        Bytes bytes;
    };
    // After the count of 1000 only 4 + 1 + 8 + 1 = 14 bytes follow, too few for that many entries.
    // The low 32 bits of 4 GiB + 3 are 3, exactly the number of bytes present, so that row passes
    // only if the whole 64-bit length is compared.
    const std::vector<Row> rows = {
        {"countBeyondTheStream", MapBytes(Form::plain).Count(1000).Entry("f", "x").get()},
        {"negativeCount", MapBytes(Form::plain).Count(~uint64_t{0}).get()},
        {"lengthBeyondTheStream", MapBytes(Form::plain).Count(1).Id("f").Int(uint64_t{1} << 40).Raw("abc").get()},
        {"lengthOf4GiBPlus3", MapBytes(Form::plain).Count(1).Id("f").Int((uint64_t{1} << 32) + 3).Raw("abc").get()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::set<std::string> before = Tree();
        GtmAttachedFileMap map;
        map.SetFileStorage(Storage(new GtmTempFileController()));
        try {
            Load(map, Form::plain, row.bytes);
            ADD_FAILURE() << "loaded";
        } catch (const GtmArchiveException& error) {
            EXPECT_EQ(error.GetCause(), GTM_ARCHIVE_END_OF_FILE);
        }
        // The map is still alive here, so its controller has not yet removed anything. Equal
        // listings therefore mean that not even the storage's directory was made.
        EXPECT_EQ(Tree(), before);
    }
    // Inside a size chunk (the scope's record) a length that the stream holds but the chunk does not.
    const Bytes inner = MapBytes(Form::plain).Count(1).Id("f").Int(8).Raw("abc").get();
    // The entry claims 8 bytes. The chunk holds 3 of them, and the text behind it brings the
    // stream to 11, so only the chunk's limit can refuse the length.
    Bytes chunked = ByteWriter().u32(static_cast<uint32_t>(inner.size())).bytes(inner).text("12345678").get();
    MemoryFile file(chunked);
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    GtmAttachedFileMap map;
    map.SetFileStorage(Storage(new GtmTempFileController()));
    try {
        // The scope must be open before the map is read, since it is what narrows the remaining
        // bytes to the chunk. It stands inside the try block so that it is unwound before the
        // cause is checked.
        GtmSerialSizeScope chunk(ar);
        ar >> map;
        ADD_FAILURE() << "read past its chunk";
    } catch (const GtmArchiveException& error) {
        EXPECT_EQ(error.GetCause(), GTM_ARCHIVE_END_OF_FILE);
    }
}

TEST_F(GtmAttachedFileMapTest, EveryTruncationFailsWithTheArchiveExceptionAndKeepsOnlyWholeFiles)
{
    for (Form form : kForms) {
        // The first file is long enough for the count of 2 to pass the check of what remains
        // once the stream holds it: cuts after it keep it, cuts before it keep nothing.
        const std::string first(32, 'a');
        const Bytes whole = MapBytes(form).Count(2).Entry("a", first).Entry("b", "bravo").get();
        // In the plain form the first entry ends at 8 + 45 = 53 of 71 bytes, so cuts 0 to 52 leave
        // nothing and cuts 53 to 70 leave "a". In the compact form it ends at 37 of 46.
        const size_t endOfFirst = MapBytes(form).Count(2).Entry("a", first).get().size();
        for (size_t cut = 0; cut < whole.size(); ++cut) {
            SCOPED_TRACE(std::string(Name(form)) + " cut at " + std::to_string(cut));
            auto* controller = new SpyController();
            GtmAttachedFileMap map;
            map.SetFileStorage(Storage(controller));
            EXPECT_THROW(Load(map, form, Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut))),
                         GtmArchiveException);
            EXPECT_EQ(map.GetFileMap().size(), cut >= endOfFirst ? 1u : 0u);
            EXPECT_EQ(controller->OnIsFileExist("a"), cut >= endOfFirst);
            // Holds even for cuts inside "bravo": the length is compared with what remains before
            // the file is made, so no partial file is left.
            EXPECT_FALSE(controller->OnIsFileExist("b"));
        }
    }
}

// A controller whose files are written sparsely (blocks of zeros leave holes), so that a file of
// several GiB takes almost no disk and its holes are read without copying them.
class SparseController : public GtmTempFileController {
public:
    GtuFile* OnOpenFileToWrite(const std::string& strFileId) override
    {
        return new kerneltest::SparseFile(OpenDirectory() + "/" + strFileId, true);
    }
    GtuFile* OnOpenFileToRead(const std::string& strFileId) override
    {
        // Both overrides build the path the same way, and the test opens the file itself as
        // GetDirectoryPath() + "/big", so the id has to remain the file's name.
        return new kerneltest::SparseFile(OpenDirectory() + "/" + strFileId, false);
    }
};

// Mended: the u64 length was copied with a 32-bit count, so a file of 4 GiB or more lost all but
// its length modulo 4 GiB and every byte after it was read as the next entry. A sparse file of
// 5 GiB with marker bytes around the 4 GiB boundary is streamed in and out (never held in
// memory, almost no disk).
TEST_F(GtmAttachedFileMapTest, A5GiBSparseFileRoundTripsWithItsWholeLength)
{
    // 5 GiB + 3 is 1 GiB + 3 when cut to 32 bits, so a shortened length gives a visibly different
    // file.
    const uint64_t size = (uint64_t{5} << 30) + 3;
    // The markers sit on the first byte, on both sides of the 4 GiB boundary and on the last byte.
    // The last one also gives the written file its full length, as nothing else is written behind
    // the head.
    const std::map<uint64_t, char> markers
        = {{0, 0x11}, {(uint64_t{1} << 32) - 1, 0x22}, {uint64_t{1} << 32, 0x33}, {size - 1, 0x44}};
    const Bytes head = MapBytes(Form::plain).Count(1).Id("big").Int(size).get();
    const auto writeStream = [&](GtuFile& file) {
        file.OnWrite(head.data(), head.size());
        for (const auto& [offset, value] : markers) {
            // Seeking past the end before writing one byte leaves a hole, which reads as zeros.
            // Offsets are counted from behind the head of 8 + 4 + 3 + 8 = 23 bytes.
            file.OnSeek(static_cast<int64_t>(head.size() + offset), GTU_SEEK_BEGIN);
            file.OnWrite(&value, 1);
        }
    };
    // Checks each marker and the byte after it, so content shifted by one is noticed too. `start`
    // is where the content begins: 0 in the stored file, the head's size in the archive.
    const auto checkMarkers = [&](GtuFile& file, uint64_t start) {
        for (const auto& [offset, value] : markers) {
            for (uint64_t at : {start + offset, start + offset + 1}) {
                if (at >= file.OnGetLength()) continue;
                // 0x7f is neither zero nor a marker, so a read that leaves the byte untouched
                // cannot pass.
                char byte = 0x7f;
                file.OnSeek(static_cast<int64_t>(at), GTU_SEEK_BEGIN);
                ASSERT_EQ(file.OnRead(&byte, 1), 1u);
                // The byte after a marker is expected to be zero unless it is a marker itself:
                // after 0x22 at 4 GiB - 1 comes 0x33 at 4 GiB.
                EXPECT_EQ(byte,
                          at == start + offset            ? value
                              : markers.count(offset + 1) ? markers.at(offset + 1)
                                                          : 0)
                    << "at " << at;
            }
        }
    };
    {
        kerneltest::SparseFile in(m_root.File("in.arc"), true);
        writeStream(in);
    }
    auto* controller = new SparseController();
    GtmAttachedFileMap map;
    map.SetFileStorage(Storage(controller));
    {
        kerneltest::SparseFile in(m_root.File("in.arc"), false);
        // The 1 MiB buffer is far smaller than the file, so the content has to pass through in
        // pieces.
        GtmArchive ar(&in, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, 1 << 20, false);
        ar >> map;
        EXPECT_EQ(ar.GetRemainingBytes(), 0u);
    }
    ASSERT_EQ(Ids(map), std::vector<std::string>{"big"});
    {
        kerneltest::SparseFile stored(controller->GetDirectoryPath() + "/big", false);
        EXPECT_EQ(stored.OnGetLength(), size);
        EXPECT_LT(stored.DiskBytes(), uint64_t{64} << 20) << "the test keeps its disk use small";
        checkMarkers(stored, 0);
    }
    kerneltest::SparseFile out(m_root.File("out.arc"), true);
    {
        GtmArchive ar(&out, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {}, 1 << 20, false);
        ar << map;
        // Closing the archive completes the output before its length is taken. `out` itself stays
        // open and is read back below.
        ar.Close();
    }
    ASSERT_EQ(out.OnGetLength(), head.size() + size);
    // Only the head is read back as a whole; the content is checked through its markers.
    Bytes written(head.size());
    out.OnSeek(0, GTU_SEEK_BEGIN);
    out.OnRead(written.data(), written.size());
    EXPECT_EQ(written, head);
    checkMarkers(out, head.size());
}

// A scope's record is a size chunk whose length comes first, so the whole chunk is buffered until
// its end; past GTM_SIZE_CHUNK_MEMORY_LIMIT the buffer is a temporary file, and the record
// comes out the same.
TEST_F(GtmAttachedFileMapTest, AFileLargerThanTheChunkMemoryLimitRoundTripsInsideARecord)
{
    std::string bytes(GTM_SIZE_CHUNK_MEMORY_LIMIT + 5, '\0');
    // i * 7 repeats every 256 bytes, and i / 4096 raises the pattern by one with each 4096-byte
    // block: byte 0 is 0 and byte 4096 is 1. Neighbouring blocks that were swapped or repeated
    // would therefore show.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4096);
    const Bytes laid = MapBytes(Form::plain).Count(1).Entry("large", bytes).get();
    GtmAttachedFileMap map;
    map.SetFileStorage(Storage(new GtmTempFileController()));
    Load(map, Form::plain, laid);
    const Bytes record = psblock::Stored(Form::plain, [&](GtmArchive& ar) {
        GtmSerialSizeScope64 chunk(ar);
        ar << map;
        // The scope is ended inside the callback, while the archive is still open, because the
        // chunk's length can be written only once its content is complete.
        chunk.End();
    });
    EXPECT_TRUE(record == ByteWriter().record(ByteWriter().bytes(laid)).get());
    auto* controller = new SpyController();
    GtmAttachedFileMap read;
    read.SetFileStorage(Storage(controller));
    MemoryFile file(record);
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    {
        GtmSerialSizeScope64 chunk(ar);
        ar >> read;
        chunk.End();
    }
    // Compared inside EXPECT_TRUE so that a mismatch does not print two contents of this size.
    EXPECT_TRUE(controller->Content("large") == bytes);
}

} // namespace
