// The object graph of model archives: records, references, placeholders, unknown classes, the
// model contents, and what hostile streams get. Expected streams are laid down byte by byte from
// the stored layout with the independent writer of the fixtures.
#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelarchivenodes.h"
#include "fixtures/registeredclasses.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using archivetest::MemoryFile;
using Bytes = std::vector<uint8_t>;

// Classes of the tests (outside the anonymous namespace: their records are reached by name).
namespace graphtest {

size_t g_linksPerNewNode = 0; // links a node gets when it is made (a reader may have fewer)
int g_postCreateCalls = 0;

// A node of a test graph: a u32 value (contents); counted pointers to other nodes, reached in
// the contents phase through the generic relations and stored as object tags in the counted-
// pointer phase; and links, stand-ins of relation hooks that point at another node's link and
// are stored as void-pointer tags (u8 0, or u8 1 and the tag).
class GraphNode : public GtmObject {
    GTM_DECLARE_SERIAL(GraphNode)

public:
    struct Link {
        GraphNode* owner = nullptr;
        Link* target = nullptr;
    };

    GraphNode() : links(g_linksPerNewNode)
    {
        for (Link& link : links) link.owner = this;
    }

    void OnPostCreate() override { ++g_postCreateCalls; }
    void SerializeContents(GtmArchive& ar) override { kerneltest::SerializeValue(ar, value); }
    void SerializeRelations(GtmArchive& ar) override
    {
        for (Link& link : links) {
            if (ar.IsSerializeContentsPhase()) ar.RegisterPointerInCollectPass(&link, link.target != nullptr);
            ar.AddDelayedSerialize(&link, &SerializeLink);
        }
    }
    void SerializeGenericRelations(GtmArchive& ar) override { kerneltest::WriteReachedNodes(ar, refs); }
    void SerializeSmartPtrs(GtmArchive& ar) override { kerneltest::SerializeNodeRefs(ar, refs); }
    void OnPostSerializeContents(GtmArchive&) override { ++postContents; }
    void OnPostSerializePhases(GtmArchive&) override { ++postPhases; }
    void OnPostSerialize(GtmArchive&) override { ++postSerialize; }

    static void SerializeLink(void* subject, GtmArchive& ar)
    {
        auto* link = static_cast<Link*>(subject);
        if (ar.IsSerializeContentsPhase()) return;
        if (ar.IsStoring()) {
            const bool known = link->target && ar.GetVoidPointerIndex(link->target) != 0;
            ar << static_cast<uint8_t>(known ? 1 : 0);
            if (known) ar.WriteVoidPtr(link->target);
            return;
        }
        uint8_t tag = 0;
        ar >> tag;
        if (tag != 1) return;
        void* target = ar.ReadVoidPtr();
        link->target = target == GTM_UNKNOWN_POINTER ? nullptr : static_cast<Link*>(target);
    }

    uint32_t value = 0;
    std::vector<GtmSmartPtr<GraphNode>> refs;
    std::vector<Link> links;
    int postContents = 0;
    int postPhases = 0;
    int postSerialize = 0;
};

bool g_otherNodeHasRawOnlyLink = false; // OtherNodes made now get a link of the raw-only kind

// A node class that a reader may not know. It may have one more link stored as the scope classes
// store their raw-only hooks (GtmRUH1To1::SerializeDelayedRawOnly): registered in the collect
// pass of every archive, queued only in raw archives, so never counted in the record's hook byte.
class OtherNode : public GraphNode {
    GTM_DECLARE_SERIAL(OtherNode)

public:
    OtherNode() : bRawOnlyLink(g_otherNodeHasRawOnlyLink) { rawOnlyLink.owner = this; }
    void SerializeRelations(GtmArchive& ar) override
    {
        GraphNode::SerializeRelations(ar);
        if (!bRawOnlyLink) return;
        if (ar.IsSerializeContentsPhase()) ar.RegisterPointerInCollectPass(&rawOnlyLink, rawOnlyLink.target != nullptr);
        if (ar.IsRaw()) ar.AddDelayedSerialize(&rawOnlyLink, &SerializeLink);
    }
    bool bRawOnlyLink;
    Link rawOnlyLink;
};

GTM_IMPLEMENT_SERIAL(GraphNode, GtmObject)
GTM_IMPLEMENT_SERIAL(OtherNode, GraphNode)

} // namespace graphtest

namespace {

using graphtest::GraphNode;
using graphtest::OtherNode;
using kerneltest::FamilyDouble;
using kerneltest::SequentialMapper;

constexpr uint32_t kStore = 9;
constexpr uint32_t kLoad = 10;
constexpr uint32_t kBuffer = 4096;
constexpr uint32_t kMarker = kerneltest::SessionDouble::kContentsMarker;

void RegisterNodes()
{
    static const bool s_registered = [] {
        GraphNode::RegisterRuntimeClass(GtmRuntimeClassList::GetInstance());
        OtherNode::RegisterRuntimeClass(GtmRuntimeClassList::GetInstance());
        return true;
    }();
    (void)s_registered;
}

// The header of these tests' archives: every registered class (newest first), {"GTL": 2}.
ByteWriter Header(bool compact)
{
    ByteWriter h;
    h.u32(1200).u8(0).str("WINNT").u32(10).u32(0).u32(19045).u8(compact ? 1 : 0);
    std::vector<std::string> names = {"OtherNode", "GraphNode"};
    names.insert(names.end(), kerneltest::kRegisteredNewestFirst.begin(), kerneltest::kRegisteredNewestFirst.end());
    ByteWriter c;
    if (compact) {
        c.u8(static_cast<uint8_t>(names.size()));
        for (const std::string& name : names) c.u8(60).u8(static_cast<uint8_t>(name.size())).text(name);
        c.u8(1).u8(255).u8(3).text("GTL").u8(2);
        // A chunk of 255 bytes or more: its length is the byte 255 and the u32.
        return ByteWriter().u8(1).chunk(h).u8(255).u32(static_cast<uint32_t>(c.get().size())).bytes(c.get());
    }
    c.u32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) c.u16(60).u16(static_cast<uint16_t>(name.size())).text(name);
    c.u32(1).str("GTL").u32(2);
    return ByteWriter().u8(1).chunk(h).chunk(c);
}

// A family of the test classes; a reader's family may leave a class out.
struct Family : FamilyDouble {
    explicit Family(const GtmRuntimeClass* without = nullptr)
    {
        if (without) family.m_pzRuntimeClassTable->m_zRuntimeClassArray[without->m_nClassID] = nullptr;
    }
    template <class T> GtmSmartPtr<T> Make(uint32_t value)
    {
        GtmSmartPtr<T> node = GtxCreateObject<T>(get());
        node->value = value;
        return node;
    }
};

struct Options {
    bool compact = false;
    uint64_t firstClassIndex = 1;
    uint64_t firstObjectIndex = 1;
    bool extended = false; // the extended phases (extended-phase value 1)
};

// Stores the top objects through a sequential mapper and returns the whole file.
Bytes Store(const std::vector<GtmSmartPtr<GtmObject>>& tops, const Options& options = {},
            SequentialMapper* usedMapper = nullptr)
{
    const kerneltest::WinntSystemScope system;
    SequentialMapper localMapper(options.firstClassIndex, options.firstObjectIndex);
    SequentialMapper& mapper = usedMapper ? *usedMapper : localMapper;
    MemoryFile file;
    {
        GtmArchive ar(&file, kStore, &mapper, tops.front()->GetObjectFamily(),
                      options.extended ? GTM_ARCHIVE_EXTENDED_PHASES : GTM_ARCHIVE_PLAIN_PHASES, {{"GTL", 2}}, kBuffer,
                      options.compact);
        for (const auto& top : tops) ar.WriteXmObject(top);
        ar.Close();
    }
    return file.Content();
}

// Reads n top objects back into the family.
std::vector<GtmSmartPtr<GtmObject>> Load(const Bytes& bytes, FamilyDouble& family, size_t n = 1,
                                         const Options& options = {}, SequentialMapper* usedMapper = nullptr)
{
    SequentialMapper localMapper(options.firstClassIndex, options.firstObjectIndex);
    SequentialMapper& mapper = usedMapper ? *usedMapper : localMapper;
    MemoryFile file(bytes);
    GtmArchive ar(&file, kLoad, &mapper, family.get(),
                  options.extended ? GTM_ARCHIVE_EXTENDED_PHASES : GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    std::vector<GtmSmartPtr<GtmObject>> tops(n);
    for (auto& top : tops) ar.ReadXmObject(top, GtmObject::GetRuntimeClassStatic(), nullptr);
    return tops;
}

GraphNode* AsNode(const GtmSmartPtr<GtmObject>& p)
{
    return GtxDynamicCast<GraphNode>(p.Get());
}

class GtmArchiveObjectGraph : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNodes();
        graphtest::g_linksPerNewNode = 0;
        graphtest::g_postCreateCalls = 0;
    }
    void TearDown() override
    {
        graphtest::g_linksPerNewNode = 0;
        graphtest::g_otherNodeHasRawOnlyLink = false;
    }
};

// ---- Golden streams ----

struct GoldenRow {
    const char* name;
    Options options;
    std::function<std::vector<GtmSmartPtr<GtmObject>>(Family&)> build;
    std::function<ByteWriter()> expectedAfterHeader;
};

// The new-class tag and record of GraphNode (non-compact).
ByteWriter& NewGraphNodeClass(ByteWriter& w)
{
    return w.u32(0xFFFFFFFF).u16(60).u16(9).text("GraphNode");
}

// Node A (GraphNode, value 3) and node B (OtherNode, value 4), each with one link to the other's.
ByteWriter LinkedPairAfterHeader()
{
    // Indices: A 1, A's link 2, B 3, B's link 4.
    ByteWriter w;
    w.u8(0).u32(kMarker);
    ByteWriter a;
    NewGraphNodeClass(a).u32(3);
    w.record(a).u8(1);
    w.record(ByteWriter().u32(0xFFFFFFFF).u16(60).u16(9).text("OtherNode").u32(4)).u8(1);
    w.i64(-4294967295LL);
    w.chunk(ByteWriter().u8(1).u32(4)).chunk({}).chunk(ByteWriter().u32(1).u32(3));
    w.chunk(ByteWriter().u8(1).u32(2)).chunk({}).chunk(ByteWriter().u32(0));
    return w;
}

TEST_F(GtmArchiveObjectGraph, GoldenStreamsOfSmallGraphs)
{
    const GoldenRow rows[] = {
        {"two nodes referring to each other",
         {},
         [](Family& f) {
             auto a = f.Make<GraphNode>(7);
             auto b = f.Make<GraphNode>(9);
             a->refs = {b};
             b->refs = {a};
             return std::vector<GtmSmartPtr<GtmObject>>{a};
         },
         [] {
             ByteWriter w;
             w.u8(0).u32(kMarker); // hatching byte, model contents
             ByteWriter a;
             NewGraphNodeClass(a).u32(7);
             w.record(a).u8(0); // A: record, no hooks
             w.record(ByteWriter().u32(0x80000001).u32(9)).u8(0); // B: class index 1
             w.i64(-4294967295LL); // end of records
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(1).u32(2)); // A: relations, generic, pointers -> B
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(1).u32(1)); // B: -> A
             return w;
         }},
        {"a node reached twice is recorded once",
         {},
         [](Family& f) {
             auto a = f.Make<GraphNode>(1);
             auto b = f.Make<GraphNode>(2);
             a->refs = {b, b, nullptr};
             return std::vector<GtmSmartPtr<GtmObject>>{a};
         },
         [] {
             ByteWriter w;
             w.u8(0).u32(kMarker);
             ByteWriter a;
             NewGraphNodeClass(a).u32(1);
             w.record(a).u8(0);
             w.record(ByteWriter().u32(0x80000001).u32(2)).u8(0);
             w.i64(-4294967295LL);
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(3).u32(2).u32(2).u32(0));
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(0));
             return w;
         }},
        {"links: hooks registered in the collect pass, tags in the relation phase",
         {},
         [](Family& f) {
             graphtest::g_linksPerNewNode = 1;
             auto a = f.Make<GraphNode>(3);
             auto b = f.Make<OtherNode>(4);
             a->refs = {b};
             a->links[0].target = &b->links[0];
             b->links[0].target = &a->links[0];
             return std::vector<GtmSmartPtr<GtmObject>>{a};
         },
         &LinkedPairAfterHeader},
        {"indices from 0x7FFFFFFE on take the escape",
         {false, 0x7FFFFFFF, 0x7FFFFFFE},
         [](Family& f) {
             auto a = f.Make<GraphNode>(5);
             auto b = f.Make<GraphNode>(6);
             a->refs = {b};
             b->refs = {a};
             return std::vector<GtmSmartPtr<GtmObject>>{a};
         },
         [] {
             ByteWriter w;
             w.u8(0).u32(kMarker);
             ByteWriter a;
             NewGraphNodeClass(a).u32(5);
             w.record(a).u8(0);
             w.record(ByteWriter().u32(0x7FFFFFFF).i64(static_cast<int64_t>(0x800000007FFFFFFFull)).u32(6)).u8(0);
             w.i64(-4294967295LL);
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(1).u32(0x7FFFFFFF).i64(0x7FFFFFFF));
             w.chunk({}).chunk({}).chunk(ByteWriter().u32(1).u32(0x7FFFFFFE));
             return w;
         }},
        {"compact coding: one-byte values, nine-byte end of records",
         {true, 1, 1},
         [](Family& f) {
             auto a = f.Make<GraphNode>(300);
             return std::vector<GtmSmartPtr<GtmObject>>{a};
         },
         [] {
             ByteWriter w;
             w.u8(0).u8(255).u32(kMarker);
             w.u8(21).u8(255).u32(0xFFFFFFFF).u8(60).u8(9).text("GraphNode").u8(255).u32(300).u8(0);
             w.u8(255).i64(-4294967295LL);
             w.u8(0).u8(0).u8(1).u8(0);
             return w;
         }},
    };
    for (const GoldenRow& row : rows) {
        SCOPED_TRACE(row.name);
        graphtest::g_linksPerNewNode = 0;
        Family family;
        const auto tops = row.build(family);
        const Bytes expected = Header(row.options.compact).bytes(row.expectedAfterHeader().get()).get();
        const Bytes stored = Store(tops, row.options);
        EXPECT_EQ(stored, expected);

        // Read back: the same values and the same shape of references.
        Family reader;
        const auto loaded = Load(expected, reader, 1, row.options);
        const GraphNode* original = AsNode(tops[0]);
        const GraphNode* copy = AsNode(loaded[0]);
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->value, original->value);
        ASSERT_EQ(copy->refs.size(), original->refs.size());
        for (size_t i = 0; i < copy->refs.size(); ++i) {
            EXPECT_EQ(copy->refs[i].IsNull(), original->refs[i].IsNull());
            if (!copy->refs[i].IsNull()) { EXPECT_EQ(copy->refs[i]->value, original->refs[i]->value); }
        }
        // Break the cycles so the counted pointers let go.
        for (const auto* set : {&tops, &loaded}) {
            for (const auto& top : *set) {
                for (auto& ref : AsNode(top)->refs) {
                    if (!ref.IsNull()) ref->refs.clear();
                }
            }
        }
    }
}

TEST_F(GtmArchiveObjectGraph, AGoldenStreamReadWithPlaceholders)
{
    // A reader without OtherNode: B and its link take placeholders, A's link to B is left unpaired.
    graphtest::g_linksPerNewNode = 1;
    Family reader(OtherNode::GetRuntimeClassStatic());
    SequentialMapper mapper;
    const auto loaded = Load(Header(false).bytes(LinkedPairAfterHeader().get()).get(), reader, 1, {}, &mapper);
    const GraphNode* a = AsNode(loaded[0]);
    EXPECT_EQ(a->value, 3u);
    EXPECT_EQ(a->links[0].target, nullptr);
    ASSERT_EQ(a->refs.size(), 1u);
    EXPECT_TRUE(a->refs[0].IsNull());
    ASSERT_EQ(mapper.entries.size(), 4u);
    EXPECT_EQ(mapper.entries[0].pointer, a);
    EXPECT_EQ(mapper.entries[1].pointer, &a->links[0]);
    EXPECT_EQ(mapper.entries[2].pointer, GTM_UNKNOWN_POINTER);
    EXPECT_EQ(mapper.entries[3].pointer, GTM_UNKNOWN_POINTER);
    EXPECT_EQ(mapper.classes,
              (std::vector<const GtmRuntimeClass*>{GraphNode::GetRuntimeClassStatic(), GTM_UNKNOWN_CLASS}));
}

// The limit of raw-only hooks (docs/kernel-foundation.md): their index is not counted in the hook
// byte, so a reader that does not know their class registers one placeholder too few and every
// later index is one off. Pinned: a link stored after such a record names an index the reader
// never registered, and the read is refused (badIndex) instead of pairing the wrong hook; the
// reader that knows the class pairs it.
TEST_F(GtmArchiveObjectGraph, ARawOnlyHookOfAClassTheReaderLacksShiftsTheLaterIndices)
{
    graphtest::g_linksPerNewNode = 1;
    graphtest::g_otherNodeHasRawOnlyLink = true;
    Family writer;
    auto a = writer.Make<GraphNode>(1);
    auto b = writer.Make<OtherNode>(2);
    auto c = writer.Make<GraphNode>(3);
    a->refs = {b, c};
    a->links[0].target = &c->links[0]; // writer's indices: A 1, link 2, B 3, link 4, raw-only 5, C 6, link 7
    c->links[0].target = &a->links[0];
    const Bytes stored = Store({a});
    {
        Family knowing;
        const auto loaded = Load(stored, knowing);
        const GraphNode* pA = AsNode(loaded[0]);
        ASSERT_NE(pA, nullptr);
        ASSERT_NE(pA->links[0].target, nullptr);
        EXPECT_EQ(pA->links[0].target->owner->value, 3u);
        for (auto& ref : AsNode(loaded[0])->refs) ref->refs.clear();
    }
    Family lacking(OtherNode::GetRuntimeClassStatic());
    try {
        Load(stored, lacking);
        ADD_FAILURE() << "read without the shift noticed";
    } catch (const GtmArchiveException& e) {
        EXPECT_EQ(e.GetCause(), GTM_ARCHIVE_BAD_INDEX);
    }
    a->refs.clear();
}

// ---- Round trips ----

// A graph of five nodes with a cycle, a shared node, links in both directions and a null reference.
struct FiveNodes {
    explicit FiveNodes(Family& f)
    {
        for (uint32_t i = 0; i < 5; ++i) nodes.push_back(f.Make<GraphNode>(100 + i));
        nodes[0]->refs = {nodes[1], nodes[2], nullptr};
        nodes[1]->refs = {nodes[3]};
        nodes[2]->refs = {nodes[3], nodes[4]};
        nodes[3]->refs = {nodes[0]};
        nodes[4]->refs = {nodes[4]};
        for (size_t i = 0; i < 5; ++i) {
            for (size_t k = 0; k < nodes[i]->links.size(); ++k)
                nodes[i]->links[k].target = &nodes[(i + k + 1) % 5]->links[k];
        }
    }
    ~FiveNodes()
    {
        for (auto& node : nodes) node->refs.clear();
    }
    std::vector<GtmSmartPtr<GraphNode>> nodes;
};

// Every node reachable from the top, in first-reach order.
std::vector<GraphNode*> Reachable(GraphNode* top)
{
    std::vector<GraphNode*> order{top};
    for (size_t i = 0; i < order.size(); ++i) {
        for (const auto& ref : order[i]->refs) {
            if (!ref.IsNull() && std::find(order.begin(), order.end(), ref.Get()) == order.end())
                order.push_back(ref.Get());
        }
    }
    return order;
}

// The graph as values: per node its value, its references and its link targets as values.
std::vector<std::vector<uint32_t>> Shape(GraphNode* top)
{
    std::vector<std::vector<uint32_t>> shape;
    for (GraphNode* node : Reachable(top)) {
        std::vector<uint32_t> row{node->value};
        for (const auto& ref : node->refs) row.push_back(ref.IsNull() ? 0 : ref->value);
        for (const auto& link : node->links) row.push_back(link.target ? link.target->owner->value : 0);
        shape.push_back(row);
    }
    return shape;
}

void BreakCycles(GraphNode* top)
{
    const auto nodes = Reachable(top);
    const std::vector<GtmSmartPtr<GraphNode>> held(nodes.begin(), nodes.end()); // alive while the references go
    for (GraphNode* node : nodes) {
        node->links.clear();
        node->refs.clear();
    }
}

TEST_F(GtmArchiveObjectGraph, ARoundTripGivesEqualObjectsAndReferences)
{
    graphtest::g_linksPerNewNode = 2;
    Family writer;
    FiveNodes graph(writer);
    for (const Options& options :
         {Options{}, Options{true, 1, 1}, Options{false, 0x7FFFFFF0, 0x7FFFFFFC}, Options{true, 1, 1, true}}) {
        SCOPED_TRACE(std::string(options.compact ? "compact" : "full width")
                     + (options.extended ? ", extended phases" : ""));
        const Bytes stored = Store({graph.nodes[0]}, options);
        Family reader;
        graphtest::g_postCreateCalls = 0;
        const auto loaded = Load(stored, reader, 1, options);
        GraphNode* top = AsNode(loaded[0]);
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(Shape(top), Shape(graph.nodes[0].Get()));
        // Links point at the hooks of the loaded nodes, never back into the written graph.
        for (GraphNode* node : Reachable(top)) {
            for (const auto& link : node->links) EXPECT_EQ(link.target->owner->GetObjectFamily(), reader.get());
            EXPECT_EQ(node->postContents, 1);
            EXPECT_EQ(node->postPhases, 1);
            EXPECT_EQ(node->postSerialize, 1);
        }
        // Objects read get their created event but not the post-create hook.
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED), 5u);
        EXPECT_EQ(graphtest::g_postCreateCalls, 0);
        EXPECT_EQ(reader.session.contentsCalls, std::vector<bool>{true});
        BreakCycles(top);
    }
}

TEST_F(GtmArchiveObjectGraph, TheModelContentsPrecedeOnlyTheFirstTopObject)
{
    Family writer;
    writer.plugin.skips = true;
    auto a = writer.Make<GraphNode>(1);
    auto b = writer.Make<GraphNode>(2);
    const Bytes stored = Store({a, b});
    EXPECT_EQ(writer.session.contentsCalls, std::vector<bool>{false}); // hatching patterns skipped
    EXPECT_EQ(writer.plugin.askedFor, std::vector<const GtmRuntimeClass*>{GraphNode::GetRuntimeClassStatic()});
    ByteWriter expected = Header(false);
    expected.u8(1).u32(kMarker);
    ByteWriter first;
    NewGraphNodeClass(first).u32(1);
    expected.record(first).u8(0).i64(-4294967295LL).chunk({}).chunk({}).chunk(ByteWriter().u32(0));
    expected.record(ByteWriter().u32(0x80000001).u32(2))
        .u8(0)
        .i64(-4294967295LL)
        .chunk({})
        .chunk({})
        .chunk(ByteWriter().u32(0));
    EXPECT_EQ(stored, expected.get());

    Family reader;
    const auto loaded = Load(stored, reader, 2);
    EXPECT_EQ(AsNode(loaded[0])->value, 1u);
    EXPECT_EQ(AsNode(loaded[1])->value, 2u);
    EXPECT_EQ(reader.session.contentsCalls, std::vector<bool>{false});
}

TEST_F(GtmArchiveObjectGraph, AReaderWithFewerHooksRegistersPlaceholders)
{
    graphtest::g_linksPerNewNode = 2;
    Family writer;
    FiveNodes graph(writer);
    const Bytes stored = Store({graph.nodes[0]});
    graphtest::g_linksPerNewNode = 1; // the reader's class has one hook fewer
    Family reader;
    SequentialMapper mapper;
    const auto loaded = Load(stored, reader, 1, {}, &mapper);
    GraphNode* top = AsNode(loaded[0]);
    // Every first link still finds its target: the indices after the missing hooks match.
    std::vector<std::vector<uint32_t>> expected = Shape(graph.nodes[0].Get());
    for (auto& row : expected) row.pop_back();
    EXPECT_EQ(Shape(top), expected);
    size_t placeholders = 0;
    for (const auto& entry : mapper.entries) placeholders += entry.pointer == GTM_UNKNOWN_POINTER;
    EXPECT_EQ(placeholders, 5u);
    BreakCycles(top);
}

TEST_F(GtmArchiveObjectGraph, ARecordOfAnUnknownClassIsSkippedWithItsChunksAndLaterRecordsLoad)
{
    for (const Options& options : {Options{}, Options{false, 1, 1, true}}) {
        SCOPED_TRACE(options.extended ? "extended phases" : "plain phases");
        graphtest::g_linksPerNewNode = 1;
        Family writer;
        auto a = writer.Make<GraphNode>(1);
        auto u = writer.Make<OtherNode>(2);
        auto c = writer.Make<GraphNode>(3);
        auto d = writer.Make<GraphNode>(4);
        a->refs = {u, c};
        u->refs = {d}; // d is first reached through the unknown record
        c->refs = {d, u};
        a->links[0].target = &u->links[0];
        u->links[0].target = &c->links[0];
        c->links[0].target = &d->links[0];
        d->links[0].target = &a->links[0];
        const Bytes stored = Store({a}, options);

        Family reader(OtherNode::GetRuntimeClassStatic());
        SequentialMapper mapper;
        const auto loaded = Load(stored, reader, 1, options, &mapper);
        GraphNode* top = AsNode(loaded[0]);
        ASSERT_EQ(top->refs.size(), 2u);
        EXPECT_TRUE(top->refs[0].IsNull()); // the unknown node
        GraphNode* loadedC = top->refs[1].Get();
        EXPECT_EQ(loadedC->value, 3u);
        ASSERT_EQ(loadedC->refs.size(), 2u);
        EXPECT_EQ(loadedC->refs[0]->value, 4u);
        EXPECT_TRUE(loadedC->refs[1].IsNull());
        EXPECT_EQ(top->links[0].target, nullptr); // pointed into the unknown record: a placeholder
        EXPECT_EQ(loadedC->links[0].target, &loadedC->refs[0]->links[0]);
        EXPECT_EQ(loadedC->refs[0]->links[0].target, &top->links[0]);
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED), 3u);
        // The unknown record and its hook hold places in the index sequence.
        ASSERT_EQ(mapper.entries.size(), 8u);
        EXPECT_EQ(mapper.entries[2].pointer, GTM_UNKNOWN_POINTER);
        EXPECT_EQ(mapper.entries[3].pointer, GTM_UNKNOWN_POINTER);
        BreakCycles(top);
        a->refs.clear();
        u->refs.clear();
        c->refs.clear();
    }
}

TEST_F(GtmArchiveObjectGraph, AnUnknownTopObjectIsRefused)
{
    Family writer;
    auto u = writer.Make<OtherNode>(2);
    const Bytes stored = Store({u});
    Family reader(OtherNode::GetRuntimeClassStatic());
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { Load(stored, reader); }), "pOb != UNKNOWN_OBJECT");
}

TEST_F(GtmArchiveObjectGraph, WritingRefusals)
{
    MemoryFile file;
    struct Row {
        const char* name;
        std::function<void()> write;
        const char* error;
    };
    const Row rows[] = {
        {"no plug-in",
         [] {
             Family family;
             family.plugins.m_pDefaultPlugin = nullptr;
             Store({family.Make<GraphNode>(1)});
         },
         "pzPlugin != NULL"},
        {"256 hooks in one record",
         [] {
             graphtest::g_linksPerNewNode = 256;
             Family family;
             auto node = family.Make<GraphNode>(1);
             graphtest::g_linksPerNewNode = 0;
             Store({node});
         },
         "more than 255 relation hooks in one object record"},
        {"a new object outside the contents phase",
         [] {
             Family family;
             auto node = family.Make<GraphNode>(1);
             MemoryFile f;
             SequentialMapper mapper;
             GtmArchive ar(&f, kStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
             ar.WriteXmObject(node);
             ar.WriteObjectPtrOrThrow(family.Make<GraphNode>(2).Get());
         },
         "TryToWriteObjectEx(pOb)"},
        {"a top-level write without a mapper",
         [] {
             Family family;
             MemoryFile f;
             GtmArchive ar(&f, kStore, nullptr, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
             ar.WriteXmObject(family.Make<GraphNode>(1));
         },
         "m_pArchiveMapper != NULL"},
    };
    RegisterNodes();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(row.write), row.error);
    }
    // 255 hooks still fit the count byte.
    graphtest::g_linksPerNewNode = 255;
    Family family;
    auto node = family.Make<GraphNode>(1);
    Family reader;
    EXPECT_EQ(AsNode(Load(Store({node}), reader)[0])->links.size(), 255u);

    // A class that the object's family does not register, and GtmObjectBase, cannot be written.
    graphtest::g_linksPerNewNode = 0;
    Family other(OtherNode::GetRuntimeClassStatic());
    auto plain = family.Make<GraphNode>(1);
    auto unregistered = family.Make<OtherNode>(2);
    unregistered->SetObjectFamily(other.get());
    plain->refs = {unregistered};
    EXPECT_THROW(Store({plain}), GtuNotSupportedException);
    SequentialMapper mapper;
    MemoryFile f;
    GtmArchive ar(&f, kStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    EXPECT_THROW(ar.WriteClassEx(GtmObjectBase::GetRuntimeClassStatic()), GtuNotSupportedException);
}

TEST_F(GtmArchiveObjectGraph, MeaningCodesAndPointerSymbolsTravelThroughTheMapper)
{
    Family family;
    int anchor = 0;
    MemoryFile file;
    {
        SequentialMapper mapper;
        mapper.symbols["anchor"] = &anchor;
        GtmArchive ar(&file, kStore, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
        for (uint32_t code : {40u, 41u, 40u}) ar.WriteMeaningCode(code);
        ar.WritePointerAsSymbol(&anchor);
        void* p = &anchor;
        ar.SerializePointerSymbol(p);
        ar.Close();
    }
    SequentialMapper mapper;
    mapper.symbols["anchor"] = &anchor;
    MemoryFile stored(file.Content());
    GtmArchive ar(&stored, kLoad, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, kBuffer, false);
    std::vector<uint32_t> codes;
    for (int i = 0; i < 3; ++i) codes.push_back(ar.ReadMeaningCode());
    EXPECT_EQ(codes, (std::vector<uint32_t>{1, 2, 1})); // new local codes made by the session
    EXPECT_EQ(family.session.meaningCodes[0], 2u);
    EXPECT_EQ(ar.ReadPointerAsSymbol(), &anchor);
    void* resolved = nullptr;
    ar.SerializePointerSymbol(resolved);
    EXPECT_EQ(resolved, &anchor);
}

// ---- Hostile streams ----

// A stored graph of four nodes with links (one of each kind of chunk), for cutting and lying.
Bytes HostileFixture(Family& writer)
{
    graphtest::g_linksPerNewNode = 1;
    auto a = writer.Make<GraphNode>(1);
    auto b = writer.Make<GraphNode>(2);
    a->refs = {b};
    a->links[0].target = &b->links[0];
    b->links[0].target = &a->links[0];
    return Store({a});
}

TEST_F(GtmArchiveObjectGraph, EveryTruncationRaisesTheArchiveException)
{
    Family writer;
    const Bytes stored = HostileFixture(writer);
    for (size_t cut = 0; cut < stored.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        Family reader;
        EXPECT_THROW(Load(Bytes(stored.begin(), stored.begin() + static_cast<long>(cut)), reader), GtmArchiveException);
        // Nothing read survives a failed read: every node created was deleted again.
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
}

TEST_F(GtmArchiveObjectGraph, LyingCountsIndicesAndLengthsAreRefused)
{
    Family writer;
    const Bytes golden = HostileFixture(writer);
    const size_t header = Header(false).get().size();
    // Layout after the header: hatching byte (0), marker (1..4), A's record length (5..12), its
    // class tag (13..16), class record (17..29), value (30..33), hook count (34), B's record
    // length (35..42), class tag (43..46), value (47..50), hook count (51), end of records
    // (52..59), A's relation chunk length (60..63), its link tag (64) and void tag (65..68).
    struct Row {
        const char* name;
        size_t offset;
        Bytes value;
        int32_t cause; // -1: a runtime error of the chunks
    };
    const Row rows[] = {
        {"record longer than the file", 5, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
        {"negative record length", 5, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, GTM_ARCHIVE_GENERIC},
        {"record length 0", 5, {0, 0, 0, 0, 0, 0, 0, 0}, GTM_ARCHIVE_GENERIC},
        {"record shorter than its contents", 5, {10, 0, 0, 0, 0, 0, 0, 0}, -1},
        {"class index never handed out", 43, {0x09, 0, 0, 0x80}, GTM_ARCHIVE_BAD_INDEX},
        {"a reference at the top of the stream", 43, {1, 0, 0, 0}, GTM_ARCHIVE_BAD_INDEX},
        {"hook count below the reader's hooks", 34, {0}, GTM_ARCHIVE_BAD_SCHEMA},
        {"relation chunk longer than the file", 60, {0xFF, 0xFF, 0, 0}, GTM_ARCHIVE_END_OF_FILE},
        {"void tag never handed out", 65, {0x50, 0, 0, 0}, GTM_ARCHIVE_BAD_INDEX},
        {"void tag naming an object", 65, {1, 0, 0, 0}, GTM_ARCHIVE_BAD_INDEX},
        {"class tag where a hook is stored", 65, {0x01, 0, 0, 0x80}, GTM_ARCHIVE_BAD_INDEX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = golden;
        std::copy(row.value.begin(), row.value.end(), bytes.begin() + static_cast<long>(header + row.offset));
        Family reader;
        int32_t cause = -2;
        try {
            Load(bytes, reader);
        } catch (const GtmArchiveException& e) {
            cause = e.GetCause();
        } catch (const GtuRuntimeError&) {
            cause = -1;
        }
        EXPECT_EQ(cause, row.cause);
        EXPECT_EQ(reader.session.observer.Count(GTM_OBJECT_EVENT_CREATED),
                  reader.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR));
    }
    // A class that a mapper finds but the family's class table does not hold: the table refuses
    // it, never reading outside itself.
    struct ForeignClassMapper : SequentialMapper {
        const GtmRuntimeClass* GetClassByIndex(uint64_t nIndex) override
        {
            SequentialMapper::GetClassByIndex(nIndex);
            return &foreign;
        }
        GtmRuntimeClass foreign{"Foreign",
                                40,
                                GtxGetLatestSchema(),
                                GtxGetLibName(),
                                2,
                                &GtxGetSchemaFromLibInfoTable,
                                &GraphNode::CreateInstance,
                                &GraphNode::GetRuntimeClassStatic,
                                &GraphNode::GetRuntimeClassStatic};
    };
    {
        Family reader;
        ForeignClassMapper mapper;
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { Load(golden, reader, 1, {}, &mapper); }),
                  "m_zRuntimeClassArray.size() > nClassID");
    }
    // The pointer counts of a node, lying: checked against what remains before anything is made.
    Bytes lying = golden;
    const size_t smartCount = header + 77; // after A's generic chunk (69..72) and the pointer chunk's length (73..76)
    const Bytes huge = {0xFF, 0xFF, 0xFF, 0x7F};
    std::copy(huge.begin(), huge.end(), lying.begin() + static_cast<long>(smartCount));
    Family reader;
    EXPECT_THROW(Load(lying, reader), GtmArchiveException);
}

} // namespace
