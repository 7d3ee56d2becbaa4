// Generic relation lists: hooks in signed code order, reuse of a relation, cleaning of hooks,
// holding references, notification order and the iterator's walk.
#include "qomall/qom/src/gtl_model/gtmgenericruhlist.h"

#include "qomall/qom/src/gtl_model/gtmelement.h"

#include "fixtures/elementfixture.h"
#include "fixtures/kernel_trace.h"

#include <gtest/gtest.h>

#include <vector>

using namespace gtl;
using kerneltest::ElementFamily;
using kerneltest::NewElement;

namespace {

GtmGenericRUHListRelation* Relate(const GtmSmartPtr<GtmAttribute>& master, const GtmSmartPtr<GtmAttribute>& slave, uint32_t code,
                                  bool holdMaster = false, bool holdSlave = false)
{
    return master->GetGenericRUHList()->MakeRelation(slave, code, holdMaster, holdSlave, nullptr, nullptr, false, false);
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
    EXPECT_TRUE(GtmGenericRUHListIterator::GetEndIterator(list, true, false, 5) == GtmGenericRUHListIterator::GetEndIterator(nullptr, false, true, 0));
    EXPECT_FALSE(GtmGenericRUHListIterator(list, made[1], true, true, true, 5) == GtmGenericRUHListIterator(list, made[1], false, true, true, 5));
    EXPECT_TRUE(GtmGenericRUHListIterator(list, made[1], true, true, false, 5) == GtmGenericRUHListIterator(list, made[1], true, true, true, 0));
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { ++it; }), "m_pzCurrent != NULL");
}

} // namespace
