// The polygon-set writer against blocks laid by hand from the format's tables: a null set, an
// empty set, one triangle in mode NONE (204 bytes in the plain form) and a set with every kind
// of array, in the plain, compact and raw forms.
#include "qomall/qom/src/gtl_model/gtmdefaultpolygonset.h"
#include "qomall/qom/src/gtl_model/gtmpolygonsetarchivewriter.h"

#include "fixtures/polygonsetsamples.h"

#include <gtest/gtest.h>

#include <functional>

using namespace gtl;
using psblock::Block;
using psblock::Form;

namespace {

// Each row serializes one set through an archive of the row's form and compares the bytes with a
// block laid by hand in that same form, so a difference in any field, count or order fails the
// row.
TEST(GtmPolygonSetArchiveWriter, GoldenBlocks)
{
    struct Row {
        const char* name;
        Form form;
        // Also chooses the write path below: a null function sends a null pointer to the writer,
        // while one that adds nothing still streams a real, empty set.
        std::function<void(GtmDefaultPolygonSet&)> fill; // null: no set
        std::function<Block(Form)> expected;
        size_t size; // 0: not pinned
    };
    // A missing set still yields a complete block, header and end. It differs from an empty set's
    // block in all three header values, so the two stay distinguishable in the stream.
    const auto nullBlock = [](Form f) { return Block(f).header(GTM_NORM_VEC_MODE_UNKNOWN, 0, 0).end(); };
    const auto emptyBlock
        = [](Form f) { return Block(f).header(GTM_NORM_VEC_MODE_NONE, GTM_POLYGON_SET_MODE_TRIANGLE, 1).end(); };
    const auto nothing = [](GtmDefaultPolygonSet&) {};
    const Row rows[] = {
        {"null set, plain", Form::plain, nullptr, nullBlock, 20},
        {"null set, compact", Form::compact, nullptr, nullBlock, 9},
        {"empty set, plain", Form::plain, nothing, emptyBlock, 20},
        {"empty set, compact", Form::compact, nothing, emptyBlock, 5},
        {"one triangle, plain", Form::plain, pssample::FillTriangle, pssample::TriangleBlock, 204},
        {"one triangle, compact", Form::compact, pssample::FillTriangle, pssample::TriangleBlock, 0},
        {"one triangle, raw", Form::raw, pssample::FillTriangle, pssample::TriangleBlock, 200},
        {"every kind of array, plain", Form::plain, pssample::FillFull, pssample::FullBlock, 0},
        {"every kind of array, compact", Form::compact, pssample::FillFull, pssample::FullBlock, 0},
        {"every kind of array, raw", Form::raw, pssample::FillFull, pssample::FullBlock, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Built afresh for each row so that nothing added by one row reaches the next; null-set
        // rows leave it unused.
        GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_NONE, GTM_UV_PARAM_MODE_NONE);
        if (row.fill) row.fill(set);
        const psblock::Bytes written = psblock::Stored(row.form, [&](GtmArchive& ar) {
            // The stream operator is given a set object, so the null case has to call the writer
            // directly with a pointer.
            if (row.fill)
                ar << set;
            else
                GtmPolygonSetArchiveWriter(ar).WritePolygonSet(nullptr);
        });
        EXPECT_EQ(written, row.expected(row.form).get());
        // The pinned size checks the total without relying on the hand-laid block. Zero can mean
        // "not pinned" because even the null set takes bytes.
        if (row.size != 0) { EXPECT_EQ(written.size(), row.size); }
    }
}

TEST(GtmPolygonSetArchiveWriter, NormalIndexesOnlyInPerTVertexMode)
{
    // Per vertex: no polygon carries normal indexes (flags 0), the vectors are written.
    GtmDefaultPolygonSet set(GTM_NORM_VEC_MODE_PER_VERTEX, GTM_UV_PARAM_MODE_NONE);
    set.AddVertex({0, 0, 0});
    set.AddVertex({1, 0, 0});
    set.AddVertex({0, 1, 0});
    for (int i = 0; i < 3; ++i) set.AddVector({0, 0, 1});
    // Vertex numbers start at 1 in the order of the AddVertex calls, so 1, 2, 3 name the three
    // points above.
    const int64_t v[3] = {1, 2, 3};
    set.AddPolygon(3, v, nullptr, nullptr);
    Block b;
    b.header(GTM_NORM_VEC_MODE_PER_VERTEX, GTM_POLYGON_SET_MODE_TRIANGLE, 3);
    // The second argument of each title is the number of entries before endArray: 3 vertices, 3
    // vectors, 1 polygon. Change it together with the entries.
    b.title(10120, 3, 24).vertex(1, {0, 0, 0}).vertex(2, {1, 0, 0}).vertex(3, {0, 1, 0}).endArray();
    b.title(10130, 3, 24).vertex(1, {0, 0, 1}).vertex(2, {0, 0, 1}).vertex(3, {0, 0, 1}).endArray();
    // The polygon lists vertex numbers alone; normal indexes written here as well would lengthen
    // the stream and break the equality.
    b.title(10140, 1, 0).polygon(1, {1, 2, 3}).endArray().end();
    EXPECT_EQ(psblock::Stored(Form::plain, [&](GtmArchive& ar) { ar << set; }), b.get());
}

} // namespace
