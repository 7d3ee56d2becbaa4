/*
 * Tests the lifetime of counted objects and the events they send: smart pointers and the header
 * they share, the ways of deletion, notification through the session, loading from a memento, and
 * the clearing of a session's event queue. A ProbeObject records its hook calls and its
 * destruction in a Probe outside itself, so the counts can be read once the object is gone.
 * FamilyDouble links an object to a session whose observer records the event codes, and an object
 * has to be put into that family before its events arrive there. Most cases act on the object and
 * then compare the hook counts with the recorded codes.
 */
#include "qomall/qom/src/gtl_model/gtmobject.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"
#include "qomall/qom/src/gtl_model/gtmsmartptr.h"
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"
#include "qomall/qom/src/gtl_utility/gtumemfile.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace gtl;
using kerneltest::FamilyDouble;

namespace {

// Counts its hooks and its destruction.
struct Probe {
    int changed = 0, postCreate = 0, finalize = 0, preDelete = 0, postSerialize = 0, destroyed = 0;
};

// Keeps only a reference to the Probe, so the Probe has to be declared before whatever owns the
// object and outlive it.
class ProbeObject : public GtmObject {
public:
    explicit ProbeObject(Probe& probe) : m_probe(probe) { }
    ~ProbeObject() override { ++m_probe.destroyed; }
    void OnChanged() override { ++m_probe.changed; }
    void OnPostCreate() override { ++m_probe.postCreate; }
    void OnFinalize() override { ++m_probe.finalize; }
    void OnPreDeleteThis() override { ++m_probe.preDelete; }
    void OnPostSerialize(GtmArchive&) override { ++m_probe.postSerialize; }

private:
    Probe& m_probe;
};

// The object comes back without a header and without an owner. The first smart pointer takes it
// over; a test that makes none has to delete it in some other way.
ProbeObject* NewInFamily(Probe& probe, FamilyDouble& family)
{
    auto* object = new ProbeObject(probe);
    object->SetObjectFamily(family.get());
    return object;
}

TEST(GtmSmartPtr, CountsInStepsOfTwoAndTheLastOneDeletes)
{
    FamilyDouble family;
    Probe probe;
    ProbeObject* object = NewInFamily(probe, family);
    // The header is made on demand: there is none until the first smart pointer takes the object.
    EXPECT_EQ(object->GetObjectHeader(), nullptr);
    GtmSmartPtr<ProbeObject> first(object);
    GtmObjectHeader* header = object->GetObjectHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetObject(), object);
    EXPECT_EQ(header->GetElementTypeCode(), -1);
    EXPECT_EQ(header->GetCount(), 2u);
    {
        // Each strong pointer adds 2 to the one count in the shared header, whatever type it
        // points to: 2 for first, 4 with second, 6 with third.
        GtmSmartPtr<GtmObject> second = first; // converts to the base
        EXPECT_EQ(header->GetCount(), 4u);
        GtmSmartPtr<ProbeObject> third = GtmSmartPtr<ProbeObject>::FromObject(object);
        EXPECT_EQ(third.GetObjectHeader(), header); // the existing header is taken
        EXPECT_EQ(header->GetCount(), 6u);
        third = object; // the object it already holds
        EXPECT_EQ(header->GetCount(), 6u);
        third = third; // itself
        EXPECT_EQ(header->GetCount(), 6u);
        // A move hands the share over, so the count stays at 6 and the source becomes null.
        GtmSmartPtr<ProbeObject> moved = std::move(third);
        EXPECT_TRUE(third.IsNull());
        EXPECT_EQ(header->GetCount(), 6u);
        // The temporary pointer takes a share and gives it back at the end of the statement. When
        // the block ends, moved and second release theirs, third has none left, and the count
        // falls from 6 to 2.
        EXPECT_EQ(GtmSmartPtr<GtmObject>::FromObjectHeader(header).Get(), object);
    }
    EXPECT_EQ(header->GetCount(), 2u);
    EXPECT_EQ(probe.destroyed, 0);
    EXPECT_TRUE(family.session.observer.events.empty());
    first.Reset();
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(probe.finalize, 1);
    EXPECT_EQ(family.session.observer.Codes(), (std::vector<uint32_t>{GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR}));
    // The object is already gone here, so its address is only compared and never followed.
    EXPECT_EQ(family.session.observer.events[0].second, object);
    EXPECT_TRUE(first.IsNull());
    EXPECT_TRUE(GtmSmartPtr<GtmObject>::FromObjectHeader(nullptr).IsNull());
    EXPECT_TRUE(GtmSmartPtr<GtmObject>(nullptr).IsNull());
}

TEST(GtmSmartPtr, AssignmentTakesTheNewObjectAndReleasesTheOld)
{
    FamilyDouble family;
    Probe probeA, probeB;
    ProbeObject* a = NewInFamily(probeA, family);
    ProbeObject* b = NewInFamily(probeB, family);
    // Holds a second share of b, which keeps it alive when pointer lets go. It is declared after
    // the family and the probes, so its own release at the end of the test still finds them.
    GtmSmartPtr<GtmObject> keepB(b);
    GtmSmartPtr<GtmObject> pointer(a);
    pointer = b;
    EXPECT_EQ(probeA.destroyed, 1); // its only pointer moved on
    EXPECT_EQ(pointer.Get(), b);
    EXPECT_EQ(b->GetObjectHeader()->GetCount(), 4u);
    // Assigning a pointer to the object already held leaves the count at 4, since the share taken
    // and the share released cancel out.
    pointer = keepB;
    EXPECT_EQ(b->GetObjectHeader()->GetCount(), 4u);
    pointer = nullptr;
    EXPECT_EQ(b->GetObjectHeader()->GetCount(), 2u);
    EXPECT_EQ(probeB.destroyed, 0);
}

TEST(GtmObjectHeader, ElementFlagInBitZeroIsLeftAlone)
{
    Probe probe;
    GtmSmartPtr<ProbeObject> pointer(new ProbeObject(probe));
    GtmObjectHeader* header = pointer.GetObjectHeader();
    // The flag lives in bit 0 of the count word, which is why strong pointers count in twos: 2
    // becomes 3 with the flag set, and a copy makes it 5 without touching the flag.
    header->SetFlag(true);
    EXPECT_EQ(header->GetCount(), 3u);
    {
        GtmSmartPtr<ProbeObject> copy = pointer;
        EXPECT_EQ(header->GetCount(), 5u);
    }
    EXPECT_EQ(header->GetCount(), 3u);
    EXPECT_TRUE(header->GetFlag());
    pointer.Reset(); // 1 is below 2: no strong pointer remains
    EXPECT_EQ(probe.destroyed, 1);
}

TEST(GtmObjectHeader, ReleaseObjectDeletesWithTheDeleteEvent)
{
    FamilyDouble family;
    Probe probe;
    ProbeObject* object = NewInFamily(probe, family);
    // Making the header takes no share, so the count is 0 and the object still has no owner.
    GtmObjectHeader* header = GtxGetOrMakeObjectHeader(object);
    EXPECT_EQ(header->GetCount(), 0u);
    // A direct release sends the plain deleted event, not the one that the last smart pointer
    // sends.
    header->ReleaseObject();
    EXPECT_EQ(probe.destroyed, 1);
    EXPECT_EQ(family.session.observer.Codes(), (std::vector<uint32_t>{GTM_OBJECT_EVENT_DELETED}));
}

// A member that holds a counted pointer back to its owner: deleting the owner releases it from
// inside the deletion, which must not free the header twice (nor delete the object again).
class SelfHolder : public GtmObject {
public:
    explicit SelfHolder(int& destroyed) : m_destroyed(destroyed) { }
    GtmSmartPtr<GtmObject> self;
    ~SelfHolder() override
    {
        ++m_destroyed;
        // Runs while the object is being deleted and releases a share in the same header, which is
        // the nested call under test.
        self.Reset();
    }

private:
    int& m_destroyed;
};

TEST(GtmObjectHeader, NestedReleaseDuringDeletionDoesNotFreeTheHeaderTwice)
{
    int destroyed = 0;
    auto* object = new SelfHolder(destroyed);
    GtmSmartPtr<SelfHolder> outer(object);
    // The raw pointer finds the header that outer made, so both share one count: 2 + 2 = 4.
    object->self = object;
    EXPECT_EQ(object->GetObjectHeader()->GetCount(), 4u);
    outer.Reset(); // the object keeps itself alive
    EXPECT_EQ(destroyed, 0);
    // self still holds its share at this point. The deletion started here runs the destructor,
    // whose Reset comes back to the header, and the counter must still end at 1.
    object->GetObjectHeader()->ReleaseObjectBySmartPtr(); // break the cycle by hand
    EXPECT_EQ(destroyed, 1);
}

TEST(GtmObject, EventsReachTheSessionsObservers)
{
    using Action = std::function<void(ProbeObject*)>;
    // The codes are written as numbers so that a changed constant fails the test. Suppression
    // stops the event but not the OnChanged hook, which is why that row expects no code and one
    // hook call.
    struct Row {
        const char* name;
        Action action;
        std::vector<uint32_t> codes;
        int changedHooks;
    };
    const Row rows[] = {
        {"NotifyChanged", [](ProbeObject* o) { o->NotifyChanged(); }, {3}, 1},
        {"NotifyChanged while suppressed",
         [](ProbeObject* o) {
             o->SetChangeEventSuppressed(true);
             o->NotifyChanged();
         },
         {},
         1},
        {"shape changed", [](ProbeObject* o) { o->FireShapeChangedEvent(); }, {6}, 0},
        {"post-attach", [](ProbeObject* o) { o->FirePostAttachEvent(); }, {7}, 0},
        {"pre-detach", [](ProbeObject* o) { o->FirePreDetachEvent(); }, {8}, 0},
        {"pre-delete without throw", [](ProbeObject* o) { o->OnPreDeleteThisWithoutThrowEvent(); }, {6}, 0},
        {"DeleteThis", [](ProbeObject* o) { o->DeleteThis(); }, {1}, 0},
        {"DeleteThisBySmartPtr", [](ProbeObject* o) { o->DeleteThisBySmartPtr(); }, {2}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FamilyDouble family;
        Probe probe;
        ProbeObject* object = NewInFamily(probe, family);
        row.action(object);
        // Two of the actions have deleted the object by now, so the checks read only the observer
        // and the probe.
        EXPECT_EQ(family.session.observer.Codes(), row.codes);
        EXPECT_EQ(probe.changed, row.changedHooks);
        // The rows that don't delete the object leave it without an owner. The codes have been
        // compared already, so this deletion can't disturb them.
        if (probe.destroyed == 0) delete object;
    }
}

TEST(GtmObject, ObjectsWithoutSessionSendNothing)
{
    Probe probe;
    ProbeObject loose(probe);
    EXPECT_EQ(loose.GetModelSession(), nullptr);
    EXPECT_TRUE(loose.GetModelSessionPtr().IsNull());
    loose.NotifyChanged(); // must not reach any session
    EXPECT_EQ(probe.changed, 1);
    // A family alone is not enough: with no session set in it, the object has none either.
    GtmObjectFamily noSession;
    ProbeObject inFamily(probe);
    inFamily.SetObjectFamily(&noSession);
    EXPECT_EQ(inFamily.GetModelSession(), nullptr);
    inFamily.FireShapeChangedEvent();

    FamilyDouble family;
    // The observer is registered with the double's session already. Adding it again must not make
    // the single NotifyChanged below arrive twice.
    family.session.AddObserver(&family.session.observer); // added once only
    ProbeObject member(probe);
    member.SetObjectFamily(family.get());
    EXPECT_EQ(member.GetModelSession(), &family.session);
    const uint64_t count = family.session.GetRefCount();
    // The pointer returned holds the session only for this statement, and the session's count
    // rises by 1, not by 2 as in an object's header.
    EXPECT_EQ(member.GetModelSessionPtr()->GetRefCount(), count + 1);
    member.NotifyChanged();
    EXPECT_EQ(family.session.observer.Codes(), (std::vector<uint32_t>{3}));
}

// The kind decides what follows a load: 0 and 1 send a changed event and run the post-serialize
// hook, 3 adds a shape event, 4 runs the hook alone, and 2, 5 and the unlisted 9 do nothing.
TEST(GtmObject, PostLoadMementoByKind)
{
    struct Row {
        uint32_t kind;
        size_t shapeEvents; // to the session
        size_t changedEvents; // to the registry given
        int postSerialize;
    };
    const Row rows[]
        = {{0, 0, 1, 1}, {1, 0, 1, 1}, {2, 0, 0, 0}, {3, 1, 1, 1}, {4, 0, 0, 1}, {5, 0, 0, 0}, {9, 0, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.kind);
        FamilyDouble family;
        Probe probe;
        ProbeObject object(probe);
        object.SetObjectFamily(family.get());
        // The changed event goes to the observers passed in and not to the session's own, while
        // the shape event goes the other way. Two separate recorders keep them apart.
        kerneltest::RecordingObserver given;
        // The call needs an archive to hand on to the hook, but nothing here looks at what is in
        // the file.
        GtuMemFile file(1024, nullptr);
        GtmArchive ar(&file, GTM_ARCHIVE_STORE_NO_CLOSE | GTM_ARCHIVE_RAW, nullptr, nullptr, GTM_ARCHIVE_PLAIN_PHASES,
                      {}, GTM_ARCHIVE_DEFAULT_BUFFER, false);
        object.OnPostLoadMemento(row.kind, ar, {&given});
        EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_SHAPE_CHANGED), row.shapeEvents);
        EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_CHANGED), 0u);
        EXPECT_EQ(given.Count(GTM_OBJECT_EVENT_CHANGED), row.changedEvents);
        EXPECT_EQ(given.events.size(), row.changedEvents);
        EXPECT_EQ(probe.postSerialize, row.postSerialize);
    }
}

TEST(GtmObject, PluginsCastsAndBaseAnswers)
{
    FamilyDouble family;
    Probe probe;
    ProbeObject object(probe);
    // Two things can be missing, and each raises its own error: first the family, then, once that
    // is set, the family's default plugin.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { object.GetObjectPlugin(); }), "pzObjectFamily != NULL");
    object.SetObjectFamily(family.get());
    EXPECT_EQ(object.GetObjectPlugin(), &family.plugin);
    family.plugins.m_pDefaultPlugin = nullptr;
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { object.GetObjectPlugin(); }), "pzPlugin != NULL");

    EXPECT_EQ(GtxDynamicCast(static_cast<GtmObjectBase*>(&object)), &object);
    EXPECT_EQ(GtxDynamicCast<GtmObject>(static_cast<GtmObjectBase*>(&object)), &object);
    EXPECT_EQ(GtxDynamicCast(nullptr), nullptr);
    // An instance of the base class alone is no GtmObject, so the cast gives null instead of a
    // wrong pointer.
    GtmObjectBase bare;
    EXPECT_EQ(GtxDynamicCast(&bare), nullptr);
    EXPECT_TRUE(object.IsKindOf(GtmObjectBase::GetRuntimeClassStatic()));
    EXPECT_FALSE(bare.IsKindOf(GtmObject::GetRuntimeClassStatic()));
    EXPECT_EQ(object.GetElementTypeCode(), -1);
    EXPECT_TRUE(object.IsDeletedObject());
    EXPECT_EQ(object.ReservedQuery(), 0u);
}

// Counts destructions of queued events.
class CountedEvent : public GtmNotifierEvent {
public:
    explicit CountedEvent(int& count) : m_count(count) { }
    ~CountedEvent() override { ++m_count; }

private:
    int& m_count;
};

TEST(GtmNotifierEventQueue, ClearDeletesEventsResetsSuppressionAndReleasesPointers)
{
    FamilyDouble family;
    GtmNotifierEventQueue queue;
    family.session.SetNotifierEventQueue(&queue);
    Probe queuedProbe, listProbe, setProbe;
    GtmSmartPtr<ProbeObject> queued(NewInFamily(queuedProbe, family));
    queued->SetChangeEventSuppressed(true);
    // The key is a bare header, which takes no share in the object. The queued pointer above is
    // what keeps it alive through the clearing.
    queue.m_zQueuedObjects[queued.GetObjectHeader()] = 1;
    int deletedEvents = 0;
    // The queue takes ownership of raw events. Clearing must delete those in both lists, 1 + 2 =
    // 3.
    queue.m_zEvents.push_back(new CountedEvent(deletedEvents));
    queue.m_zPostEvents.push_back(new CountedEvent(deletedEvents));
    queue.m_zPostEvents.push_back(new CountedEvent(deletedEvents));
    // The list and the set below each hold the only pointer to their object, so emptying them
    // destroys both and sends two deleted-by-smart-pointer events.
    queue.m_zHeldObjectList.push_back(GtmSmartPtr<GtmObject>(NewInFamily(listProbe, family)));
    queue.m_zHeldObjectSet.insert(GtmSmartPtr<GtmObject>(NewInFamily(setProbe, family)));

    // Called on one object but clears the whole queue of its session, including entries of other
    // objects.
    queued->ClearNotifierEventQueue();
    EXPECT_EQ(deletedEvents, 3);
    EXPECT_TRUE(queue.m_zEvents.empty() && queue.m_zPostEvents.empty() && queue.m_zQueuedObjects.empty());
    EXPECT_FALSE(queued->IsChangeEventSuppressed());
    EXPECT_EQ(listProbe.destroyed, 1);
    EXPECT_EQ(setProbe.destroyed, 1);
    EXPECT_EQ(queuedProbe.destroyed, 0);
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_DELETED_BY_SMART_PTR), 2u);
    // The queue is declared after the family and so is destroyed before it. Detaching it keeps the
    // session from holding a pointer to a queue that is gone.
    family.session.SetNotifierEventQueue(nullptr);
    queued->ClearNotifierEventQueue(); // a session without queue: nothing
}

} // namespace
