// Property values: every major's copy, sharing, clean-up and archive forms (raw, plain, compact)
// against bytes laid by hand, truncated and lying streams, and the mended faults.
#include "qomall/qom/src/gtl_model/gtmpropertyvalue.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmarchiveexception.h"
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtxnurbsarchive.h"
#include "qomall/qom/src/nurbs/acanalytic.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"
#include "fixtures/polygonsetsamples.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using archivetest::MemoryFile;

namespace {

// The three archive forms a value is stored in.
enum class Form { Raw, Plain, Compact };
// The loops below take the forms from here, so a form added to the enum is tested once it is
// listed here and has its case in FormWriter and FormArchive.
const Form kForms[] = {Form::Raw, Form::Plain, Form::Compact};
const char* FormName(Form f)
{
    return f == Form::Raw ? "raw" : f == Form::Plain ? "plain" : "compact";
}

// Expected bytes of one form, laid by hand: integers compact or full width, size chunks with
// their length (none in raw archives), strings with their prefix byte when compact.
class FormWriter {
public:
    explicit FormWriter(Form form) : m_form(form) { }
    // In compact form a value below 255 is one byte; 255 itself is the marker for a full 32-bit
    // value that follows. So 7 takes one byte, 300 takes five, and 255 must also go the long way,
    // or a reader would take it for the marker.
    FormWriter& cu32(uint32_t v)
    {
        if (m_form == Form::Compact && v < 255)
            m_b.u8(static_cast<uint8_t>(v));
        else if (m_form == Form::Compact)
            m_b.u8(255).u32(v);
        else
            m_b.u32(v);
        return *this;
    }
    // Same marker scheme as cu32 with a 64-bit value behind it. A negative number has no short
    // form: 5 is one byte in compact form, while -2 is the marker plus eight bytes, nine in total.
    FormWriter& ci64(int64_t v)
    {
        if (m_form == Form::Compact && v >= 0 && v < 255)
            m_b.u8(static_cast<uint8_t>(v));
        else if (m_form == Form::Compact)
            m_b.u8(255).i64(v);
        else
            m_b.i64(v);
        return *this;
    }
    FormWriter& u8(uint8_t v)
    {
        m_b.u8(v);
        return *this;
    }
    FormWriter& f64s(std::initializer_list<double> v)
    {
        m_b.f64s(v);
        return *this;
    }
    FormWriter& str(const std::string& s)
    {
        // The compact form puts a prefix byte before the length, and the length itself is then
        // compact too. "abc" becomes 255, 3 and three letters, five bytes; in the other two forms
        // it is a four-byte length and three letters, seven bytes.
        if (m_form == Form::Compact) m_b.u8(255);
        cu32(static_cast<uint32_t>(s.size()));
        m_b.text(s);
        return *this;
    }
    // The content is copied as it was laid, so it must come from a writer of the same form. The
    // length counts encoded bytes: the 64-bit value 5 gives length 8 in plain form and 1 in
    // compact form, and -2 gives 9 in compact form. Raw archives carry the content alone.
    FormWriter& chunk(const FormWriter& content)
    {
        if (m_form != Form::Raw) cu32(static_cast<uint32_t>(content.get().size()));
        m_b.bytes(content.get());
        return *this;
    }
    FormWriter& bytes(const Bytes& b)
    {
        m_b.bytes(b);
        return *this;
    }
    Form form() const { return m_form; }
    const Bytes& get() const { return m_b.get(); }

private:
    Form m_form;
    ByteWriter m_b;
};

// An archive of one form over a memory file: raw and plain without a mapper, compact through a
// mapper and an element family (the header it writes first is cut off / laid before).
class FormArchive {
public:
    // Opens a storing archive with a mapper and closes it with nothing written, so the file holds
    // just what the archive puts there by itself. Stored cuts that many bytes off and Loaded lays
    // them before its input. The family comes from the caller so that the header and the real
    // archive are made with the same one.
    static Bytes Header(kerneltest::ElementFamily& family)
    {
        const kerneltest::WinntSystemScope system;
        kerneltest::SequentialMapper mapper;
        MemoryFile file;
        {
            GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                          GTM_ARCHIVE_DEFAULT_BUFFER, true);
            ar.Close();
        }
        return file.Content();
    }

    // Runs the callback on a storing archive and returns the bytes it wrote, without the header.
    // Because the header is gone, a result can be compared with hand-laid bytes or put inside
    // another expected stream of the same form, as the geometry rows do.
    static Bytes Stored(Form form, const std::function<void(GtmArchive&)>& write)
    {
        kerneltest::ElementFamily family;
        const Bytes header = form == Form::Compact ? Header(family) : Bytes{};
        const kerneltest::WinntSystemScope system;
        kerneltest::SequentialMapper mapper;
        MemoryFile file;
        {
            GtmArchive ar(&file,
                          form == Form::Raw ? GTM_ARCHIVE_STORE_NO_CLOSE | GTM_ARCHIVE_RAW : GTM_ARCHIVE_STORE_NO_CLOSE,
                          form == Form::Compact ? &mapper : nullptr, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                          GTM_ARCHIVE_DEFAULT_BUFFER, true);
            write(ar);
            // The content is read after the archive has been closed and destroyed, so nothing can
            // still wait in its buffer. An error raised by the callback skips this call and leaves
            // through the destructor.
            ar.Close();
        }
        const Bytes all = file.Content();
        // Raw and plain forms have an empty header here and return the whole file. The min keeps
        // the start iterator inside the buffer if the file is shorter than the header; the
        // comparison in the test then fails instead of reading past the end.
        return Bytes(all.begin() + static_cast<std::ptrdiff_t>(std::min(header.size(), all.size())), all.end());
    }

    // Puts the header before the given bytes in compact form, then runs the callback on a loading
    // archive. The bytes may be cut short or wrong: only the part after the header is affected,
    // and the exception from the read goes on to the caller.
    static void Loaded(Form form, const Bytes& bytes, const std::function<void(GtmArchive&)>& read)
    {
        kerneltest::ElementFamily family;
        Bytes all = form == Form::Compact ? Header(family) : Bytes{};
        all.insert(all.end(), bytes.begin(), bytes.end());
        const kerneltest::WinntSystemScope system;
        kerneltest::SequentialMapper mapper;
        MemoryFile file(all);
        // The archive keeps using the file, the mapper and the family while it reads, so it is
        // declared after them and is destroyed first.
        GtmArchive ar(&file,
                      form == Form::Raw ? GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW : GTM_ARCHIVE_LOAD_NO_CLOSE,
                      form == Form::Compact ? &mapper : nullptr, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, true);
        read(ar);
    }
};

Bytes StoredValue(Form form, const GtmPropertyValue& value)
{
    return FormArchive::Stored(form, [&](GtmArchive& ar) { ar << value; });
}

// A read that throws leaves through here without a result, so tests of bad input can wrap the call
// itself in EXPECT_THROW.
GtmPropertyValue LoadedValue(Form form, const Bytes& bytes)
{
    GtmPropertyValue value;
    FormArchive::Loaded(form, bytes, [&](GtmArchive& ar) { ar >> value; });
    return value;
}

// ---- Sample payloads ----

Nbs* MakeCurve(int32_t dimension)
{
    // Builds the straight segment from the origin to (1, 1, 1), or to (1, 1) when dimension is 2.
    // Two control points with the knots 0, 0, 1, 1 make it linear. The caller owns the record and
    // must release it with nwFreNbs.
    Nbs* curve = nullptr;
    // Rational with weights 1: the transform routines read every weight from the record.
    EXPECT_EQ(nwAlcNbs2(2, 2, dimension, 1, &curve), 0);
    const double knots[4] = {0, 0, 1, 1};
    std::memcpy(curve->knot, knots, sizeof knots);
    // Each control point takes its coordinates plus one weight. In 3D the stride is 4, so point 1
    // occupies cpnt[4] to cpnt[7] and its weight is cpnt[7].
    const int32_t stride = dimension + 1;
    for (int32_t i = 0; i < 2; ++i) {
        for (int32_t k = 0; k < stride; ++k) curve->cpnt[i * stride + k] = k == stride - 1 ? 1.0 : i;
    }
    curve->cpnt[0] = 0;
    return curve;
}

Nbf* MakeSurface()
{
    // Four control points of four doubles each, x, y, z and weight 1, with the second direction
    // running fastest: (0,0), (0,1), (1,0), (1,1) in the plane z = 0. The transform test relies on
    // this order. The caller releases the surface with nfFreNbf.
    const double points[16] = {0, 0, 0, 1, 0, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 1};
    const double knots[4] = {0, 0, 1, 1};
    Nbf* surface = nullptr;
    EXPECT_EQ(nfStNURB(2, 2, 2, 2, points, knots, knots, &surface), 0);
    return surface;
}

Nbv* MakeVolume()
{
    std::vector<double> points;
    // The bits of i are the corner of the unit cube: i = 5 is binary 101 and gives (1, 0, 1) with
    // weight 1. So x changes fastest and z slowest, which is the order in which the transform test
    // lists its expected points.
    for (int i = 0; i < 8; ++i) points.insert(points.end(), {double(i & 1), double((i >> 1) & 1), double(i >> 2), 1.0});
    const double knots[4] = {0, 0, 1, 1};
    Nbv* volume = nullptr;
    EXPECT_EQ(nvStNURB(2, 2, 2, 2, 2, 2, points.data(), knots, knots, knots, &volume), 0);
    return volume;
}

GtmPropertyValue CurveValue(uint32_t type, int32_t dimension = 3)
{
    GtmPropertyValue value;
    Nbs* curve = MakeCurve(dimension);
    value.SetCurveImpl(curve, type);
    // The curve is freed as soon as it is set, so every later use of the value depends on the
    // value having made its own copy. The surface and volume helpers below work the same way.
    nwFreNbs(&curve);
    return value;
}

GtmPropertyValue SurfaceValue()
{
    GtmPropertyValue value;
    Nbf* surface = MakeSurface();
    value.SetSurface(surface);
    nfFreNbf(&surface);
    return value;
}

GtmPropertyValue VolumeValue()
{
    GtmPropertyValue value;
    Nbv* volume = MakeVolume();
    value.SetVolumeNurbs(volume);
    // The release function takes the address of a void pointer, and an Nbv** does not convert to
    // that in C++, hence the extra variable.
    void* p = volume;
    bfFreMem(&p);
    return value;
}

GtmPropertyValue PolygonSetValue()
{
    // The set is a local that dies on return; the value has to hold a copy of its own.
    GtmDefaultPolygonSet set(2, 2);
    pssample::FillTriangle(set);
    GtmPropertyValue value;
    value.SetDefaultPolygonSet(set);
    return value;
}

GtmPropertyValue ArrayValue(uint32_t minor, std::vector<double> values)
{
    GtmPropertyValue value;
    // The type word is built with the minor in the upper half: minor 2 with major 8 gives 0x20008.
    // With an empty list the count is 0 and data() may be null, a combination the empty array rows
    // depend on.
    value.SetFloatingPointArrayImpl(values.data(), static_cast<uint32_t>(values.size()), GtxMakePropertyType(8, minor));
    return value;
}

// The result is whatever the reader makes of that word. Type 5 keeps its word, which the test of
// writing major 5 needs; type 20 comes back as type 0, so its row is stored in the same way as an
// empty value.
GtmPropertyValue WithType(uint32_t type)
{
    // Majors without payload: a value read from {type word, empty chunk} in a plain archive.
    return LoadedValue(Form::Plain, ByteWriter().u32(type).u32(0).get());
}

// One row: a value, its bytes in each form after the type word, and the type word it reads back with.
struct Row {
    const char* name;
    // Builds a new value on each call, so the rows share no holder and a test may count sharers
    // from 1.
    std::function<GtmPropertyValue()> make;
    std::function<void(FormWriter&)> body; // everything after the type word
    // Compared with the type word of the value that was read, minor included, so a reader that
    // drops the upper half fails on rows such as 0x10004.
    uint32_t readType;
};

// The identity with a move by (1, 2, 3) in the last column, elements 3, 7 and 11. Its sixteen
// values differ from those of its transpose, so a row and column mix-up shows in the stored bytes.
const double kMatrix[16] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};

std::vector<Row> Rows()
{
    return {
        {"text", [] { return GtmPropertyValue(GtuString("abc", GTU_STRING_CODE_UTF8)); },
         [](FormWriter& w) { w.str("abc"); }, 1},
        {"integer",
         [] {
             GtmPropertyValue v;
             v.SetInteger(7);
             return v;
         },
         [](FormWriter& w) { w.cu32(7); }, 2},
        {"integer beyond one byte",
         [] {
             GtmPropertyValue v;
             v.SetInteger(300);
             return v;
         },
         [](FormWriter& w) { w.cu32(300); }, 2},
        {"floating point",
         [] {
             GtmPropertyValue v;
             v.SetFloatingPoint(2.5);
             return v;
         },
         [](FormWriter& w) { w.f64s({2.5}); }, 3},
        {"point 3 with minor 1",
         [] {
             const double p[3] = {1, -2, 3.5};
             GtmPropertyValue v;
             // Minor 1 goes into the upper half of the type word and major 4 into the lower, which
             // gives the 0x10004 expected below.
             v.SetFloatingPoint3(p, 1);
             return v;
         },
         [](FormWriter& w) {
             // The three doubles follow the type word directly: the length is fixed by the major,
             // so there is neither a count nor a chunk length, even in plain and compact form.
             w.f64s({1, -2, 3.5});
         },
         0x10004},
        {"transformation",
         [] {
             GtmPropertyValue v;
             v.SetTransformation(kMatrix);
             return v;
         },
         [](FormWriter& w) {
             w.f64s({1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1});
         },
         6},
        {"boolean",
         [] {
             GtmPropertyValue v;
             v.SetBoolean(true);
             return v;
         },
         [](FormWriter& w) { w.u8(1); }, 7},
        {"array with minor 2",
         [] {
             return ArrayValue(2, {1, 2, 3});
         },
         [](FormWriter& w) {
             // The count is the number of doubles, not of bytes or points, and no chunk length
             // surrounds the array.
             w.cu32(3).f64s({1, 2, 3});
         },
         0x20008},
        {"empty array", [] { return ArrayValue(0, {}); }, [](FormWriter& w) { w.cu32(0); }, 8},
        {"cancelled", [] { return GtmPropertyValue::MakeCancelled(); },
         [](FormWriter& w) { w.chunk(FormWriter(w.form())); }, 10},
        {"point 2 with minor 2",
         [] {
             const double p[2] = {4, 5};
             GtmPropertyValue v;
             v.SetFloatingPoint2(p, 2);
             return v;
         },
         [](FormWriter& w) {
             w.f64s({4, 5});
         },
         0x2000F},
        {"integer 64",
         [] {
             GtmPropertyValue v;
             // Unlike the 32-bit integer, this major is wrapped in a chunk. In plain form 5 is
             // therefore type 16, length 8 and eight bytes; in compact form it is the three bytes
             // 16, 1, 5.
             v.SetInteger64(5);
             return v;
         },
         [](FormWriter& w) { w.chunk(FormWriter(w.form()).ci64(5)); }, 16},
        {"negative integer 64",
         [] {
             GtmPropertyValue v;
             v.SetInteger64(-2);
             return v;
         },
         [](FormWriter& w) { w.chunk(FormWriter(w.form()).ci64(-2)); }, 16},
        {"empty", [] { return GtmPropertyValue(); }, [](FormWriter& w) { w.chunk(FormWriter(w.form())); }, 0},
        {"major 20", [] { return WithType(20); }, [](FormWriter& w) { w.chunk(FormWriter(w.form())); }, 0},
        // The NURBS and polygon-set forms have tests of their own; here the value's part is checked.
        {"curve with minor 1", [] { return CurveValue(0x1000C); },
         [](FormWriter& w) {
             Nbs* c = MakeCurve(3);
             // The nested archive has the same form and its header is cut off, so its bytes can
             // stand directly after the type word. The value must add nothing else around the
             // curve: no count and no chunk length of its own.
             w.bytes(FormArchive::Stored(w.form(), [&](GtmArchive& ar) { GtxSerializeNwCurve(ar, c); }));
             nwFreNbs(&c);
         },
         0x1000C},
        {"surface", [] { return SurfaceValue(); },
         [](FormWriter& w) {
             Nbf* s = MakeSurface();
             w.bytes(FormArchive::Stored(w.form(), [&](GtmArchive& ar) { GtxSerializeNfSurface(ar, s); }));
             nfFreNbf(&s);
         },
         13},
        {"default polygon set", [] { return PolygonSetValue(); },
         [](FormWriter& w) {
             GtmDefaultPolygonSet set(2, 2);
             pssample::FillTriangle(set);
             // The cast selects the stream operator for the base class, so the expected bytes are
             // those of a polygon set written through that interface.
             w.bytes(
                 FormArchive::Stored(w.form(), [&](GtmArchive& ar) { ar << static_cast<const GtmPolygonSet&>(set); }));
         },
         14},
        {"volume", [] { return VolumeValue(); },
         [](FormWriter& w) {
             Nbv* v = MakeVolume();
             w.bytes(FormArchive::Stored(w.form(), [&](GtmArchive& ar) { GtxSerializeNvVolume(ar, v); }));
             void* p = v;
             bfFreMem(&p);
         },
         17},
    };
}

// The type is passed in because the bytes must start with the word of the value that is written,
// which a row does not state; readType describes what comes back. In compact form the word is
// compact too: 7 takes one byte, 0x10004 takes five.
Bytes Expected(const Row& row, Form form, uint32_t type)
{
    FormWriter w(form);
    w.cu32(type);
    row.body(w);
    return w.get();
}

} // namespace

TEST(GtmPropertyValue, EveryMajorIsStoredAsLaidDownAndReadsBackEqual)
{
    for (const Row& row : Rows()) {
        for (Form form : kForms) {
            SCOPED_TRACE(std::string(row.name) + ", " + FormName(form));
            const GtmPropertyValue value = row.make();
            const Bytes expected = Expected(row, form, value.GetPropertyType());
            EXPECT_EQ(StoredValue(form, value), expected);
            // Reads the hand-laid bytes, not the ones just stored, so a mistake made alike in
            // writing and reading cannot cancel itself out.
            const GtmPropertyValue read = LoadedValue(form, expected);
            EXPECT_EQ(read.GetPropertyType(), row.readType);
            // The slot word is not part of the stream; a value that was read keeps the default.
            EXPECT_EQ(read.GetSlotWord(), 0xFFFFFFFFu);
            if (row.readType == value.GetPropertyType()) {
                // Storing the value again checks the payload of every major with one comparison
                // and needs no accessor for each.
                EXPECT_EQ(StoredValue(form, read), expected);
            } else {
                EXPECT_EQ(read.GetPayloadBits(), 0u);
            }
        }
    }
}

TEST(GtmPropertyValue, EveryStrictPrefixOfAStoredValueFailsToRead)
{
    for (const Row& row : Rows()) {
        for (Form form : kForms) {
            const Bytes bytes = Expected(row, form, row.make().GetPropertyType());
            // Starts at zero bytes and stops one short of the full length. The cut falls once at
            // each place: inside the type word, a length, a marker sequence or the payload. Even
            // the loss of the last byte must raise an error, so a row may not end in bytes the
            // reader does not need. The compact header stays whole.
            for (size_t n = 0; n < bytes.size(); ++n) {
                SCOPED_TRACE(std::string(row.name) + ", " + FormName(form) + ", " + std::to_string(n) + " bytes");
                EXPECT_THROW(LoadedValue(form, Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n))),
                             GtuException);
            }
        }
    }
}

TEST(GtmPropertyValue, CopiesShareOrDuplicateAndNeverTakeTheSlotWord)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        // Held by pointer so that it can be destroyed in the middle of the test while its copies
        // live on.
        auto original = std::make_unique<GtmPropertyValue>(row.make());
        original->SetSlotWord(42);
        const Bytes bytes = StoredValue(Form::Plain, *original);
        // A share count of 0 marks a payload without a shared holder, such as a number or a point.
        // Those rows skip the count checks but still have to keep equal bytes in every copy.
        const bool shared = original->GetShareCount() != 0;
        GtmPropertyValue copy(*original);
        GtmPropertyValue assigned;
        assigned.SetSlotWord(7);
        // The target keeps the slot word it had, 7, while the copy constructor above starts with
        // the default; neither takes the 42 of the source.
        assigned = *original;
        EXPECT_EQ(copy.GetSlotWord(), 0xFFFFFFFFu);
        EXPECT_EQ(assigned.GetSlotWord(), 7u);
        EXPECT_EQ(copy.GetPropertyType(), original->GetPropertyType());
        if (shared) {
            // The original, the copy and the assigned value make three.
            EXPECT_EQ(original->GetShareCount(), 3u);
            EXPECT_EQ(copy.GetPayloadBits(), original->GetPayloadBits()); // the same holder
        }
        original.reset(); // the copies keep their payload (the sanitizers see a use after free)
        EXPECT_EQ(StoredValue(Form::Plain, copy), bytes);
        EXPECT_EQ(StoredValue(Form::Plain, assigned), bytes);
        // One of the three holders is gone, which leaves the copy and the assigned value.
        if (shared) { EXPECT_EQ(copy.GetShareCount(), 2u); }
        // Must release just one share. If it freed the holder outright, the last comparison would
        // read freed memory through the assigned value.
        copy.CleanUp();
        EXPECT_EQ(copy.GetPropertyType(), 0u);
        EXPECT_EQ(copy.GetPayloadBits(), 0u);
        EXPECT_EQ(StoredValue(Form::Plain, assigned), bytes);
    }
}

TEST(GtmPropertyValue, SelfAssignmentKeepsThePayload)
{
    for (const Row& row : Rows()) {
        SCOPED_TRACE(row.name);
        GtmPropertyValue value = row.make();
        const Bytes bytes = StoredValue(Form::Plain, value);
        // The reference makes this a self-assignment at run time without writing value = value,
        // which some compilers warn about.
        GtmPropertyValue& alias = value;
        value = alias; // freed the payload before copying it
        EXPECT_EQ(StoredValue(Form::Plain, value), bytes);
        // A count of 2 would mean a share that is never released, and a lower count a holder freed
        // too early.
        if (value.GetShareCount() != 0) { EXPECT_EQ(value.GetShareCount(), 1u); }
    }
}

TEST(GtmPropertyValue, The65536thSharerGetsADeepCopyInsteadOfWrappingTheCount)
{
    const GtmPropertyValue first = ArrayValue(2, {1, 2, 3});
    // The copies and first itself make up exactly the maximum, so the next copy is the one that
    // can no longer share.
    std::vector<GtmPropertyValue> sharers(GTM_PROPERTY_MAX_SHARERS - 1, first);
    EXPECT_EQ(first.GetShareCount(), GTM_PROPERTY_MAX_SHARERS);
    {
        const GtmPropertyValue beyond(first);
        // The copy past the limit has a holder of its own with count 1, and the full holder stays
        // at its maximum. If the count wrapped instead, the release of a few sharers would free a
        // payload still in use.
        EXPECT_NE(beyond.GetPayloadBits(), first.GetPayloadBits());
        EXPECT_EQ(beyond.GetShareCount(), 1u);
        EXPECT_EQ(first.GetShareCount(), GTM_PROPERTY_MAX_SHARERS);
        EXPECT_EQ(StoredValue(Form::Plain, beyond), StoredValue(Form::Plain, first));
    }
    sharers.clear();
    // Each sharer must have given back its share, and the destroyed deep copy must not have taken
    // one from this holder. The old array is then still readable through first.
    EXPECT_EQ(first.GetShareCount(), 1u);
    uint32_t count = 0;
    EXPECT_EQ(first.GetFloatingArray(&count)[2], 3.0);
    EXPECT_EQ(count, 3u);
}

TEST(GtmPropertyValue, ReplacementSettersMakeANewHolderAndKeepTheTypeWord)
{
    GtmPropertyValue value = ArrayValue(5, {1, 0, 0});
    // Shares the holder, so a setter that wrote into it in place would show up here.
    const GtmPropertyValue other(value);
    const double replacement[2] = {7, 8};
    value.SetFloatingPointArray(replacement, 2);
    // Minor 5 survives the replacement: the setter changes the payload and leaves the whole type
    // word alone, since the major is already that of an array.
    EXPECT_EQ(value.GetPropertyType(), 0x50008u);
    EXPECT_EQ(value.GetShareCount(), 1u);
    uint32_t count = 0;
    // The other value still has its three old doubles although the replacement has two, so both
    // the content and the count belong to the holder.
    EXPECT_EQ(other.GetFloatingArray(&count)[0], 1.0);
    EXPECT_EQ(count, 3u);

    GtmPropertyValue curve = CurveValue(0x1000C);
    const GtmPropertyValue sharer(curve);
    Nbs* replacementCurve = MakeCurve(3);
    curve.SetCurve(replacementCurve);
    EXPECT_EQ(curve.GetPropertyType(), 0x1000Cu);
    EXPECT_NE(curve.GetHeldObject(), replacementCurve); // a private copy
    EXPECT_NE(curve.GetHeldObject(), sharer.GetHeldObject());
    // The old holder lost one share when the curve was replaced, and its remaining owner can free
    // it.
    EXPECT_EQ(sharer.GetShareCount(), 1u);
    nwFreNbs(&replacementCurve);
}

TEST(GtmPropertyValue, ReplacementSettersOnAValueOfAnotherMajorTakeTheirOwnMajor)
{
    // Keeping type word 0 (or 2) would leave the new holder to a clean-up that never frees it.
    const double values[2] = {1, 2};
    GtmPropertyValue empty;
    // An empty value has major 0, so there is no array type word to keep. The setter takes major 8
    // with minor 0.
    empty.SetFloatingPointArray(values, 2);
    EXPECT_EQ(empty.GetPropertyType(), 8u);
    GtmPropertyValue integer;
    integer.SetInteger(3);
    Nbs* curve = MakeCurve(3);
    integer.SetCurve(curve);
    EXPECT_EQ(integer.GetPropertyType(), 12u);
    GtmPropertyValue direct;
    // These setters take the type word from the caller and check its low byte before anything
    // else: 0x10004 & 0xFF is 4, not the 12 of a curve. The array setter refuses type 0 in the
    // same way, and the value is still empty afterwards.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { direct.SetCurveImpl(curve, 0x10004); }),
              "(nType & 0xFF) == GTM_PROPTYPE_CURVE");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { direct.SetFloatingPointArrayImpl(values, 2, 0); }),
              "(nType & 0xFF) == GTM_PROPTYPE_FLOATING_ARRAY");
    EXPECT_EQ(direct.GetPropertyType(), 0u);
    nwFreNbs(&curve);
}

TEST(GtmPropertyValue, StoredFormsOfTheRowsInTheDescription)
{
    // A boolean stored as byte 7 reads back as 1.
    EXPECT_TRUE(LoadedValue(Form::Plain, ByteWriter().u32(7).u8(7).get()).GetBoolean());
    // The payload is the normalised 1 and not the byte 7, so values can be compared and stored
    // again by their bits.
    EXPECT_EQ(LoadedValue(Form::Plain, ByteWriter().u32(7).u8(7).get()).GetPayloadBits(), 1u);
    // Type word 18 skips its chunk and yields an empty value; the stream goes on after it.
    GtmPropertyValue skipped, next;
    // The stream is type 18, length 3, three bytes to skip, then type 2 with the value 9. The
    // second value reads as 9 only if exactly those three bytes were passed over.
    FormArchive::Loaded(Form::Plain, ByteWriter().u32(18).u32(3).u8(1).u8(2).u8(3).u32(2).u32(9).get(),
                        [&](GtmArchive& ar) { ar >> skipped >> next; });
    EXPECT_EQ(skipped.GetPropertyType(), 0u);
    EXPECT_EQ(next.GetInteger(), 9u);
    // Majors 5 and 10 keep their type word and skip what the chunk holds.
    for (uint32_t type : {5u, 0x3000Au}) {
        SCOPED_TRACE(type);
        const GtmPropertyValue read = LoadedValue(Form::Plain, ByteWriter().u32(type).u32(2).u8(1).u8(2).get());
        EXPECT_EQ(read.GetPropertyType(), type);
        EXPECT_EQ(read.GetPayloadBits(), 0u);
    }
    // A read over a value that held something releases it first.
    GtmPropertyValue reused = ArrayValue(0, {1});
    FormArchive::Loaded(Form::Plain, ByteWriter().u32(2).u32(4).get(), [&](GtmArchive& ar) { ar >> reused; });
    EXPECT_EQ(reused.GetInteger(), 4u);
}

TEST(GtmPropertyValue, WritingMajor5FailsAfterItsTypeWord)
{
    const GtmPropertyValue invalid = WithType(5);
    MemoryFile file;
    {
        GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        // The type word goes out before the major is examined, so the error leaves four bytes in
        // the stream. That is why the file is compared after Close and not expected to be empty.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { ar << invalid; }), "Invalid property type");
        ar.Close();
    }
    EXPECT_EQ(file.Content(), ByteWriter().u32(5).get());
}

TEST(GtmPropertyValue, WritingAnEmptyValueTracesAndWritesAnEmptyChunk)
{
    // Looks for the trace alone; the row "empty" lays down the bytes. Writing an empty value is
    // reported and still succeeds.
    const std::vector<std::string> messages
        = kerneltest::TracedMessages([] { StoredValue(Form::Plain, GtmPropertyValue()); });
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Invalid property value"), messages.end());
}

TEST(GtmPropertyValue, LyingCountsAreRefusedBeforeAnythingIsAllocated)
{
    // The counts are far larger than what follows. 1000 doubles need 8000 bytes and 16 are there;
    // 2^32 - 1 doubles need more bytes than 32 bits can hold, so a size computed in 32 bits would
    // wrap. The chunk claims 100 bytes and has 8.
    struct Case {
        const char* name;
        Bytes bytes;
    } cases[] = {
        {"array count beyond the bytes left", ByteWriter().u32(8).u32(1000).f64s({1, 2}).get()},
        {"array count of 2^32 - 1", ByteWriter().u32(8).u32(0xFFFFFFFFu).get()},
        {"text length beyond the bytes left", ByteWriter().u32(1).u32(0x7FFFFFFFu).text("ab").get()},
        {"chunk longer than the stream", ByteWriter().u32(16).u32(100).i64(1).get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(LoadedValue(Form::Plain, c.bytes), GtuException);
    }
    GtmPropertyValueList list;
    // The list claims 0x10000000 pairs, but the rest of the stream holds one: code 1, type 2,
    // value 3. The count has to be refused before that pair is read, so the list is still empty
    // after the error.
    EXPECT_THROW(FormArchive::Loaded(Form::Plain, ByteWriter().u32(0x10000000u).u32(1).u32(2).u32(3).get(),
                                     [&](GtmArchive& ar) { ar >> list; }),
                 GtmArchiveException);
    EXPECT_TRUE(list.empty());
}

TEST(GtmPropertyValue, ListsAreACountThenCodeAndValuePairs)
{
    GtmPropertyValueList list(2);
    list[0].first = 3;
    list[0].second.SetInteger(1);
    list[1].first = 300;
    list[1].second.SetBoolean(false);
    for (Form form : kForms) {
        SCOPED_TRACE(FormName(form));
        // Reads as count 2, then code 3 with type 2 and value 1, then code 300 with type 7 and one
        // byte. That is 25 bytes in raw and plain form and 11 in compact form, where 300 alone
        // takes five.
        const Bytes expected = FormWriter(form).cu32(2).cu32(3).cu32(2).cu32(1).cu32(300).cu32(7).u8(0).get();
        EXPECT_EQ(FormArchive::Stored(form, [&](GtmArchive& ar) { ar << list; }), expected);
        GtmPropertyValueList read;
        FormArchive::Loaded(form, expected, [&](GtmArchive& ar) { ar >> read; });
        // Stops the test on a wrong size, since the next lines index both elements.
        ASSERT_EQ(read.size(), 2u);
        EXPECT_EQ(read[1].first, 300u);
        EXPECT_EQ(read[0].second.GetInteger(), 1u);
        EXPECT_FALSE(read[1].second.GetBoolean());
    }
}

TEST(GtmPropertyValue, MajorsThatNeedAMapperRaiseAClearErrorWithoutOne)
{
    GtmPropertyValue pointer;
    int target = 0;
    pointer.SetPointer(&target);
    GtmPropertyValue hatching;
    hatching.SetHatchingReference(0, nullptr);
    for (Form form : {Form::Raw, Form::Plain}) {
        SCOPED_TRACE(FormName(form));
        // The writer and the reader each need the mapper: a pointer is stored by what the mapper
        // knows about it, not as an address. The read fails on the same condition.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { StoredValue(form, pointer); }), "m_pArchiveMapper != NULL");
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { LoadedValue(form, ByteWriter().u32(9).u32(1).get()); }),
                  "m_pArchiveMapper != NULL");
    }
    // Plain form alone, outside the loop: a raw archive stores a hatching reference as its number
    // and fails for a different reason, which the test of hatching references checks.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { LoadedValue(Form::Plain, ByteWriter().u32(11).u32(0).get()); }),
              "m_pArchiveMapper != NULL");
}

TEST(GtmPropertyValue, PointersRoundTripThroughTheMapper)
{
    int target = 0;
    GtmPropertyValue pointer;
    pointer.SetPointer(&target);
    const Bytes stored = FormArchive::Stored(Form::Compact, [&](GtmArchive& ar) {
        // The writing and the reading side each register the same address first, and as the same
        // single entry. Without that the writer refuses the pointer, as the end of this test
        // shows, and the reader could not map the stored entry back to it.
        ar.RegisterVoidPointer(&target, false);
        ar << pointer;
    });
    ASSERT_FALSE(stored.empty());
    // The header is already cut off, so the first byte is the type word, and 9 is small enough to
    // be a single compact byte.
    EXPECT_EQ(stored[0], 9u);
    GtmPropertyValue read;
    FormArchive::Loaded(Form::Compact, stored, [&](GtmArchive& ar) {
        ar.RegisterVoidPointer(&target, false);
        ar >> read;
    });
    EXPECT_EQ(read.GetPointer(), &target);
    // A pointer the archive does not know cannot be written (nothing readable would follow).
    int stranger = 0;
    // This address is not registered with the new archive, so the write must fail instead of
    // storing something that cannot be resolved.
    pointer.SetPointer(&stranger);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage(
                  [&] { FormArchive::Stored(Form::Compact, [&](GtmArchive& ar) { ar << pointer; }); }),
              "TryToWriteVoidPtr(pVoid)");
}

TEST(GtmPropertyValue, HatchingReferences)
{
    GtmPropertyValue hatching;
    // The number 300 comes without a session. The value keeps it and a raw archive stores it, but
    // it names no pattern, so the compact form further down does not carry it.
    hatching.SetHatchingReference(300, nullptr);
    const GtmPropertyValue copy(hatching);
    EXPECT_EQ(copy.GetHatchingPatternNumber(), 300u);
    // Hatching references are duplicated on copying and not shared like arrays and geometry, so
    // equal values have different payload bits.
    EXPECT_NE(copy.GetPayloadBits(), hatching.GetPayloadBits()); // a reference of its own
    // Raw archives store the number.
    EXPECT_EQ(StoredValue(Form::Raw, hatching), ByteWriter().u32(11).u32(300).get());
    // A null symbol read from another archive names no pattern.
    const GtmPropertyValue read = LoadedValue(Form::Compact, FormWriter(Form::Compact).cu32(11).str("").get());
    EXPECT_EQ(read.GetHatchingPatternNumber(), 0u);
    EXPECT_EQ(read.GetHatchingSession(), nullptr);
    // A reference that names no pattern is stored as the null symbol.
    EXPECT_EQ(StoredValue(Form::Compact, hatching), FormWriter(Form::Compact).cu32(11).str("").get());
    // A raw number is looked up in the model of the archive's session: without a family there is none.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { LoadedValue(Form::Raw, ByteWriter().u32(11).u32(3).get()); }),
              "m_pzObjectFamily != NULL");
}

TEST(GtmPropertyValue, AccessorsCheckTheMajorFirst)
{
    // Built by a lambda so that it can be const; the calls below then use the const accessors.
    // Each asks for a payload that an integer does not have.
    const GtmPropertyValue integer = [] {
        GtmPropertyValue v;
        v.SetInteger(1);
        return v;
    }();
    struct Case {
        const char* text;
        std::function<void()> call;
    } cases[] = {
        {"GetPropertyMajorType() == GTM_PROPTYPE_TEXT", [&] { integer.GetText(); }},
        {"GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT_2", [&] { integer.GetFloatingPoint2(); }},
        {"GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_POINT_3", [&] { integer.GetFloatingPoint3(); }},
        {"GetPropertyMajorType() == GTM_PROPTYPE_FLOATING_ARRAY", [&] { integer.GetFloatingArray(nullptr); }},
        {"GetPropertyMajorType() == GTM_PROPTYPE_TRANSFORMATION", [&] { integer.GetTransformation(); }},
        {"GetPropertyMajorType() == GTM_PROPTYPE_HATCHING_PATTERN", [&] { integer.GetHatchingPatternNumber(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The message is the text of the failed condition, so each case also proves which check
        // fired. The array accessor is called with a null count pointer and must still fail on the
        // major.
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(c.call), c.text);
    }
}

TEST(GtmPropertyValue, KeyTexts)
{
    EXPECT_EQ(GtxJoinPropertyKey("P", "Q"), "P/Q");
    EXPECT_EQ(GtxMakeIndexedPropertyKey("P", 3), "P/$3");
    // A negative index keeps its sign behind the dollar character.
    EXPECT_EQ(GtxMakeIndexedPropertyKey("P", -12), "P/$-12");
}

// ---- Transforms ----

namespace {

// x' = 2x + 1, y' = 3y + 2, z' = 4z + 3 (row by row, on column vectors).
const double kScaleMove[16] = {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1};
// Last row (0, 0, 0, 0): every position gets weight 0.
const double kZeroWeight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
// Last row (0, 0, 0, -1): every position gets weight -1.
const double kNegativeWeight[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1};
// Weights at the thresholds: 1e-12 (a single position at or below it stays), 2e-12, and 1e-9
// (the zero tolerance the table passes: an array position at or above it is divided).
const double kWeight1e12[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-12};
// Just above the threshold, so a single position is divided: (2e-12, 4e-12, 8e-12) keeps its
// coordinates, gets weight 2e-12 and ends as (1, 2, 4). With weight 1e-12 the coordinates are left
// undivided.
const double kWeight2e12[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2e-12};
const double kWeight1e9[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1e-9};

// For three doubles, minor 1 is a position and moves with the whole matrix, and minor 2 is a
// direction that ignores the translation. The table shows that minors 0 and 3 stay as they are.
GtmPropertyValue Point3(uint32_t minor, double x, double y, double z)
{
    const double p[3] = {x, y, z};
    GtmPropertyValue v;
    v.SetFloatingPoint3(p, minor);
    return v;
}

GtmPropertyValue Point2(uint32_t minor, double x, double y)
{
    const double p[2] = {x, y};
    GtmPropertyValue v;
    v.SetFloatingPoint2(p, minor);
    return v;
}

// The doubles a value holds (points, matrices, arrays).
std::vector<double> Doubles(const GtmPropertyValue& v)
{
    switch (v.GetPropertyMajorType()) {
    // The braces hold two pointers, which do not convert to double, so the vector takes them as a
    // range and copies three elements.
    case GTM_PROPTYPE_FLOATING_POINT_3: return {v.GetFloatingPoint3(), v.GetFloatingPoint3() + 3};
    case GTM_PROPTYPE_FLOATING_POINT_2: return {v.GetFloatingPoint2(), v.GetFloatingPoint2() + 2};
    case GTM_PROPTYPE_TRANSFORMATION: return {v.GetTransformation(), v.GetTransformation() + 16};
    case GTM_PROPTYPE_FLOATING_ARRAY: {
        uint32_t n = 0;
        const double* p = v.GetFloatingArray(&n);
        return {p, p + n};
    }
    // Other majors give an empty list, so a comparison through this function says nothing about
    // geometry; those tests read the control points instead.
    default: return {};
    }
}

} // namespace

TEST(GtmPropertyValueTransform, ValuesMoveByTheirWholeTypeWord)
{
    const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // With kScaleMove the position (1, 1, 1) becomes (2 + 1, 3 + 2, 4 + 3) = (3, 5, 7), while the
    // direction (1, 1, 1) becomes (2, 3, 4). A case with an error lists the old doubles, since a
    // failed transform must leave the value as it was.
    struct Case {
        const char* name;
        std::function<GtmPropertyValue()> make;
        const double* matrix;
        std::vector<double> expected;
        const char* error; // "" when the transform succeeds
    } cases[] = {
        {"3D position", [] { return Point3(1, 1, 1, 1); }, kScaleMove, {3, 5, 7}, ""},
        {"3D position at the origin", [] { return Point3(1, 0, 0, 0); }, kScaleMove, {1, 2, 3}, ""},
        {"3D direction", [] { return Point3(2, 1, 1, 1); }, kScaleMove, {2, 3, 4}, ""},
        {"3 doubles without minor", [] { return Point3(0, 1, 1, 1); }, kScaleMove, {1, 1, 1}, ""},
        {"3 doubles of minor 3", [] { return Point3(3, 1, 1, 1); }, kScaleMove, {1, 1, 1}, ""},
        {"2D position", [] { return Point2(1, 1, 1); }, kScaleMove, {3, 5}, ""},
        {"2D direction", [] { return Point2(2, 1, 1); }, kScaleMove, {2, 3}, ""},
        {"matrix",
         [&] {
             GtmPropertyValue v;
             v.SetTransformation(identity);
             return v;
         },
         kScaleMove,
         {2, 0, 0, 1, 0, 3, 0, 2, 0, 0, 4, 3, 0, 0, 0, 1},
         ""},
        {"matrix times matrix",
         [] {
             GtmPropertyValue v;
             // The matrix is applied to itself: the scales become 4, 9 and 16, and the moves 2 * 1
             // + 1 = 3, 3 * 2 + 2 = 8 and 4 * 3 + 3 = 15.
             v.SetTransformation(kScaleMove);
             return v;
         },
         kScaleMove,
         {4, 0, 0, 3, 0, 9, 0, 8, 0, 0, 16, 15, 0, 0, 0, 1},
         ""},
        {"position array",
         [] {
             // Minor 2 is read as triples of positions: the first goes to (3, 5, 7), and the
             // origin shows the bare translation (1, 2, 3).
             return ArrayValue(2, {1, 1, 1, 0, 0, 0});
         },
         kScaleMove,
         {3, 5, 7, 1, 2, 3},
         ""},
        {"2D direction array",
         [] {
             // Minor 4 is read as pairs of directions, so four doubles are two vectors and the
             // move does not apply: (1, 1) to (2, 3) and (0, 1) to (0, 3).
             return ArrayValue(4, {1, 1, 0, 1});
         },
         kScaleMove,
         {2, 3, 0, 3},
         ""},
        {"3D direction array",
         [] {
             return ArrayValue(5, {1, 1, 1});
         },
         kScaleMove,
         {2, 3, 4},
         ""},
        {"array of minor 3 is left to the container",
         [] {
             return ArrayValue(3, {1, 1, 1});
         },
         kScaleMove,
         {1, 1, 1},
         ""},
        {"array without minor",
         [] {
             return ArrayValue(0, {1, 1, 1});
         },
         kScaleMove,
         {1, 1, 1},
         ""},
        {"trailing part of a position array is dropped",
         [] {
             // Four doubles hold one whole position. The new array is built from whole positions,
             // so the 9 has no place in it and the count falls from 4 to 3.
             return ArrayValue(2, {0, 0, 0, 9});
         },
         kScaleMove,
         {1, 2, 3},
         ""},
        {"trailing part of a direction array is dropped",
         [] {
             return ArrayValue(4, {1, 1, 9});
         },
         kScaleMove,
         {2, 3},
         ""},
        {"empty position array", [] { return ArrayValue(2, {}); }, kScaleMove, {}, ""},
        {"empty 2D direction array", [] { return ArrayValue(4, {}); }, kScaleMove, {}, "!zNewArray.empty()"},
        {"empty 3D direction array", [] { return ArrayValue(5, {}); }, kScaleMove, {}, "!zNewArray.empty()"},
        {"3D position with weight 0 stays", [] { return Point3(1, 1, 2, 3); }, kZeroWeight, {1, 2, 3}, ""},
        {"2D position with weight 0 stays", [] { return Point2(1, 1, 2); }, kZeroWeight, {1, 2}, ""},
        {"3D position with weight -1 is divided", [] { return Point3(1, 1, 2, 3); }, kNegativeWeight, {-1, -2, -3}, ""},
        {"3D position with weight 1e-12 stays", [] { return Point3(1, 1, 2, 3); }, kWeight1e12, {1, 2, 3}, ""},
        {"2D position with weight 1e-12 stays", [] { return Point2(1, 1, 2); }, kWeight1e12, {1, 2}, ""},
        {"3D position with weight 2e-12 is divided",
         [] { return Point3(1, 2e-12, 4e-12, 8e-12); },
         kWeight2e12,
         {1, 2, 4},
         ""},
        {"position array with weight at the zero tolerance is divided",
         [] {
             // The weight equals the tolerance, and the test is "at or above", so the division
             // goes ahead: 1e-9 / 1e-9 = 1, and likewise 2 and 4.
             return ArrayValue(2, {1e-9, 2e-9, 4e-9});
         },
         kWeight1e9,
         {1, 2, 4},
         ""},
        {"position array with weight 0 fails",
         [] {
             return ArrayValue(2, {1, 2, 3});
         },
         kZeroWeight,
         {1, 2, 3},
         "adNewPoint[3] >= dZeroTol"},
        {"position array with weight -1 fails (signed test)",
         [] {
             // Arrays compare the signed weight with the tolerance, so -1 is refused here although
             // a single position with the same matrix is divided by it and ends as (-1, -2, -3).
             return ArrayValue(2, {1, 2, 3});
         },
         kNegativeWeight,
         {1, 2, 3},
         "adNewPoint[3] >= dZeroTol"},
        {"position array failing part-way keeps its old array",
         [] {
             // Six doubles are two positions. After the error all six must still be there, which
             // holds because the result is collected separately and put into the value at the end.
             return ArrayValue(2, {1, 2, 3, 4, 5, 6});
         },
         kZeroWeight,
         {1, 2, 3, 4, 5, 6},
         "adNewPoint[3] >= dZeroTol"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtmPropertyValue value = c.make();
        const uint32_t type = value.GetPropertyType();
        // The message is empty when nothing was raised, so successful and failing cases go through
        // the same comparison.
        const std::string error
            = kerneltest::RuntimeErrorMessage([&] { GtmPropertyValue::TransformProperties(value, 1e-9, c.matrix); });
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(value.GetPropertyType(), type);
        // Compared exactly, without a tolerance, so the inputs have to be chosen to give results
        // free of rounding error.
        EXPECT_EQ(Doubles(value), c.expected);
    }
}

TEST(GtmPropertyValueTransform, SharedGeometryIsReplacedNeverChangedInPlace)
{
    struct Case {
        const char* name;
        std::function<GtmPropertyValue()> make;
    } cases[] = {
        {"array",
         [] {
             return ArrayValue(2, {0, 0, 0});
         }},
        {"curve", [] { return CurveValue(0x1000C); }},
        {"surface", [] { return SurfaceValue(); }},
        {"volume", [] { return VolumeValue(); }},
        {"default polygon set", [] { return PolygonSetValue(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GtmPropertyValue value = c.make();
        // Shares the holder with the value about to be transformed, so a change made in place
        // would appear in its bytes.
        const GtmPropertyValue other(value);
        const Bytes before = StoredValue(Form::Plain, other);
        GtmPropertyValue::TransformProperties(value, 1e-9, kMatrix);
        EXPECT_EQ(value.GetPropertyType(), other.GetPropertyType());
        EXPECT_NE(value.GetPayloadBits(), other.GetPayloadBits());
        // The value owns a new holder and the old one is left to the other value, each with a
        // count of 1.
        EXPECT_EQ(value.GetShareCount(), 1u);
        EXPECT_EQ(other.GetShareCount(), 1u);
        EXPECT_EQ(StoredValue(Form::Plain, other), before);
        // Guards against a transform that merely duplicates the payload: the move by (1, 2, 3) has
        // to show in the stored bytes.
        EXPECT_NE(StoredValue(Form::Plain, value), before);
    }
}

// A quarter turn about z and a move by (1, 2, 3): (x, y, z) goes to (1 - y, 2 + x, 3 + z). Every
// control point of each sample (and every vertex of the polygon set) is where that puts it.
TEST(GtmPropertyValueTransform, GeometryMovesWithTheMatrix)
{
    const double turn[16] = {0, -1, 0, 1, 1, 0, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1};
    using P = std::vector<double>;

    GtmPropertyValue curve = CurveValue(0x1000C);
    GtmPropertyValue::TransformProperties(curve, 1e-9, turn);
    // Fetched after the transform, because the transform replaces the holder and an earlier
    // pointer would refer to the old one.
    const auto* movedCurve = static_cast<const Nbs*>(curve.GetHeldObject());
    ASSERT_EQ(movedCurve->ncpnt, 2);
    // The segment runs from (0, 0, 0) to (1, 1, 1), so its ends go to (1, 2, 3) and to (1 - 1, 2 +
    // 1, 3 + 1) = (0, 3, 4), with the weights still 1.
    for (const auto& [i, expected] : {std::pair<int32_t, P>{0, {1, 2, 3, 1}}, {1, {0, 3, 4, 1}}}) {
        double point[4] = {};
        ASSERT_EQ(ac_GetNbcCptHom(movedCurve, i, point), 0);
        EXPECT_EQ(P(point, point + 4), expected) << "curve point " << i;
    }

    // a control point of weight 1e-9 lies above the weight tolerance of the NURBS routines (1e-12)
    Nbs* light = MakeCurve(3);
    // Element 7 is the weight of the second point, 1 * 4 + 3. The stored coordinates stay 1, so
    // this is a homogeneous point whose real position lies far out.
    light->cpnt[7] = 1e-9; // (1, 1, 1, 1e-9)
    GtmPropertyValue lightCurve;
    lightCurve.SetCurveImpl(light, 0x1000C);
    nwFreNbs(&light);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtmPropertyValue::TransformProperties(lightCurve, 1e-9, turn); }),
              "");
    double lightPoint[4] = {};
    ASSERT_EQ(ac_GetNbcCptHom(static_cast<const Nbs*>(lightCurve.GetHeldObject()), 1, lightPoint), 0);
    // The matrix works on homogeneous coordinates, so the move is multiplied by the weight: x = -1
    // + 1 * 1e-9, y = 1 + 2 * 1e-9, z = 1 + 3 * 1e-9. The weight passes through and nothing is
    // divided by it.
    EXPECT_EQ(P(lightPoint, lightPoint + 4), (P{-1 + 1e-9, 1 + 2e-9, 1 + 3e-9, 1e-9}));

    GtmPropertyValue surface = SurfaceValue(); // (0, 0, 0) (0, 1, 0) (1, 0, 0) (1, 1, 0), u major
    GtmPropertyValue::TransformProperties(surface, 1e-9, turn);
    const auto* movedSurface = static_cast<const Nbf*>(surface.GetHeldObject());
    // Indexed [u][v] like the sample: v = 1 adds 1 to the old y and so lowers the new x, u = 1
    // adds 1 to the old x and so raises the new y. A swap of the two directions would fail.
    const P surfacePoints[2][2] = {{{1, 2, 3, 1}, {0, 2, 3, 1}}, {{1, 3, 3, 1}, {0, 3, 3, 1}}};
    for (int u = 0; u < 2; ++u)
        for (int v = 0; v < 2; ++v) {
            double point[4] = {};
            ASSERT_EQ(ac_GetNbfCntrolPoint(movedSurface, u, v, point), 0);
            EXPECT_EQ(P(point, point + 4), surfacePoints[u][v]) << "surface point " << u << " " << v;
        }

    GtmPropertyValue volume = VolumeValue(); // the unit cube's corners, x fastest, then y, then z
    GtmPropertyValue::TransformProperties(volume, 1e-9, turn);
    const auto* movedVolume = static_cast<const Nbv*>(volume.GetHeldObject());
    // Corner 1 is (1, 0, 0) and goes to (1, 3, 3); corner 2 is (0, 1, 0) and goes to (0, 2, 3).
    // The second row is the same with z one higher.
    const P volumePoints[8] = {{1, 2, 3, 1}, {1, 3, 3, 1}, {0, 2, 3, 1}, {0, 3, 3, 1},
                               {1, 2, 4, 1}, {1, 3, 4, 1}, {0, 2, 4, 1}, {0, 3, 4, 1}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(P(movedVolume->cpnt + 4 * i, movedVolume->cpnt + 4 * i + 4), volumePoints[i]) << "volume point " << i;

    GtmPropertyValue polygons = PolygonSetValue(); // the triangle (0, 0, 0) (1, 0, 0) (0, 1, 0)
    GtmPropertyValue::TransformProperties(polygons, 1e-9, turn);
    // The expected set is built from vertices already moved and compared through its stored bytes,
    // so it must be made with the same constructor arguments and in the same vertex order as the
    // sample.
    GtmDefaultPolygonSet expected(2, 2);
    for (const std::array<double, 3>& vertex : {std::array<double, 3>{1, 2, 3}, {1, 3, 3}, {0, 2, 3}})
        expected.AddVertex(vertex);
    // Corners count vertices from 1, so the three vertices added above are 1, 2 and 3.
    const int64_t corners[3] = {1, 2, 3};
    expected.AddPolygon(3, corners, nullptr, nullptr);
    GtmPropertyValue expectedValue;
    expectedValue.SetDefaultPolygonSet(expected);
    EXPECT_EQ(StoredValue(Form::Plain, polygons), StoredValue(Form::Plain, expectedValue));
}

TEST(GtmPropertyValueTransform, CurvesOnlyWithMinor1AndIn3D)
{
    GtmPropertyValue plain = CurveValue(12);
    const uint64_t holder = plain.GetPayloadBits();
    GtmPropertyValue::TransformProperties(plain, 1e-9, kMatrix);
    // Type 12 has minor 0, and such a curve is passed over without an error. Equal payload bits
    // mean that it was not even copied.
    EXPECT_EQ(plain.GetPayloadBits(), holder); // not transformed

    GtmPropertyValue flat = CurveValue(0x1000C, 2);
    const Bytes before = StoredValue(Form::Plain, flat);
    // The minor asks for a transform, but a curve of dimension 2 does not fit a 3D matrix. It
    // raises an error, unlike the curve without minor 1 above, and the old curve stays in place.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtmPropertyValue::TransformProperties(flat, 1e-9, kMatrix); }),
              "st_Is3DCurve( pzNbs )");
    EXPECT_EQ(StoredValue(Form::Plain, flat), before);
}
