// Generic relation lists: hooks in signed code order, reuse of a relation, cleaning of hooks,
// holding references, notification order and the iterator's walk.
#include "qomall/qom/src/gtl_model/gtmgenericruhlist.h"

#include "qomall/qom/src/gtl_model/gtmarchive.h"
#include "qomall/qom/src/gtl_model/gtmelement.h"

#include "fixtures/archive_memory.h"
#include "fixtures/elementfixture.h"
#include "fixtures/elementmodelarchive.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace gtl;
using archivetest::Bytes;
using archivetest::ByteWriter;
using kerneltest::ElementFamily;
using kerneltest::NewElement;

namespace {

GtmGenericRUHListRelation* Relate(const GtmSmartPtr<GtmAttribute>& master, const GtmSmartPtr<GtmAttribute>& slave,
                                  uint32_t code, bool holdMaster = false, bool holdSlave = false)
{
    return master->GetGenericRUHList()->MakeRelation(slave, code, holdMaster, holdSlave, nullptr, nullptr, false,
                                                     false);
}

std::vector<uint32_t> HookCodes(const GtmGenericRUHList& list)
{
    std::vector<uint32_t> codes;
    for (auto it = GtmGenericRUHHookList::Iterator(list); !it.IsEnd(); it.Next())
        codes.push_back(static_cast<GtmGenericRUHListRelationHook*>(it.GetCurrentNode())->GetMeaningCode());
    return codes;
}

TEST(GtmGenericRUHList, HooksStayInSignedCodeOrder)
{
    ElementFamily family;
    const auto element = NewElement(family);
    GtmGenericRUHList* list = element->GetGenericRUHList();
    for (const uint32_t code : {9u, 3u, 0x80000000u, 5u, 3u}) list->PrepareRelationHook(code);
    EXPECT_EQ(HookCodes(*list), (std::vector<uint32_t>{0x80000000u, 3, 5, 9}));
    EXPECT_EQ(list->FindRelationHook(4), nullptr);
    EXPECT_EQ(list->FindPosToInsert(4)->GetMeaningCode(), 5u);
    EXPECT_EQ(list->FindPosToInsert(10), nullptr);
}

TEST(GtmGenericRUHList, SizesRemovalAndCleaning)
{
    ElementFamily family;
    const auto master = NewElement(family);
    const auto slave = NewElement(family);
    EXPECT_FALSE(master->GetGenericRUHList()->RemoveRelation(slave, 4)); // the slave has no list
    GtmGenericRUHListRelation* relation = Relate(master, slave, 4);
    EXPECT_EQ(Relate(master, slave, 4, true, true), relation); // reused; its hold flags stay
    EXPECT_FALSE(relation->IsHoldMaster());
    EXPECT_EQ(master->GetGruhListSize(4, true, false), 1u);
    EXPECT_EQ(master->GetGruhListSize(4, false, false), 0u);
    EXPECT_EQ(master->GetGruhListSize(6, true, true), 0u);
    EXPECT_EQ(slave->GetGruhListSize(4, false, true), 1u);
    EXPECT_FALSE(master->RemoveGruhRelation(slave, 6));
    EXPECT_FALSE(slave->RemoveGruhRelation(master, 4)); // the other direction
    EXPECT_TRUE(master->RemoveGruhRelation(slave, 4));
    EXPECT_EQ(master->GetGenericRUHList()->FindRelationHook(4), nullptr);
    EXPECT_EQ(slave->GetGenericRUHList()->FindRelationHook(4), nullptr);

    // Deleting the master's list leaves the slave an empty hook of the code.
    Relate(master, slave, 4);
    master->DeleteGenericRUHList();
    ASSERT_NE(slave->GetGenericRUHList()->FindRelationHook(4), nullptr);
    EXPECT_EQ(slave->GetGruhListSize(4, true, true), 0u);
}

TEST(GtmGenericRUHList, AHeldSlaveGoesWithItsLastRelation)
{
    ElementFamily family;
    auto& observer = family.session.observer;
    const auto master = NewElement(family);
    {
        const auto slave = NewElement(family);
        Relate(master, slave, 2, false, true);
        EXPECT_EQ(slave->GetObjectHeader()->GetCount(), 4u);
    }
    const size_t deleted = observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    master->DeleteGenericRUHList();
    EXPECT_EQ(observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), deleted + 1);
}

TEST(GtmGenericRUHList, AMadeRelationNotifiesMasterSlaveMaster)
{
    ElementFamily family;
    const auto master = NewElement(family);
    const auto slave = NewElement(family);
    master->GetGenericRUHList();
    slave->GetGenericRUHList();
    auto& events = family.session.observer.events;
    events.clear();
    Relate(master, slave, 1);
    std::vector<GtmObject*> changed;
    for (const auto& [code, object] : events) {
        if (code == GTM_OBJECT_EVENT_CHANGED) changed.push_back(object);
    }
    EXPECT_EQ(changed, (std::vector<GtmObject*>{master.Get(), slave.Get(), master.Get()}));
}

TEST(GtmGenericRUHList, IteratorsWalkOneHookOrAll)
{
    ElementFamily family;
    const auto element = NewElement(family);
    const auto other = NewElement(family);
    std::vector<GtmGenericRUHListRelation*> made;
    for (const uint32_t code : {3u, 5u, 9u}) made.push_back(Relate(element, other, code));
    GtmGenericRUHListRelation* incoming = Relate(other, element, 5);
    GtmGenericRUHList* list = element->GetGenericRUHList();

    // Code 5, both sides: the master relation, then the slave one, then the end.
    GtmGenericRUHListIterator it(list, made[1], true, true, true, 5);
    ASSERT_EQ((++it).GetCurrent(), incoming);
    EXPECT_FALSE(it.IsCurrentMaster());
    EXPECT_EQ((++it).GetCurrent(), nullptr);

    // Code 0 from hook 3, masters only: hooks 5 and 9 follow.
    GtmGenericRUHListIterator all(list, made[0], true, true, false, 0);
    std::vector<GtmGenericRUHListRelation*> walked{all.GetCurrent()};
    while ((++all).GetCurrent()) walked.push_back(all.GetCurrent());
    EXPECT_EQ(walked, made);

    // End iterators are equal whatever their sides; others need the same relation and side.
    EXPECT_TRUE(GtmGenericRUHListIterator::GetEndIterator(list, true, false, 5)
                == GtmGenericRUHListIterator::GetEndIterator(nullptr, false, true, 0));
    EXPECT_FALSE(GtmGenericRUHListIterator(list, made[1], true, true, true, 5)
                 == GtmGenericRUHListIterator(list, made[1], false, true, true, 5));
    EXPECT_TRUE(GtmGenericRUHListIterator(list, made[1], true, true, false, 5)
                == GtmGenericRUHListIterator(list, made[1], true, true, true, 0));
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { ++it; }), "m_pzCurrent != NULL");
}

GtmSmartPtr<GtmAttribute> Named(ElementFamily& family, const char* name)
{
    const auto element = NewElement(family);
    element->SetTextProperty("name", name);
    return element;
}

std::string NameOf(const GtmSmartPtr<GtmElement>& element)
{
    std::string name = "?";
    if (!element.IsNull()) element->GetTextProperty("name", &name);
    return name;
}

// One list as text: per relation the partner's name, then "^" when the relation holds the master
// and "v" when it holds the slave.
std::string Describe(const GtmGenericRUHListRelationHook* hook, bool master)
{
    std::string text;
    if (!hook) return "-";
    for (GtmGenericRUHListRelation* r = master ? hook->GetFirstMasterRelation() : hook->GetFirstSlaveRelation(); r;) {
        text += NameOf(master ? r->GetSlaveElement() : r->GetMasterElement());
        if (r->IsHoldMaster()) text += "^";
        if (r->IsHoldSlave()) text += "v";
        text += " ";
        if (r == (master ? hook->GetLastMasterRelation() : hook->GetLastSlaveRelation())) break;
        r = master ? static_cast<GtmGenericRUHListRelation*>(static_cast<GtmGenericRUHMasterNode*>(r)->GetNextNode())
                   : static_cast<GtmGenericRUHListRelation*>(static_cast<GtmGenericRUHSlaveNode*>(r)->GetNextNode());
    }
    return text;
}

std::string Describe(GtmElement& element, uint32_t code)
{
    GtmGenericRUHList* list = element.FindGenericRUHList();
    const GtmGenericRUHListRelationHook* hook = list ? list->FindRelationHook(code) : nullptr;
    return "m " + Describe(hook, true) + "| s " + Describe(hook, false);
}

TEST(GtmGenericRUHList, MakingAnExistingRelationOnlyMovesIt)
{
    ElementFamily family;
    const auto m = Named(family, "m");
    const auto x = Named(family, "x");
    const auto y = Named(family, "y");
    std::vector<GtmSmartPtr<GtmAttribute>> s{Named(family, "s1"), Named(family, "s2"), Named(family, "s3")};
    Relate(x, s[0], 1);
    GtmGenericRUHListRelation* ms1 = Relate(m, s[0], 1);
    GtmGenericRUHListRelation* ms2 = Relate(m, s[1], 1);
    GtmGenericRUHListRelation* ms3 = Relate(m, s[2], 1);
    Relate(y, s[0], 1);
    GtmGenericRUHListRelation* xs1 = x->GetGenericRUHList()->GetFirstMasterRelation(1);
    ASSERT_EQ(Describe(*m, 1), "m s1 s2 s3 | s ");
    ASSERT_EQ(Describe(*s[0], 1), "m | s x m y ");

    struct Row {
        const char* name;
        GtmGenericRUHListRelation* masterPos;
        GtmGenericRUHListRelation* slavePos;
        bool moveInMaster;
        bool moveInSlave;
        const char* master; // m's lists afterwards
        const char* slave; // s1's lists afterwards
    };
    const Row rows[] = {
        {"no move flags: positions are ignored", ms3, xs1, false, false, "m s1 s2 s3 | s ", "m | s x m y "},
        {"to the end of the master list", nullptr, nullptr, true, false, "m s2 s3 s1 | s ", "m | s x m y "},
        {"before a master position", ms3, nullptr, true, false, "m s2 s1 s3 | s ", "m | s x m y "},
        {"before itself: stays", ms1, nullptr, true, false, "m s1 s2 s3 | s ", "m | s x m y "},
        {"before a slave position", nullptr, xs1, false, true, "m s1 s2 s3 | s ", "m | s m x y "},
        {"to the end of the slave list", nullptr, nullptr, false, true, "m s1 s2 s3 | s ", "m | s x y m "},
        {"both lists", nullptr, xs1, true, true, "m s2 s3 s1 | s ", "m | s m x y "},
    };
    // Back to the start: s1 first in m's master list, m between x and y in s1's slave list.
    const auto reset = [&] {
        m->GetGenericRUHList()->MakeRelation(s[0], 1, false, false, ms2, nullptr, true, false);
        s[0]->GetGenericRUHList()->FindRelationHook(1)->SlaveList().Move(ms1, xs1);
        s[0]->GetGenericRUHList()->FindRelationHook(1)->SlaveList().Move(xs1, ms1);
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        reset();
        ASSERT_EQ(Describe(*m, 1), "m s1 s2 s3 | s ");
        ASSERT_EQ(Describe(*s[0], 1), "m | s x m y ");
        auto& events = family.session.observer.events;
        events.clear();
        EXPECT_EQ(m->GetGenericRUHList()->MakeRelation(s[0], 1, true, true, row.masterPos, row.slavePos,
                                                       row.moveInMaster, row.moveInSlave),
                  ms1);
        EXPECT_TRUE(events.empty()) << "moving notifies nobody";
        EXPECT_EQ(Describe(*m, 1), row.master);
        EXPECT_EQ(Describe(*s[0], 1), row.slave);
        EXPECT_FALSE(ms1->IsHoldMaster() || ms1->IsHoldSlave());
    }
    // A new relation is linked before the positions it is given.
    reset();
    const auto t = Named(family, "t");
    m->GetGenericRUHList()->MakeRelation(t, 1, false, false, ms2, nullptr, false, false);
    x->GetGenericRUHList()->MakeRelation(t, 1, false, false, nullptr, t->GetGenericRUHList()->GetFirstSlaveRelation(1),
                                         false, false);
    EXPECT_EQ(Describe(*m, 1), "m s1 t s2 s3 | s ");
    EXPECT_EQ(Describe(*t, 1), "m | s x m ");
}

TEST(GtmGenericRUHList, FindRelationInMasterWhicheverListIsShorter)
{
    struct Row {
        const char* name;
        int otherSlavesOfMaster; // further relations in the master's master list
        int otherMastersOfSlave; // further relations in the slave's slave list
    };
    const Row rows[] = {
        {"equal lengths", 2, 2},
        {"master list longer", 3, 0},
        {"slave list longer", 0, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const auto master = NewElement(family);
        const auto slave = NewElement(family);
        const auto loner = NewElement(family);
        std::vector<GtmSmartPtr<GtmAttribute>> others;
        for (int i = 0; i < row.otherSlavesOfMaster; ++i) Relate(master, others.emplace_back(NewElement(family)), 8);
        GtmGenericRUHListRelation* relation = Relate(master, slave, 8);
        for (int i = 0; i < row.otherMastersOfSlave; ++i) Relate(others.emplace_back(NewElement(family)), slave, 8);
        Relate(loner, master, 8); // the master is also a slave of the code
        GtmGenericRUHListRelationHook* masterHook = master->GetGenericRUHList()->FindRelationHook(8);
        GtmGenericRUHListRelationHook* slaveHook = slave->GetGenericRUHList()->FindRelationHook(8);
        EXPECT_EQ(masterHook->FindRelationInMaster(slaveHook), relation);
        EXPECT_EQ(slaveHook->FindRelationInMaster(masterHook), nullptr); // the other direction
        EXPECT_EQ(masterHook->FindRelationInMaster(loner->GetGenericRUHList()->PrepareRelationHook(8)), nullptr);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { masterHook->FindRelationInMaster(nullptr); }),
                  "pSlaveHook != NULL");
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(
                      [&] { masterHook->FindRelationInMaster(slave->GetGenericRUHList()->PrepareRelationHook(9)); }),
                  "GetMeaningCode() == pSlaveHook->GetMeaningCode()");
        master->DeleteGenericRUHList();
    }
}

TEST(GtmGenericRUHList, HoldFlagsCountTwoOnTheHeaderWhileLinked)
{
    struct Row {
        bool holdMaster;
        bool holdSlave;
    };
    for (const Row row : {Row{false, false}, Row{true, false}, Row{false, true}, Row{true, true}}) {
        SCOPED_TRACE(testing::Message() << row.holdMaster << row.holdSlave);
        ElementFamily family;
        const auto master = NewElement(family);
        const auto slave = NewElement(family);
        master->GetGenericRUHList();
        slave->GetGenericRUHList();
        const uint64_t masterCount = master->GetObjectHeader()->GetCount();
        const uint64_t slaveCount = slave->GetObjectHeader()->GetCount();
        Relate(master, slave, 1, row.holdMaster, row.holdSlave);
        EXPECT_EQ(master->GetObjectHeader()->GetCount(), masterCount + (row.holdMaster ? 2 : 0));
        EXPECT_EQ(slave->GetObjectHeader()->GetCount(), slaveCount + (row.holdSlave ? 2 : 0));
        EXPECT_TRUE(master->RemoveGruhRelation(slave, 1));
        EXPECT_EQ(master->GetObjectHeader()->GetCount(), masterCount);
        EXPECT_EQ(slave->GetObjectHeader()->GetCount(), slaveCount);
    }
}

// A master that only its relation holds is deleted by RemoveRelation, after the hooks are cleaned.
TEST(GtmGenericRUHList, RemovingTheRelationThatHoldsTheMasterLast)
{
    ElementFamily family;
    const auto slave = NewElement(family);
    GtmAttribute* master = nullptr;
    {
        const auto held = NewElement(family);
        Relate(held, slave, 1, true, false);
        master = held.Get();
    }
    const size_t deleted = family.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR);
    EXPECT_TRUE(master->RemoveGruhRelation(slave, 1));
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), deleted + 1);
    EXPECT_EQ(slave->GetGenericRUHList()->FindRelationHook(1), nullptr);
}

TEST(GtmGenericRUHList, OnlyRemoveRelationCleansThePartnersHook)
{
    struct Row {
        const char* name;
        void (*remove)(GtmAttribute& master, GtmAttribute& slave);
        bool masterKeepsHook;
        bool slaveKeepsHook;
    };
    const Row rows[] = {
        {"RemoveRelation cleans both",
         [](GtmAttribute& m, GtmAttribute& s) { m.RemoveGruhRelation(GtmSmartPtr<GtmElement>(&s), 6); }, false, false},
        {"deleting the master's list", [](GtmAttribute& m, GtmAttribute&) { m.DeleteGenericRUHList(); }, false, true},
        {"deleting the slave's list", [](GtmAttribute&, GtmAttribute& s) { s.DeleteGenericRUHList(); }, true, false},
        {"emptying the master's hook",
         [](GtmAttribute& m, GtmAttribute&) { m.GetGenericRUHList()->FindRelationHook(6)->RemoveAllRelation(); }, true,
         true},
        {"emptying the slave's hook",
         [](GtmAttribute&, GtmAttribute& s) { s.GetGenericRUHList()->FindRelationHook(6)->RemoveAllSlaveRelation(); },
         true, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const auto master = NewElement(family);
        const auto slave = NewElement(family);
        Relate(master, slave, 6);
        row.remove(*master, *slave);
        EXPECT_EQ(master->GetGenericRUHList()->FindRelationHook(6) != nullptr, row.masterKeepsHook);
        EXPECT_EQ(slave->GetGenericRUHList()->FindRelationHook(6) != nullptr, row.slaveKeepsHook);
        EXPECT_EQ(master->GetGruhListSize(6, true, true) + slave->GetGruhListSize(6, true, true), 0u);
    }
}

// Raw archives over a mapper that knows the given elements first, in that order.
template <class F> Bytes RawStored(ElementFamily& family, const std::vector<GtmElement*>& known, F&& write)
{
    archivetest::MemoryFile file;
    kerneltest::SequentialMapper mapper;
    for (GtmElement* element : known) mapper.RegisterObject(element);
    {
        GtmArchive ar(&file, kerneltest::kModelStore | GTM_ARCHIVE_RAW, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        write(ar);
        ar.Close();
    }
    return file.Content();
}

template <class F>
void RawLoaded(const Bytes& bytes, ElementFamily& family, const std::vector<GtmElement*>& known, uint32_t mode,
               F&& read)
{
    archivetest::MemoryFile file(bytes);
    kerneltest::SequentialMapper mapper;
    for (GtmElement* element : known) mapper.RegisterObject(element);
    GtmArchive ar(&file, mode, &mapper, family.get(), GTM_ARCHIVE_PLAIN_PHASES, {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
    read(ar);
    EXPECT_EQ(ar.GetRemainingBytes(), 0u);
}

// An object reference as a raw archive writes it: the element known first is tag 1.
Bytes Reference(ElementFamily& family, GtmElement* element)
{
    return RawStored(family, {element}, [&](GtmArchive& ar) { ar.WriteObjectPtr(GtmSmartPtr<GtmElement>(element)); });
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(GtmGenericRUHList, EmptyHooksAndDeletedPartnersAreStillSaved)
{
    ElementFamily family;
    const auto master = NewElement(family);
    const auto slave = NewElement(family);
    Relate(master, slave, 6, true, true);
    slave->SetElementIdForQomInternalUse(4); // numbered outside a scope: counts as deleted
    ASSERT_TRUE(slave->IsDeletedObject());
    // The code is written as the mapper's first stream code, 1.
    const Bytes expected = Concat(
        {ByteWriter().u32(1).u32(1).u32(1).u8(0).get(), Reference(family, nullptr), ByteWriter().u32(0).get()});
    EXPECT_EQ(RawStored(family, {slave.Get()}, [&](GtmArchive& ar) { master->GetGenericRUHList()->Serialize(ar); }),
              expected);

    // Loaded, the null partner is skipped.
    const auto loaded = NewElement(family);
    RawLoaded(expected, family, {}, kerneltest::kModelLoad | GTM_ARCHIVE_RAW,
              [&](GtmArchive& ar) { loaded->GetGenericRUHList()->Serialize(ar); });
    EXPECT_EQ(loaded->GetGenericRUHList()->GetCount(), 0u);

    // The slave keeps an empty hook when the master's list goes; it is counted and saved.
    master->DeleteGenericRUHList();
    EXPECT_EQ(RawStored(family, {}, [&](GtmArchive& ar) { slave->GetGenericRUHList()->Serialize(ar); }),
              ByteWriter().u32(1).u32(1).u32(0).u32(0).get());
}

// Every element reachable from the element through relations, the element included.
std::map<std::string, GtmSmartPtr<GtmElement>> Reachable(GtmElement& top)
{
    std::map<std::string, GtmSmartPtr<GtmElement>> found{
        {NameOf(GtmSmartPtr<GtmElement>(&top)), GtmSmartPtr<GtmElement>(&top)}};
    std::vector<GtmElement*> todo{&top};
    while (!todo.empty()) {
        GtmElement* element = todo.back();
        todo.pop_back();
        GtmGenericRUHList* list = element->FindGenericRUHList();
        if (!list) continue;
        // From the first hook with a relation, a walk over every code visits the rest.
        for (auto hooks = GtmGenericRUHHookList::Iterator(*list); !hooks.IsEnd(); hooks.Next()) {
            auto* hook = static_cast<GtmGenericRUHListRelationHook*>(hooks.GetCurrentNode());
            const bool master = hook->GetFirstMasterRelation() != nullptr;
            GtmGenericRUHListIterator it(list, master ? hook->GetFirstMasterRelation() : hook->GetFirstSlaveRelation(),
                                         master, true, true, 0);
            if (!it.GetCurrent()) continue;
            for (; it.GetCurrent(); ++it) {
                const GtmSmartPtr<GtmElement> other
                    = it.IsCurrentMaster() ? it.GetCurrent()->GetSlaveElement() : it.GetCurrent()->GetMasterElement();
                if (found.emplace(NameOf(other), other).second) todo.push_back(other.Get());
            }
            break;
        }
    }
    return found;
}

// Drops every relation among the elements reachable from the element, so that relations which
// hold each other's ends let them go.
void LetGo(GtmElement& top)
{
    const auto all = Reachable(top);
    for (const auto& [name, element] : all) element->DeleteGenericRUHList();
}

// Three elements related under two codes, lists in an order that differs from the order of
// making; the graph is written from one top element and read back.
struct Triangle {
    explicit Triangle(ElementFamily& family) : a(Named(family, "a")), b(Named(family, "b")), c(Named(family, "c"))
    {
        connected = a->PrepareGruhMeaningCode("connected to");
        partOf = a->PrepareGruhMeaningCode("part of");
        GtmGenericRUHListRelation* ab = Relate(a, b, connected, false, true);
        a->GetGenericRUHList()->MakeRelation(c, connected, false, false, ab, nullptr, false, false);
        Relate(c, a, connected, true, false);
        Relate(b, a, connected, false, true);
        c->GetGenericRUHList()->MakeRelation(b, connected, false, false, nullptr,
                                             b->GetGenericRUHList()->GetFirstSlaveRelation(connected), false, false);
        Relate(b, c, partOf);
    }
    ~Triangle() { LetGo(*a); }
    GtmSmartPtr<GtmAttribute> a, b, c;
    uint32_t connected = 0;
    uint32_t partOf = 0;
};

std::map<std::string, std::string> DescribeAll(GtmElement& top, const char* connectedKey, const char* partOfKey)
{
    const uint32_t connected = top.PrepareGruhMeaningCode(connectedKey);
    const uint32_t partOf = top.PrepareGruhMeaningCode(partOfKey);
    std::map<std::string, std::string> lists;
    for (const auto& [name, element] : Reachable(top))
        lists[name] = Describe(*element, connected) + " # " + Describe(*element, partOf);
    return lists;
}

TEST(GtmGenericRUHList, ListsRoundTripWhicheverEndIsLoadedFirst)
{
    // Each end's lists in the order it wrote them; the hold flags as made.
    const std::map<std::string, std::string> expected = {
        {"a", "m c bv | s c^ bv  # m -| s -"},
        {"b", "m av | s c av  # m c | s "},
        {"c", "m a^ b | s a  # m | s b "},
    };
    ElementFamily writer;
    const Triangle triangle(writer);
    ASSERT_EQ(DescribeAll(*triangle.a, "connected to", "part of"), expected);
    // Written from c, nothing that c's relations hold is in the graph: its partners are written
    // as null references and skipped when read.
    const std::map<std::string, std::string> alone = {{"c", "m -| s - # m -| s -"}};
    struct Row {
        const char* name;
        GtmSmartPtr<GtmAttribute> top;
        const std::map<std::string, std::string>& lists;
    };
    const Row rows[] = {
        {"a first", triangle.a, expected},
        {"b first", triangle.b, expected},
        {"c holds none of its partners", triangle.c, alone},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily reader;
        GtmSmartPtr<GtmAttribute> loaded;
        kerneltest::SequentialMapper mapper;
        const Bytes stored
            = kerneltest::StoredWithMapper(mapper, writer, [&](GtmArchive& ar) { ar.WriteObjectPtr(row.top); });
        kerneltest::SequentialMapper readMapper;
        kerneltest::LoadedWithMapper(stored, readMapper, reader, [&](GtmArchive& ar) { ar.ReadObjectPtr(loaded); });
        ASSERT_FALSE(loaded.IsNull());
        EXPECT_EQ(DescribeAll(*loaded, "connected to", "part of"), row.lists);
        // Letting the relations go releases the whole graph (checked for leaks under the sanitizers).
        LetGo(*loaded);
    }
}

// A list read from a raw archive while its partner already holds the relation: the partner's
// copy is deleted and a new relation with the stream's hold flags takes its place there (in a
// model archive the second end only moves the relation: see the round trip above).
TEST(GtmGenericRUHList, ARawArchiveReplacesTheRelationThePartnerHolds)
{
    struct Row {
        const char* name;
        bool masterRecord; // the loaded element is the master (else the slave)
        bool partnerLast; // the relation is the last of the partner's list
        const char* loaded; // the loaded element's lists afterwards
        const char* partner;
    };
    const Row rows[] = {
        {"master record", true, false, "m q bv | s ", "m | s x av y "},
        {"master record, last in the partner", true, true, "m q bv | s ", "m | s x y av "},
        {"slave record", false, false, "m | s q av ", "m x bv y | s "},
        {"slave record, last in the partner", false, true, "m | s q av ", "m x y bv | s "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ElementFamily family;
        const auto a = Named(family, "a");
        const auto b = Named(family, "b");
        const auto x = Named(family, "x");
        const auto y = Named(family, "y");
        const auto q = Named(family, "q");
        // The loaded element's partner p holds the relation between x and y (or after both).
        const auto& loaded = row.masterRecord ? a : b;
        const auto& partner = row.masterRecord ? b : a;
        const auto relate = [&](const GtmSmartPtr<GtmAttribute>& other) {
            if (row.masterRecord)
                Relate(other, b, 3); // b's slave list
            else
                Relate(a, other, 3); // a's master list
        };
        // The stream: one hook (stream code 1, read as code 3), the record of the relation between a
        // and b holding the slave. The loaded element's list has the relation first, then one to q.
        const Bytes record = Concat({ByteWriter().u8(2).get(), Reference(family, partner.Get())});
        const Bytes stream = row.masterRecord
            ? Concat({ByteWriter().u32(1).u32(1).u32(1).get(), record, ByteWriter().u32(0).get()})
            : Concat({ByteWriter().u32(1).u32(1).u32(0).u32(1).get(), record});
        relate(x);
        if (row.partnerLast) relate(y);
        Relate(a, b, 3);
        if (!row.partnerLast) relate(y);
        if (row.masterRecord)
            Relate(a, q, 3);
        else
            Relate(q, b, 3);
        const uint64_t count = b->GetObjectHeader()->GetCount();
        RawLoaded(stream, family, {partner.Get()}, kerneltest::kModelLoad | GTM_ARCHIVE_RAW, [&](GtmArchive& ar) {
            ar.MapMeaningCode(3); // stream code 1
            loaded->GetGenericRUHList()->Serialize(ar);
        });
        EXPECT_EQ(Describe(*loaded, 3), row.loaded);
        EXPECT_EQ(Describe(*partner, 3), row.partner);
        EXPECT_EQ(b->GetObjectHeader()->GetCount(), count + 2); // the new relation holds the slave
        LetGo(*a);
    }
}

} // namespace

TEST(GtmGenericRUHList, TheOtherObjectOfARelationIsTheElementOfTheGivenEnd)
{
    ElementFamily family;
    const auto master = NewElement(family);
    const auto slave = NewElement(family);
    GtmGenericRUHListRelation* relation = Relate(master, slave, 7);
    ASSERT_NE(relation, nullptr);
    EXPECT_EQ(GtmElement::GetOtherObjectOfRelation(relation->GetMasterHook()).Get(), master.Get());
    EXPECT_EQ(GtmElement::GetOtherObjectOfRelation(relation->GetSlaveHook()).Get(), slave.Get());
    EXPECT_TRUE(GtmElement::GetOtherObjectOfRelation(nullptr).IsNull());
}
