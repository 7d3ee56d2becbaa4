// Relation hooks: linking, moving, pairing, destruction and holding rules with the change
// notifications the session's observer double receives; the model and raw stored forms.
#include "qomall/qom/src/gtl_model/gtmruh1to1.h"
#include "qomall/qom/src/gtl_model/gtmruh1ton.h"
#include "qomall/qom/src/gtl_model/gtmruhnto1.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"
#include "qomall/qom/src/gtl_model/gtmelementownerscope.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/archive_memory.h"
#include "fixtures/archivemapperdouble.h"
#include "fixtures/hookednode.h"
#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"
#include "fixtures/registeredclasses.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::ByteWriter;
using archivetest::MemoryFile;
using Bytes = std::vector<uint8_t>;

namespace ruhtest {

std::vector<std::string> g_policyCalls;

const GtmRUHPolicy kRecordingPolicy = {
    [](GtmObject*) { g_policyCalls.push_back("pre-change"); },
    [](GtmObject*, GtmObject*) { g_policyCalls.push_back("post-attach"); },
    [](GtmObject*, GtmObject*) { g_policyCalls.push_back("pre-detach"); },
    [](GtmObject*, GtmObject*) { g_policyCalls.push_back("post-detach"); },
};

bool g_refuseDetach = false;

// Refuses a notifying detach while g_refuseDetach is set.
const GtmRUHPolicy kRefusingPolicy = {
    nullptr,
    nullptr,
    [](GtmObject*, GtmObject*) { GTU_REQUIRE(!g_refuseDetach, "policy refused"); },
    nullptr,
};

} // namespace ruhtest

namespace {

using kerneltest::HookedNode;

void RegisterNodes()
{
    kerneltest::RegisterHookedNode();
}

struct World : kerneltest::FamilyDouble {
    GtmSmartPtr<HookedNode> Make(uint32_t value)
    {
        auto node = GtxCreateObject<HookedNode>(get());
        node->value = value;
        return node;
    }
    // Changed events per object since the last call.
    std::vector<size_t> Changed(const std::vector<GtmObject*>& objects)
    {
        std::vector<size_t> counts;
        for (GtmObject* object : objects) {
            size_t n = 0;
            for (const auto& [code, o] : session.observer.events) n += code == GTM_OBJECT_EVENT_CHANGED && o == object;
            counts.push_back(n);
        }
        session.observer.events.clear();
        return counts;
    }
};

std::vector<uint32_t> Members(const GtmRUH1ToN& head)
{
    std::vector<uint32_t> values;
    for (GtmRUH1ToN::Cursor c = head.Begin(); c.m_pCurrentRUH; head.Next(c))
        values.push_back(static_cast<HookedNode*>(head.GetCurrentObject(c).Get())->value);
    return values;
}

class GtmRUH : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterNodes();
        ruhtest::g_policyCalls.clear();
    }
};

// ---- 1-to-N ----

struct HeadRow {
    const char* name;
    std::function<void(World&, std::vector<GtmSmartPtr<HookedNode>>&)> act; // nodes a, b, c, d
    std::vector<size_t> changed; // a, b, c, d
    std::vector<uint32_t> aMembers;
    std::vector<uint32_t> bMembers;
};

TEST_F(GtmRUH, HeadsAndMembersWithTheirNotifications)
{
    const HeadRow rows[] = {
        {"insert at the end", [](World&, auto& n) { n[0]->head.InsertAtEnd(&n[2]->member); }, {1, 0, 1, 0}, {3}, {}},
        {"insert a member already in the head",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             w.Changed({});
             n[0]->head.InsertAtEnd(&n[2]->member);
         },
         {0, 0, 0, 0},
         {3},
         {}},
        {"move to another head: the member's owner notified once",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             n[0]->head.InsertAtEnd(&n[3]->member);
             w.Changed({});
             n[1]->head.InsertAtEnd(&n[2]->member);
         },
         {1, 1, 1, 0},
         {4},
         {3}},
        {"insert at a position",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             w.Changed({});
             n[0]->head.Insert(&n[2]->member, &n[3]->member);
         },
         {1, 0, 0, 1},
         {4, 3},
         {}},
        {"detach with notification",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             w.Changed({});
             n[2]->member.Detach(&n[0]->head, true);
         },
         {1, 0, 0, 0},
         {},
         {}},
        {"detach quietly",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             w.Changed({});
             n[2]->member.Detach(&n[0]->head, false);
         },
         {0, 0, 0, 0},
         {},
         {}},
        {"detach and notify",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             n[0]->head.InsertAtEnd(&n[3]->member);
             w.Changed({});
             n[2]->member.DetachAndNotify();
         },
         {1, 0, 1, 0},
         {4},
         {}},
        {"unlink from the ring: nothing notified",
         [](World& w, auto& n) {
             n[0]->head.InsertAtEnd(&n[2]->member);
             w.Changed({});
             n[2]->member.UnlinkFromRing();
         },
         {0, 0, 0, 0},
         {},
         {}},
    };
    for (const HeadRow& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        std::vector<GtmSmartPtr<HookedNode>> n = {w.Make(1), w.Make(2), w.Make(3), w.Make(4)};
        w.Changed({});
        row.act(w, n);
        EXPECT_EQ(w.Changed({n[0].Get(), n[1].Get(), n[2].Get(), n[3].Get()}), row.changed);
        EXPECT_EQ(Members(n[0]->head), row.aMembers);
        EXPECT_EQ(Members(n[1]->head), row.bMembers);
        const bool unlinkedQuietly = std::string(row.name) == "unlink from the ring: nothing notified";
        EXPECT_EQ(n[0]->head.GetCount(),
                  row.aMembers.size() + (unlinkedQuietly ? 1 : 0)); // the count is left as it was
        EXPECT_EQ(n[1]->head.GetCount(), row.bMembers.size());
    }
}

TEST_F(GtmRUH, DestroyingAHeadOrAMemberDetaches)
{
    World w;
    auto a = w.Make(1);
    auto b = w.Make(2);
    auto c = w.Make(3);
    {
        auto head = w.Make(9);
        head->head.InsertAtEnd(&b->member);
        head->head.InsertAtEnd(&c->member);
        w.Changed({});
    } // the head's owner goes: every former member is detached, with a null pair
    EXPECT_FALSE(b->member.IsAttached());
    EXPECT_FALSE(c->member.IsAttached());
    EXPECT_EQ(b->member.GetPairOwner().Get(), nullptr);
    EXPECT_EQ(w.Changed({b.Get(), c.Get()}), (std::vector<size_t>{1, 1}));
    a->head.InsertAtEnd(&b->member);
    {
        auto d = w.Make(4);
        a->head.InsertAtEnd(&d->member);
        EXPECT_EQ(a->head.GetCount(), 2u);
    } // a member's owner goes: it leaves the head
    EXPECT_EQ(Members(a->head), (std::vector<uint32_t>{2}));
    EXPECT_EQ(a->head.GetCount(), 1u);
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { a->head.InsertAtEnd(nullptr); }), "pzPairRUH != NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { a->head.Insert(&c->member, &c->member); }),
              "pzPos == NULL || pzPos->m_pzPairRUH == this");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { a->head.GetCurrentObject(GtmRUH1ToN::Cursor{}); }),
              "m_pCurrentRUH != NULL");
}

TEST_F(GtmRUH, HoldingRulesAndPolicies)
{
    World w;
    auto owner = w.Make(1);
    auto other = w.Make(2);
    GtmRUH1ToN owning(owner.Get(), GtmRUHHold::Members, &ruhtest::kRecordingPolicy);
    GtmRUH1ToN owning2(other.Get(), GtmRUHHold::Members);
    GtmRUH1ToN referring(owner.Get(), GtmRUHHold::Owner);
    HookedNode* m = nullptr;
    {
        GtmSmartPtr<HookedNode> keep = w.Make(3); // let go below: the owning head will hold it
        m = keep.Get();
        owning.InsertAtEnd(&m->member);
        EXPECT_EQ(m->GetObjectHeader()->GetCount(), 4u);
    }
    EXPECT_EQ(ruhtest::g_policyCalls, (std::vector<std::string>{"pre-change", "post-attach"}));
    EXPECT_EQ(m->GetObjectHeader()->GetCount(), 2u); // only the owning head holds it
    owning2.InsertAtEnd(&m->member); // between owning heads the one reference moves along
    EXPECT_EQ(m->GetObjectHeader()->GetCount(), 2u);
    EXPECT_EQ(ruhtest::g_policyCalls.back(), "post-detach");
    referring.InsertAtEnd(&m->member); // out of the owning head: its reference is given back after the link
    // m is gone now: the last reference was the owning head's (event 1, deleted by a relation).
    EXPECT_EQ(w.session.observer.Count(GTM_OBJECT_EVENT_DELETED), 1u);
    EXPECT_EQ(referring.GetCount(), 0u);
    EXPECT_EQ(owner->GetObjectHeader()->GetCount(), 2u); // the referring hold went with the member

    auto r = w.Make(4);
    referring.InsertAtEnd(&r->member);
    EXPECT_EQ(owner->GetObjectHeader()->GetCount(), 4u);
    r->member.DetachAndNotify();
    EXPECT_EQ(owner->GetObjectHeader()->GetCount(), 2u);

    // Reset drops one reference of the member's owner (an owning relation's).
    GtmSmartPtr<HookedNode> keepPlain = w.Make(5);
    HookedNode* plain = keepPlain.Get();
    GtxRUHHoldObject(plain); // the reference an owning relation would hold
    keepPlain.Reset();
    owner->head.InsertAtEnd(&plain->member);
    plain->member.Reset();
    EXPECT_EQ(w.session.observer.Count(GTM_OBJECT_EVENT_DELETED), 2u);
    EXPECT_EQ(owner->head.GetCount(), 0u);
}

// ---- 1-to-1 ----

TEST_F(GtmRUH, PairingWithItsNotifications)
{
    struct Row {
        const char* name;
        std::function<void(World&, std::vector<GtmSmartPtr<HookedNode>>&)> act; // a, b, c
        std::vector<size_t> changed;
        std::vector<int> pairs; // index of the partner of a, b, c (-1 unpaired)
    };
    const Row rows[] = {
        {"A-B", [](World&, auto& n) { n[0]->partner.Attach(&n[1]->partner); }, {1, 1, 0}, {1, 0, -1}},
        {"A-B then A-C: B unpaired and notified",
         [](World& w, auto& n) {
             n[0]->partner.Attach(&n[1]->partner);
             w.Changed({});
             n[0]->partner.Attach(&n[2]->partner);
         },
         {1, 1, 1},
         {2, -1, 0}},
        {"the same partner again",
         [](World& w, auto& n) {
             n[0]->partner.Attach(&n[1]->partner);
             w.Changed({});
             n[0]->partner.Attach(&n[1]->partner);
         },
         {0, 0, 0},
         {1, 0, -1}},
        {"null unpairs both",
         [](World& w, auto& n) {
             n[0]->partner.Attach(&n[1]->partner);
             w.Changed({});
             n[0]->partner.Attach(nullptr);
         },
         {1, 1, 0},
         {-1, -1, -1}},
        {"without notification",
         [](World&, auto& n) { n[0]->partner.AttachWithoutNotify(&n[1]->partner); },
         {0, 0, 0},
         {1, 0, -1}},
        {"C takes B from A",
         [](World& w, auto& n) {
             n[0]->partner.Attach(&n[1]->partner);
             w.Changed({});
             n[2]->partner.Attach(&n[1]->partner);
         },
         {1, 1, 1},
         {-1, 2, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        std::vector<GtmSmartPtr<HookedNode>> n = {w.Make(1), w.Make(2), w.Make(3)};
        w.Changed({});
        row.act(w, n);
        EXPECT_EQ(w.Changed({n[0].Get(), n[1].Get(), n[2].Get()}), row.changed);
        for (size_t i = 0; i < 3; ++i) {
            const GtmRUH1To1* pair = n[i]->partner.GetPair();
            EXPECT_EQ(pair, row.pairs[i] < 0 ? nullptr : &n[static_cast<size_t>(row.pairs[i])]->partner);
        }
    }
    // A destroyed end leaves its partner unpaired and notified; a holding end holds its partner.
    World w;
    auto a = w.Make(1);
    GtmRUH1To1 holding(a.Get(), GtmRUHHold::Partner);
    {
        auto b = w.Make(2);
        holding.Attach(&b->partner);
        EXPECT_EQ(b->GetObjectHeader()->GetCount(), 4u);
        a->partner.Attach(&b->partner); // takes b from the holding end, which gives its reference back
        EXPECT_EQ(b->GetObjectHeader()->GetCount(), 2u);
        w.Changed({});
    }
    EXPECT_FALSE(a->partner.IsPaired());
    EXPECT_EQ(w.Changed({a.Get()}), std::vector<size_t>{1});
}

// ---- Stored forms ----

// The header of this program's archives: classes [HookedNode, then every class of the system].
ByteWriter Header()
{
    ByteWriter h;
    h.u32(1200).u8(0).str("WINNT").u32(10).u32(0).u32(19045).u8(0);
    std::vector<std::string> names = {"HookedNode"};
    names.insert(names.end(), kerneltest::kRegisteredNewestFirst.begin(), kerneltest::kRegisteredNewestFirst.end());
    ByteWriter c;
    c.u32(static_cast<uint32_t>(names.size()));
    for (const std::string& name : names) c.u16(60).u16(static_cast<uint16_t>(name.size())).text(name);
    c.u32(1).str("GTL").u32(2);
    return ByteWriter().u8(1).chunk(h).chunk(c);
}

Bytes Store(const GtmSmartPtr<HookedNode>& top)
{
    const kerneltest::WinntSystemScope system;
    kerneltest::SequentialMapper mapper;
    MemoryFile file;
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, &mapper, top->GetObjectFamily(), GTM_ARCHIVE_PLAIN_PHASES,
                  {{"GTL", 2}}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar.WriteXmObject(GtmSmartPtr<GtmObject>(top.Get()));
    ar.Close();
    return file.Content();
}

GtmSmartPtr<HookedNode> Load(const Bytes& bytes, World& w)
{
    kerneltest::SequentialMapper mapper;
    MemoryFile file(bytes);
    GtmArchive ar(&file, GTM_ARCHIVE_LOAD_NO_CLOSE, &mapper, w.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    GtmSmartPtr<GtmObject> top;
    ar.ReadXmObject(top, GtmObject::GetRuntimeClassStatic(), nullptr);
    return GtmSmartPtr<HookedNode>(GtxDynamicCast<HookedNode>(top.Get()));
}

// A stored stream with bytes replaced at an offset, and how loading it must fail.
struct PatchRow {
    const char* name;
    size_t offset; // from the patched part's start
    Bytes value;
    int32_t cause; // GtmArchiveException cause, or -1: GtuRuntimeError with the message
    const char* message;
};

// After a load that failed part way: nodes whose two 1-to-1 ends both hold (HoldAlongRelations)
// hold each other once paired; unpairing lets them go. Nodes that hold nothing are not touched.
void LetGoOfLoadedPairs(World& w)
{
    std::vector<GtmSmartPtr<HookedNode>> loaded;
    for (HookedNode* node : HookedNode::Live()) {
        if (node->GetObjectFamily() == w.get()) loaded.emplace_back(node);
    }
    for (const auto& node : loaded) node->partner.Attach(nullptr);
}

void ExpectPatchedStreamsRefused(const Bytes& golden, size_t at, const std::vector<PatchRow>& rows)
{
    for (const PatchRow& row : rows) {
        SCOPED_TRACE(row.name);
        Bytes bytes = golden;
        std::copy(row.value.begin(), row.value.end(), bytes.begin() + static_cast<long>(at + row.offset));
        World r;
        int32_t cause = -2;
        std::string message;
        try {
            message = kerneltest::RuntimeErrorMessage([&] { Load(bytes, r); });
            if (!message.empty()) cause = -1;
        } catch (const GtmArchiveException& e) {
            cause = e.GetCause();
        }
        LetGoOfLoadedPairs(r);
        EXPECT_EQ(cause, row.cause);
        EXPECT_EQ(message, row.message);
    }
}

void ExpectEveryCutRefused(const Bytes& golden)
{
    for (size_t cut = 0; cut < golden.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        World r;
        EXPECT_THROW(Load(Bytes(golden.begin(), golden.begin() + static_cast<long>(cut)), r), GtmArchiveException);
        LetGoOfLoadedPairs(r);
    }
}

// Per node: the new-class record or class index 1, the value and three hook registrations.
ByteWriter& Record(ByteWriter& w, uint32_t value, bool first)
{
    ByteWriter content;
    if (first) {
        content.u32(0xFFFFFFFF).u16(60).u16(10).text("HookedNode");
    } else {
        content.u32(0x80000001);
    }
    return w.record(content.u32(value)).u8(3);
}

// The stream of nodes with the given values up to their relation phases: the header, the model
// contents, the records and the end of the records.
ByteWriter RecordsOf(const std::vector<uint32_t>& values)
{
    ByteWriter w = Header();
    w.u8(0).u32(kerneltest::SessionDouble::kContentsMarker);
    for (size_t i = 0; i < values.size(); ++i) Record(w, values[i], i == 0);
    w.i64(-4294967295LL);
    return w;
}

ByteWriter ThreeRecords()
{
    return RecordsOf({10, 11, 12});
}

TEST_F(GtmRUH, ModelFormsRoundTripAndLeaveOutMembersNeverRegistered)
{
    World w;
    auto t = w.Make(10);
    auto m1 = w.Make(11);
    auto m2 = w.Make(12);
    auto never = w.Make(13); // in the head, but never written: its hook is never registered
    t->refs = {m1, m2};
    t->head.InsertAtEnd(&m1->member);
    t->head.InsertAtEnd(&never->member);
    t->head.InsertAtEnd(&m2->member);
    t->partner.Attach(&m2->partner);
    never->partner.Attach(&m1->partner);

    // Indices: t 1, its hooks 2 3 4; m1 5, hooks 6 7 8; m2 9, hooks 10 11 12.
    ByteWriter expected = ThreeRecords();
    // t: 1-to-1 -> m2's (10); head: 2 registered members (8, 12); member: nothing.
    expected.chunk(ByteWriter().u8(1).u32(10).i64(2).u32(8).u32(12)).chunk({}).chunk(ByteWriter().u32(2).u32(5).u32(9));
    // m1: paired with a hook never registered: 0; empty head; member stores nothing.
    expected.chunk(ByteWriter().u8(0).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    expected.chunk(ByteWriter().u8(1).u32(2).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    const Bytes stored = Store(t);
    EXPECT_EQ(stored, expected.get());

    World r;
    auto loaded = Load(stored, r);
    ASSERT_FALSE(loaded.IsNull());
    EXPECT_EQ(Members(loaded->head), (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(loaded->head.GetCount(), 2u);
    EXPECT_EQ(loaded->partner.GetPairOwner().Get(), loaded->refs[1].Get());
    EXPECT_FALSE(loaded->refs[0]->partner.IsPaired());
    EXPECT_EQ(loaded->refs[0]->member.GetPair(), &loaded->head);
    t->refs.clear();
}

TEST_F(GtmRUH, ARawOnlyHookRegistersButIsStoredOnlyInRawArchives)
{
    World w;
    auto a = w.Make(1);
    auto b = w.Make(2);
    a->partner.Attach(&b->partner);
    MemoryFile file;
    kerneltest::SequentialMapper mapper;
    GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE, &mapper, w.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar.WriteXmObject(GtmSmartPtr<GtmObject>(a.Get())); // registers both objects' hooks
    ar.ClearDelayedList();
    a->partner.SerializeDelayedRawOnly(ar); // outside the collect pass of a model archive: nothing
    EXPECT_EQ(ar.GetDelayedCount(), 0u);
    MemoryFile rawFile;
    kerneltest::SequentialMapper rawMapper;
    GtmArchive raw(&rawFile, GTM_ARCHIVE_STORE_NO_CLOSE | GTM_ARCHIVE_RAW, &rawMapper, w.get(),
                   GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
    a->partner.SerializeDelayedRawOnly(raw);
    EXPECT_EQ(raw.GetDelayedCount(), 1u);
}

TEST_F(GtmRUH, HostileHookFormsAreRefused)
{
    World w;
    auto t = w.Make(10);
    auto m = w.Make(11);
    t->refs = {m};
    t->head.InsertAtEnd(&m->member);
    t->partner.Attach(&m->partner);
    const Bytes golden = Store(t);
    const size_t relations = Header().get().size() + 5 + 2 * 8 + 18 + 5 + 1 + 8 + 8 + 4; // t's relation chunk content
    const std::vector<PatchRow> rows = {
        {"1-to-1 tag 2", 0, {2}, -1, "invalid tag"},
        {"1-to-1 tag naming a head", 1, {7, 0, 0, 0}, GTM_ARCHIVE_BAD_INDEX, ""},
        {"head count past the data", 5, {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}, GTM_ARCHIVE_END_OF_FILE, ""},
        {"negative head count", 5, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, GTM_ARCHIVE_GENERIC, ""},
        {"member tag naming a 1-to-1 hook", 13, {6, 0, 0, 0}, GTM_ARCHIVE_BAD_INDEX, ""},
    };
    ExpectPatchedStreamsRefused(golden, relations, rows);
    ExpectEveryCutRefused(golden);
    t->refs.clear();
}

TEST_F(GtmRUH, RawFormsRoundTripWithOffsetsFromTheLayout)
{
    World w;
    auto a = w.Make(1);
    auto b = w.Make(2);
    a->partner.Attach(&b->partner);
    a->head.InsertAtEnd(&b->member);
    const int64_t partnerOffset = reinterpret_cast<char*>(&b->partner) - reinterpret_cast<char*>(b.Get());
    const int64_t memberOffset = reinterpret_cast<char*>(&b->member) - reinterpret_cast<char*>(b.Get());
    const int64_t headOffset = reinterpret_cast<char*>(&a->head) - reinterpret_cast<char*>(a.Get());

    MemoryFile file;
    {
        kerneltest::SequentialMapper mapper;
        GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE | GTM_ARCHIVE_RAW, &mapper, w.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        ar.RegisterObject(a.Get()); // 1
        ar.RegisterObject(b.Get()); // 2
        GtmRUH1To1::Serialize(&a->partner, ar);
        GtmRUH1ToN::Serialize(&a->head, ar);
        GtmRUHNTo1::Serialize(&b->member, ar);
        ar.Close();
    }
    const Bytes expected = ByteWriter()
                               .u8(1)
                               .u32(2)
                               .i64(partnerOffset)
                               .i64(1)
                               .u32(2)
                               .i64(memberOffset)
                               .u8(1)
                               .u32(1)
                               .i64(headOffset)
                               .get();
    EXPECT_EQ(file.Content(), expected);

    World r;
    auto c = r.Make(1);
    auto d = r.Make(2);
    auto e = r.Make(3);
    MemoryFile in(expected);
    kerneltest::SequentialMapper mapper;
    GtmArchive ar(&in, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &mapper, r.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar.RegisterObject(c.Get());
    ar.RegisterObject(d.Get());
    GtmRUH1To1::Serialize(&c->partner, ar);
    GtmRUH1ToN::Serialize(&c->head, ar);
    GtmRUHNTo1::Serialize(&e->member, ar); // names c's head: e joins it
    EXPECT_EQ(c->partner.GetPair(), &d->partner);
    EXPECT_EQ(Members(c->head), (std::vector<uint32_t>{2, 3}));

    // A member's tag other than 0 or 1, and a head count past the data, are refused.
    {
        MemoryFile badTag(ByteWriter().u8(2).u32(1).i64(headOffset).get());
        kerneltest::SequentialMapper m2;
        GtmArchive rd(&badTag, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &m2, r.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        GtmRUHNTo1 probe(e.Get());
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtmRUHNTo1::Serialize(&probe, rd); }), "invalid tag");
        MemoryFile badCount(ByteWriter().i64(3).u32(2).i64(memberOffset).get());
        kerneltest::SequentialMapper m3;
        GtmArchive rc(&badCount, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &m3, r.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        GtmRUH1ToN head(e.Get());
        EXPECT_THROW(GtmRUH1ToN::Serialize(&head, rc), GtmArchiveException);
        EXPECT_EQ(head.GetCount(), 0u);
    }
    // An offset that leaves no whole hook inside the owner, or names no hook, is refused.
    for (int64_t offset : {int64_t{-8}, int64_t{0}, int64_t{3}, int64_t{100000}, memberOffset + 8}) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        MemoryFile bad(ByteWriter().u8(1).u32(2).i64(offset).get());
        kerneltest::SequentialMapper m2;
        GtmArchive rd(&bad, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &m2, r.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                      GTM_ARCHIVE_DEFAULT_BUFFER, false);
        rd.RegisterObject(c.Get());
        rd.RegisterObject(d.Get());
        GtmRUH1To1 probe(e.Get());
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { GtmRUH1To1::Serialize(&probe, rd); }), "invalid hook offset");
    }
}

// Mended: a member that was linked before its head's record was read (its own record, read first
// through another relation, links it at the end) kept that place, so a raw copy's lists came back
// in reading order. The head's record puts every member it names in the stored order, after the
// members it does not name; counts are unchanged.
TEST_F(GtmRUH, ARawHeadRecordPutsMembersLinkedBeforeItInTheStoredOrder)
{
    World r;
    auto c = r.Make(1);
    auto d = r.Make(2);
    auto e = r.Make(3);
    auto f = r.Make(4);
    for (const auto& node : {d, e, f}) c->head.InsertAtEnd(&node->member);
    const int64_t memberOffset = reinterpret_cast<char*>(&d->member) - reinterpret_cast<char*>(d.Get());
    MemoryFile in(ByteWriter().i64(2).u32(3).i64(memberOffset).u32(2).i64(memberOffset).get());
    kerneltest::SequentialMapper mapper;
    GtmArchive ar(&in, GTM_ARCHIVE_LOAD_NO_CLOSE | GTM_ARCHIVE_RAW, &mapper, r.get(), GTM_ARCHIVE_PLAIN_PHASES, {},
                  GTM_ARCHIVE_DEFAULT_BUFFER, false);
    ar.RegisterObject(c.Get()); // 1
    ar.RegisterObject(d.Get()); // 2
    ar.RegisterObject(f.Get()); // 3
    GtmRUH1ToN::Serialize(&c->head, ar);
    EXPECT_EQ(Members(c->head), (std::vector<uint32_t>{3, 4, 2}));
    EXPECT_EQ(c->head.GetCount(), 3u);
    EXPECT_EQ(ar.GetRemainingBytes(), 0u);
}

// ---- The 1-to-1 holding rules ----

TEST_F(GtmRUH, APairHoldsTheSideItsRuleNamesWhicheverEndPairsOrUnpairs)
{
    struct Row {
        const char* name;
        GtmRUHHold hold; // of a's hook; b's and c's hold nothing
        std::function<void(GtmRUH1To1&, GtmRUH1To1&, std::unique_ptr<GtmRUH1To1>&)> act; // a, b, c
        std::vector<uint32_t> counts; // header counts of A, B, C
    };
    const Row rows[] = {
        {"own: the holding end pairs", GtmRUHHold::Own, [](auto& a, auto& b, auto&) { a.Attach(&b); }, {4, 2, 2}},
        {"own: the other end pairs", GtmRUHHold::Own, [](auto& a, auto& b, auto&) { b.Attach(&a); }, {4, 2, 2}},
        {"own: paired without notification",
         GtmRUHHold::Own,
         [](auto& a, auto& b, auto&) { b.AttachWithoutNotify(&a); },
         {4, 2, 2}},
        {"own: the other end unpairs",
         GtmRUHHold::Own,
         [](auto& a, auto& b, auto&) {
             a.Attach(&b);
             b.Attach(nullptr);
         },
         {2, 2, 2}},
        {"own: a new partner keeps the one reference",
         GtmRUHHold::Own,
         [](auto& a, auto& b, auto& c) {
             a.Attach(&b);
             a.Attach(c.get());
         },
         {4, 2, 2}},
        {"own: a third end takes the partner",
         GtmRUHHold::Own,
         [](auto& a, auto& b, auto& c) {
             a.Attach(&b);
             c->Attach(&b);
         },
         {2, 2, 2}},
        {"own: the partner's hook goes",
         GtmRUHHold::Own,
         [](auto& a, auto&, auto& c) {
             a.Attach(c.get());
             c.reset();
         },
         {2, 2, 2}},
        {"partner: the other end pairs", GtmRUHHold::Partner, [](auto& a, auto& b, auto&) { b.Attach(&a); }, {2, 4, 2}},
        {"partner: the other end unpairs",
         GtmRUHHold::Partner,
         [](auto& a, auto& b, auto&) {
             a.Attach(&b);
             b.Attach(nullptr);
         },
         {2, 2, 2}},
        {"none", GtmRUHHold::None, [](auto& a, auto& b, auto&) { a.Attach(&b); }, {2, 2, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        std::vector<GtmSmartPtr<HookedNode>> n = {w.Make(1), w.Make(2), w.Make(3)};
        GtmRUH1To1 a(n[0].Get(), row.hold);
        GtmRUH1To1 b(n[1].Get());
        auto c = std::make_unique<GtmRUH1To1>(n[2].Get());
        row.act(a, b, c);
        for (size_t i = 0; i < 3; ++i) EXPECT_EQ(n[i]->GetObjectHeader()->GetCount(), row.counts[i]) << i;
        a.Attach(nullptr);
    }
    // The pair alone keeps the holding end's owner: unpairing from the other end deletes it (event 1).
    World w;
    auto keepB = w.Make(2);
    GtmSmartPtr<HookedNode> keepA = w.Make(1);
    HookedNode* a = keepA.Get();
    auto* hook = new GtmRUH1To1(a, GtmRUHHold::Own); // outlives a: deleted by hand below
    hook->Attach(&keepB->partner);
    keepA.Reset();
    EXPECT_EQ(HookedNode::Live().count(a), 1u);
    keepB->partner.Attach(nullptr);
    EXPECT_EQ(HookedNode::Live().count(a), 0u);
    EXPECT_EQ(w.session.observer.Count(GTM_OBJECT_EVENT_DELETED), 1u);
    delete hook;
}

// ---- Cyclic successor, delete-all, destructor forms ----

TEST_F(GtmRUH, TheCyclicSuccessorVisitsEveryMemberAndComesBack)
{
    World w;
    auto h = w.Make(0);
    std::vector<GtmSmartPtr<HookedNode>> m = {w.Make(1), w.Make(2), w.Make(3)};
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { m[0]->member.GetNextOwnerCyclic(); }), "m_pzPairRUH != NULL");
    h->head.InsertAtEnd(&m[0]->member);
    EXPECT_EQ(m[0]->member.GetNextOwnerCyclic().Get(), m[0].Get()); // a single member follows itself
    h->head.InsertAtEnd(&m[1]->member);
    h->head.InsertAtEnd(&m[2]->member);
    std::vector<uint32_t> visited;
    HookedNode* at = m[1].Get();
    for (int i = 0; i < 4; ++i) {
        at = static_cast<HookedNode*>(at->member.GetNextOwnerCyclic().Get());
        visited.push_back(at->value);
    }
    EXPECT_EQ(visited, (std::vector<uint32_t>{3, 1, 2, 3}));
}

// An element with a member hook. Deleting it logs its number, takes another hook out of its list
// when asked (the list shrinks under the delete-all walk), and leaves its list.
class ListedElement : public GtmElement {
public:
    ListedElement(uint32_t n, std::vector<uint32_t>& log, int& alive) : m_number(n), m_log(log), m_alive(alive)
    {
        ++m_alive;
    }
    ~ListedElement() override { --m_alive; }
    GtmSmartPtr<GtmElementOwnerScope> GetElementOwnerScope() const override { return {}; }
    void OnDeleteElement() override
    {
        m_log.push_back(m_number);
        if (takesOut) takesOut->DetachAndNotify();
        member.DetachAndNotify();
    }
    GtmRUHNTo1* takesOut = nullptr;
    GtmRUHNTo1 member{this};

private:
    uint32_t m_number;
    std::vector<uint32_t>& m_log;
    int& m_alive;
};

TEST_F(GtmRUH, DeleteAllElementsDeletesEveryMemberInListOrder)
{
    World w;
    auto owner = w.Make(1);
    auto other = w.Make(9); // a member that is no element: passed over
    std::vector<uint32_t> log;
    int alive = 0;
    GtmRUH1ToN list(owner.Get(), GtmRUHHold::Members);
    {
        std::vector<GtmSmartPtr<ListedElement>> e;
        for (uint32_t i = 1; i <= 3; ++i) {
            e.emplace_back(new ListedElement(i, log, alive));
            e.back()->SetObjectFamily(w.get());
            list.InsertAtEnd(&e.back()->member);
        }
        list.Insert(&e[1]->member, &other->member);
        e[0]->takesOut = &e[1]->member;
    }
    EXPECT_EQ(alive, 3); // only the owning list holds them
    list.DeleteAllElements();
    EXPECT_EQ(log, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(Members(list), std::vector<uint32_t>{9});
    EXPECT_EQ(list.GetCount(), 1u);
}

TEST_F(GtmRUH, DestructorFormsDetachEveryMemberAndTheCheckedFormNeverRaises)
{
    struct Row {
        const char* name;
        bool unchecked;
        GtmRUHHold hold;
        bool lyingCount; // the first member left the ring quietly: the count says 2, the ring holds 1
        bool refuse; // the policy refuses a notifying detach
        const char* message;
        uint64_t count;
        std::vector<bool> alive; // members 1 and 2 (held only by an owning list)
        std::vector<bool> attached; // of the members alive
        std::vector<size_t> changed; // head's owner, member 1, member 2
    };
    const Row rows[] = {
        {"unchecked: every member leaves",
         true,
         GtmRUHHold::Members,
         false,
         false,
         "",
         0,
         {false, false},
         {},
         {2, 1, 1}},
        {"checked: every member leaves",
         false,
         GtmRUHHold::Members,
         false,
         false,
         "",
         0,
         {false, false},
         {},
         {2, 1, 1}},
        {"unchecked: a count that lies raises",
         true,
         GtmRUHHold::None,
         true,
         false,
         "pPairRUH != NULL",
         1,
         {true, true},
         {false, false},
         {1, 0, 1}},
        {"checked: a count that lies leaves the head empty",
         false,
         GtmRUHHold::None,
         true,
         false,
         "",
         0,
         {true, true},
         {false, false},
         {1, 0, 1}},
        {"unchecked: a refusing policy stops the walk",
         true,
         GtmRUHHold::Members,
         false,
         true,
         "policy refused",
         2,
         {true, true},
         {true, true},
         {1, 1, 0}},
        {"checked: after a refusal the members leave quietly",
         false,
         GtmRUHHold::Members,
         false,
         true,
         "",
         0,
         {false, false},
         {},
         {1, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        World w;
        auto owner = w.Make(0);
        std::vector<GtmSmartPtr<HookedNode>> keep = {w.Make(1), w.Make(2)};
        const std::vector<HookedNode*> m = {keep[0].Get(), keep[1].Get()};
        {
            GtmRUH1ToN head(owner.Get(), row.hold, &ruhtest::kRefusingPolicy);
            head.InsertAtEnd(&m[0]->member);
            head.InsertAtEnd(&m[1]->member);
            if (row.hold == GtmRUHHold::Members) keep.clear();
            if (row.lyingCount) m[0]->member.UnlinkFromRing();
            w.Changed({});
            ruhtest::g_refuseDetach = row.refuse;
            const std::string message = kerneltest::RuntimeErrorMessage([&] {
                if (row.unchecked) {
                    head.DetachAllOnDestroyUnchecked();
                } else {
                    head.DetachAllOnDestroy();
                }
            });
            ruhtest::g_refuseDetach = false;
            EXPECT_EQ(message, row.message);
            EXPECT_EQ(head.GetCount(), row.count);
            EXPECT_EQ(w.Changed({owner.Get(), m[0], m[1]}), row.changed);
            size_t a = 0;
            for (size_t i = 0; i < 2; ++i) {
                const bool isAlive = HookedNode::Live().count(m[i]) == 1;
                EXPECT_EQ(isAlive, row.alive[i]) << i;
                if (isAlive) { EXPECT_EQ(m[i]->member.IsAttached(), row.attached[a++]) << i; }
            }
        } // the head's destructor lets go of what is left
        for (HookedNode* node : m) EXPECT_EQ(HookedNode::Live().count(node), keep.empty() ? 0u : 1u);
    }
}

// ---- Children saved with their head ----

TEST_F(GtmRUH, ChildrenAreStoredByReferenceAndOffsetInModelArchives)
{
    HookedNode::HeadsSaveChildren() = true;
    struct Restore {
        ~Restore() { HookedNode::HeadsSaveChildren() = false; }
    } restore;
    World w;
    auto t = w.Make(10);
    {
        auto c1 = w.Make(11);
        auto c2 = w.Make(12);
        t->head.InsertAtEnd(&c1->member);
        t->head.InsertAtEnd(&c2->member);
    } // the owning head keeps its children; none is in t's counted pointers
    const int64_t memberOffset = reinterpret_cast<char*>(&t->member) - reinterpret_cast<char*>(t.Get());

    // Indices: t 1, hooks 2 3 4; c1 5, hooks 6 7 8; c2 9, hooks 10 11 12.
    ByteWriter expected = ThreeRecords();
    // t: unpaired; 2 children, each its object reference and the offset of its member hook.
    expected.chunk(ByteWriter().u8(0).i64(2).u32(5).i64(memberOffset).u32(9).i64(memberOffset))
        .chunk({})
        .chunk(ByteWriter().u32(0));
    expected.chunk(ByteWriter().u8(0).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    expected.chunk(ByteWriter().u8(0).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    const Bytes stored = Store(t);
    ASSERT_EQ(stored, expected.get());

    {
        World r;
        auto loaded = Load(stored, r);
        ASSERT_FALSE(loaded.IsNull());
        EXPECT_EQ(Members(loaded->head), (std::vector<uint32_t>{11, 12}));
        EXPECT_EQ(loaded->head.GetCount(), 2u);
        EXPECT_EQ(loaded->head.GetFirst()->GetPair(), &loaded->head);
    }

    const int64_t partnerOffset = reinterpret_cast<char*>(&t->partner) - reinterpret_cast<char*>(t.Get());
    const size_t relations = ThreeRecords().u32(0).get().size(); // t's relation chunk content
    const std::vector<PatchRow> rows = {
        {"count past the data", 1, {0, 0, 0, 0, 0, 0, 0, 3}, GTM_ARCHIVE_END_OF_FILE, ""},
        {"negative count", 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, GTM_ARCHIVE_GENERIC, ""},
        {"offset of the child's 1-to-1 hook", 13, ByteWriter().i64(partnerOffset).get(), GTM_ARCHIVE_BAD_INDEX, ""},
        {"offset inside no hook", 13, ByteWriter().i64(memberOffset + 8).get(), -1, "invalid hook offset"},
    };
    ExpectPatchedStreamsRefused(stored, relations, rows);
    ExpectEveryCutRefused(stored);
}

// ---- Objects saved with the pair or the membership that reaches them ----

// Switches HookedNode's holding rules and its saving with partners for the nodes of one test.
struct SavedWithPartners {
    explicit SavedWithPartners(bool withPartners)
    {
        HookedNode::HoldAlongRelations() = true;
        HookedNode::SaveWithPartners() = withPartners;
    }
    ~SavedWithPartners()
    {
        HookedNode::HoldAlongRelations() = false;
        HookedNode::SaveWithPartners() = false;
    }
    SavedWithPartners(const SavedWithPartners&) = delete;
    SavedWithPartners& operator=(const SavedWithPartners&) = delete;
};

// t (10) is paired with p (11) and is a member of g's (12) head; p and g are reached only
// through those two relations (no counted pointer of t names them), as a topology element
// reaches its geometry and a representation its equality group.
struct ReachedOnlyThroughRelations {
    World w;
    GtmSmartPtr<HookedNode> t = w.Make(10);
    HookedNode* p = nullptr;
    HookedNode* g = nullptr;
    ReachedOnlyThroughRelations()
    {
        auto partner = w.Make(11);
        auto group = w.Make(12);
        t->partner.Attach(&partner->partner);
        group->head.InsertAtEnd(&t->member);
        p = partner.Get();
        g = group.Get();
    }
    ~ReachedOnlyThroughRelations()
    {
        t->partner.Attach(nullptr); // the two ends hold each other
        t->member.DetachAndNotify();
    }
};

TEST_F(GtmRUH, ObjectsReachedOnlyThroughAPairOrAMembershipTravelWithIt)
{
    struct Row {
        const char* name;
        bool withPartners;
        bool back; // the partner and the group come back
    };
    for (const Row& row : {Row{"saved with the relations", true, true}, Row{"plain relations", false, false}}) {
        SCOPED_TRACE(row.name);
        const SavedWithPartners mode(row.withPartners);
        Bytes stored;
        {
            ReachedOnlyThroughRelations graph;
            stored = Store(graph.t);
        }
        World r;
        auto loaded = Load(stored, r);
        ASSERT_FALSE(loaded.IsNull());
        EXPECT_EQ(loaded->partner.IsPaired(), row.back);
        EXPECT_EQ(loaded->member.IsAttached(), row.back);
        if (!row.back) continue;
        auto* partner = static_cast<HookedNode*>(loaded->partner.GetPairOwner().Get());
        auto* group = static_cast<HookedNode*>(loaded->member.GetPairOwner().Get());
        EXPECT_EQ(partner->value, 11u);
        EXPECT_EQ(partner->partner.GetPair(), &loaded->partner);
        EXPECT_EQ(group->value, 12u);
        EXPECT_EQ(Members(group->head), (std::vector<uint32_t>{10}));
        // What holds them after loading is what held them before: t's pair, t's membership.
        EXPECT_EQ(partner->GetObjectHeader()->GetCount(), 2u);
        EXPECT_EQ(group->GetObjectHeader()->GetCount(), 2u);
        loaded->partner.Attach(nullptr);
        loaded->member.DetachAndNotify();
    }
}

TEST_F(GtmRUH, APairSavedWithItsPartnerHasTheByReferenceFormInModelArchives)
{
    const SavedWithPartners mode(true);
    ReachedOnlyThroughRelations graph;
    const int64_t partnerOffset = reinterpret_cast<char*>(&graph.p->partner) - reinterpret_cast<char*>(graph.p);
    const int64_t headOffset = reinterpret_cast<char*>(&graph.g->head) - reinterpret_cast<char*>(graph.g);

    // Indices: t 1, hooks 2 3 4; p 5, hooks 6 7 8 (written by t's pair in the collect pass);
    // g 9, hooks 10 11 12 (written by t's membership).
    ByteWriter expected = RecordsOf({10, 11, 12});
    // t: paired with p's hook (object and offset); empty head; the member stores nothing.
    expected.chunk(ByteWriter().u8(1).u32(5).i64(partnerOffset).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    // p: paired with t's hook; g: unpaired, its head holds t's member hook (tag 4).
    expected.chunk(ByteWriter().u8(1).u32(1).i64(partnerOffset).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    expected.chunk(ByteWriter().u8(0).i64(1).u32(4)).chunk({}).chunk(ByteWriter().u32(0));
    const Bytes stored = Store(graph.t);
    ASSERT_EQ(stored, expected.get());

    const size_t relations = RecordsOf({10, 11, 12}).u32(0).get().size(); // t's relation chunk content
    const std::vector<PatchRow> rows = {
        {"tag 2", 0, {2}, -1, "invalid tag"},
        {"offset of the partner's head", 5, ByteWriter().i64(headOffset).get(), GTM_ARCHIVE_BAD_INDEX, ""},
        {"offset inside no hook", 5, ByteWriter().i64(partnerOffset + 8).get(), -1, "invalid hook offset"},
        {"negative offset", 5, ByteWriter().i64(-partnerOffset).get(), -1, "invalid hook offset"},
        {"a hook's index for the partner", 1, {0, 0, 0, 3}, GTM_ARCHIVE_BAD_INDEX, ""},
    };
    ExpectPatchedStreamsRefused(stored, relations, rows);
    // g's record: the membership that brought it is stored by g's head.
    ByteWriter beforeGroup = RecordsOf({10, 11, 12});
    beforeGroup.chunk(ByteWriter().u8(1).u32(5).i64(partnerOffset).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    beforeGroup.chunk(ByteWriter().u8(1).u32(1).i64(partnerOffset).i64(0)).chunk({}).chunk(ByteWriter().u32(0));
    const std::vector<PatchRow> groupRows = {
        {"member count past the data", 1, ByteWriter().i64(2).get(), GTM_ARCHIVE_END_OF_FILE, ""},
        {"negative member count", 1, ByteWriter().i64(-1).get(), GTM_ARCHIVE_GENERIC, ""},
        {"member tag naming a 1-to-1 hook", 9, {0, 0, 0, 2}, GTM_ARCHIVE_BAD_INDEX, ""},
    };
    ExpectPatchedStreamsRefused(stored, beforeGroup.u32(0).get().size(), groupRows);
    ExpectEveryCutRefused(stored);
}

} // namespace
