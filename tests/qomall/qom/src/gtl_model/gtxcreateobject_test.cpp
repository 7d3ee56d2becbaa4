/*
 * Creates model objects by runtime class and by class id and checks what each way leaves behind:
 * the header's reference count, the post-create call, the created event seen by the session's
 * observer, and the check text when creation fails. Two probe classes stand for a class that can
 * be created and one that cannot. RegisterProbes puts them into the global class list and runs
 * first in each test, because their class ids are needed afterwards. The post-create counter is
 * shared, so a test that reads it sets it to zero first. The last test looks plugins up by runtime
 * class, with a default behind the table.
 */
#include "qomall/qom/src/gtl_model/gtxcreateobject.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/modelsessiondouble.h"

#include <gtest/gtest.h>

#include <memory>

using namespace gtl;
using kerneltest::FamilyDouble;

// Classes of the tests (outside the anonymous namespace: their records are reached by name).
namespace createtest {

// Counts OnPostCreate over all probes, which tells the creation with post-create from the one
// without it.
int g_postCreateCalls = 0;

// A creatable class of the tests, registered into the list by the first test that needs it.
class CreatedProbe : public GtmObject {
    GTM_DECLARE_SERIAL(CreatedProbe)

public:
    void OnPostCreate() override { ++g_postCreateCalls; }
};

// Has a runtime class and an id like any other, but no way to make an object. Creating by its id
// therefore gets past the table look-up and fails only at the object itself.
class AbstractProbe : public GtmObject {
    GTM_DECLARE_DYNAMIC(AbstractProbe)
};

GTM_IMPLEMENT_SERIAL(CreatedProbe, GtmObject)
GTM_IMPLEMENT_DYNAMIC(AbstractProbe, GtmObject)

} // namespace createtest

namespace {

using namespace createtest;

void RegisterProbes()
{
    // The static local runs the registration once per process, whichever test comes first and
    // however many call it.
    static const bool s_registered = [] {
        CreatedProbe::RegisterRuntimeClass(GtmRuntimeClassList::GetInstance());
        AbstractProbe::RegisterRuntimeClass(GtmRuntimeClassList::GetInstance());
        return true;
    }();
    (void)s_registered;
}

TEST(GtxCreateObject, ByRuntimeClassSendsTheCreatedEventAndCallsPostCreateOnce)
{
    RegisterProbes();
    FamilyDouble family;
    g_postCreateCalls = 0;
    GtmSmartPtr<GtmObject> object = GtxCreateObjectByRuntimeClass(family.get(), CreatedProbe::GetRuntimeClassStatic());
    ASSERT_FALSE(object.IsNull());
    EXPECT_EQ(object->GetRuntimeClass(), CreatedProbe::GetRuntimeClassStatic());
    EXPECT_EQ(object->GetObjectFamily(), family.get());
    // The count is 2 although the test holds a single pointer, so 1 must not be expected of an
    // object made this way.
    EXPECT_EQ(object.GetObjectHeader()->GetCount(), 2u);
    EXPECT_EQ(g_postCreateCalls, 1);
    // Exactly one event is asserted before the first entry is read, so the access below stays in
    // range.
    ASSERT_EQ(family.session.observer.Codes(), (std::vector<uint32_t>{GTM_OBJECT_EVENT_CREATED}));
    EXPECT_EQ(family.session.observer.events[0].second, object.Get());

    GtmSmartPtr<CreatedProbe> typed = GtxCreateObject<CreatedProbe>(family.get());
    EXPECT_FALSE(typed.IsNull());
    EXPECT_EQ(g_postCreateCalls, 2);
}

TEST(GtxCreateObject, WithoutPostCreateIntoANewOrAGivenHeader)
{
    RegisterProbes();
    FamilyDouble family;
    g_postCreateCalls = 0;
    const uint32_t id = CreatedProbe::GetRuntimeClassStatic()->m_nClassID;
    // With a null header the call makes one and leaves its count at 0. Until a smart pointer takes
    // the object, nothing owns it.
    GtmObject* fresh = GtxCreateObjectWithoutThrowPostCreate(family.get(), id, nullptr);
    ASSERT_NE(fresh->GetObjectHeader(), nullptr);
    EXPECT_EQ(fresh->GetObjectHeader()->GetCount(), 0u); // the caller's pointer takes the first reference
    GtmSmartPtr<GtmObject> holdFresh(fresh);

    // A placeholder header whose object comes later, as the archive's reader makes them.
    GtmSmartPtr<GtmObject> placeholder(GtxCreateObjectWithoutThrowPostCreate(family.get(), id, nullptr));
    GtmObjectHeader* header = placeholder.GetObjectHeader();
    // Kept aside because the header forgets this object when it is filled again, and the test has
    // to delete it by hand.
    GtmObject* old = header->GetObject();
    GtmObject* filled = GtxCreateObjectWithoutThrowPostCreate(family.get(), id, header);
    EXPECT_EQ(header->GetObject(), filled);
    EXPECT_EQ(filled->GetObjectHeader(), header);
    // The placeholder pointer accounts for one reference and filling the given header adds
    // another. A header made by the call itself starts at 0 instead.
    EXPECT_EQ(header->GetCount(), 2u);
    EXPECT_EQ(g_postCreateCalls, 0);
    // One event each for the fresh object, the placeholder and the object that filled its header:
    // the event is sent even though OnPostCreate is not called.
    EXPECT_EQ(family.session.observer.Count(GTM_OBJECT_EVENT_CREATED), 3u);
    delete old; // its header moved on to the new object
}

TEST(GtxCreateObject, FailuresRaiseTheCheckText)
{
    RegisterProbes();
    FamilyDouble family;
    GtmObjectFamily noTable;
    // Equal to the table's size, this is the first id out of range.
    const uint32_t beyond = static_cast<uint32_t>(family->m_pzRuntimeClassTable->m_zRuntimeClassArray.size());
    struct Row {
        const char* name;
        GtmObjectFamily* family;
        uint32_t classId;
        const char* message;
    };
    // The rows follow one call deeper and deeper: family, its table, the id's range, the entry in
    // the table, and last the object made. The message names the first condition that does not
    // hold.
    const Row rows[] = {
        {"no family", nullptr, 2, "pzFamily != NULL"},
        {"family without table", &noTable, 2, "!pzRuntimeClassTable.IsNull()"},
        {"id beyond the table", family.get(), beyond, "m_zRuntimeClassArray.size() > nClassID"},
        {"id 0 is no class", family.get(), 0, "pzRuntimeClass != NULL"},
        {"abstract class", family.get(), AbstractProbe::GetRuntimeClassStatic()->m_nClassID, "pzObjectBase != NULL"},
        {"a class that makes no model object", family.get(), GtmObjectBase::GetRuntimeClassStatic()->m_nClassID,
         "pzObjectBase != NULL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(kerneltest::RuntimeErrorMessage(
                      [&] { GtxCreateObjectWithoutThrowPostCreate(row.family, row.classId, nullptr); }),
                  row.message);
    }
    // None of the failed creations may have announced an object.
    EXPECT_TRUE(family.session.observer.events.empty());
    // With a table a null class is answered by null, while a family without a table raises even
    // for a valid class.
    EXPECT_EQ(family->GetRegisteredRuntimeClass(nullptr), nullptr);
    EXPECT_EQ(
        kerneltest::RuntimeErrorMessage([&] { noTable.GetRegisteredRuntimeClass(GtmObject::GetRuntimeClassStatic()); }),
        "!m_pzRuntimeClassTable.IsNull()");
    EXPECT_EQ(family->GetRegisteredRuntimeClass(GtmObject::GetRuntimeClassStatic()),
              GtmObject::GetRuntimeClassStatic());
}

TEST(GtmObjectPluginTable, EntryOrDefault)
{
    RegisterProbes();
    kerneltest::PluginDouble own, fallback;
    GtmObjectPluginTable table;
    const GtmRuntimeClass* probe = CreatedProbe::GetRuntimeClassStatic();
    const GtmRuntimeClass* object = GtmObject::GetRuntimeClassStatic();
    // Neither an entry nor a default exists yet, so the look-up raises instead of returning null.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { table.GetObjectPlugin(object); }), "pzPlugin != NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { table.GetObjectPlugin(nullptr); }), "pzRuntimeClass != NULL");
    table.m_pDefaultPlugin = &fallback;
    // The entry is stored under the class's id, and the table grows only as far as that id needs.
    // The probe's id lies beyond its end, so the look-up has to check the length before it falls
    // back to the default.
    table.SetObjectPlugin(object, &own);
    EXPECT_EQ(table.GetObjectPlugin(object), &own);
    EXPECT_LT(table.m_zPlugins.size(), probe->m_nClassID + size_t{1}); // shorter than the probe's id
    EXPECT_EQ(table.GetObjectPlugin(probe), &fallback);
}

} // namespace
