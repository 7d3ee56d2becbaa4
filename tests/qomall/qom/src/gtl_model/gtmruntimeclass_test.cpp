/*
 * Checks the runtime class records: how they take ids, enter the process-wide list, answer
 * derivation and creation requests, and fill a table indexed by class id. Constructing a record
 * consumes the next id, while a separate registration step makes it findable by name, so the cases
 * build throwaway records and compare their ids relative to one another. The list outlives a
 * single case, which is why the records are owned by smart pointers and drop out of it when
 * destroyed. Failed checks inside the library are observed through the text of the error they
 * raise.
 */
#include "qomall/qom/src/gtl_model/gtmruntimeclass.h"

#include "fixtures/kernel_trace.h"
#include "fixtures/registeredclasses.h"
#include "qomall/qom/src/gtl_model/gtmobject.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasslist.h"
#include "qomall/qom/src/gtl_model/gtmruntimeclasstable.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace gtl;

namespace {

using kerneltest::kRegisteredNewestFirst;

// Stands in for a class whose factory fails, to show that the exception does not reach the caller
// of CreateObject.
GtmObjectBase* CreateThrowing()
{
    throw std::runtime_error("no");
}
GtmObjectBase* CreatePlain()
{
    return new GtmObject;
}

// The result is owned by the caller and has an id but is not in the list until a GtmClassInit is
// given it. By default it derives from GtmObject and has no factory; the root cases pass nulls for
// base and root to reach the checks there.
std::unique_ptr<GtmRuntimeClass> MakeRecord(const char* name, GtmCreateObjectFunction create = nullptr,
                                            GtmGetRuntimeClassFunction base = &GtmObject::GetRuntimeClassStatic,
                                            GtmGetRuntimeClassFunction root = &GtmObject::GetRuntimeClassStatic)
{
    return std::make_unique<GtmRuntimeClass>(name, 40, GtxGetLatestSchema(), GtxGetLibName(), GtxGetLibVersion(),
                                             &GtxGetSchemaFromLibInfoTable, create, base, root);
}

TEST(GtmRuntimeClassList, RegisteredClassesInTheirFixedOrderWithTheirRecords)
{
    // A record built before anything else asks for the list still comes after the registered ones.
    const auto early = MakeRecord("Early");
    // A null base marks the top of the hierarchy. The rows follow registration order, since the
    // loop derives the expected id from the row index: GtmObjectBase gets 1 and GtmObject 2.
    struct Row {
        const char* name;
        uint32_t size;
        uint32_t schema;
        const char* base;
        bool creatable;
    };
    const Row rows[] = {
        {"GtmObjectBase", 8, 0xFFFF, nullptr, false},
        {"GtmObject", 32, 0x8000003C, "GtmObjectBase", true},
    };
    const std::vector<GtmRuntimeClass*> all = GtmRuntimeClassList::GetInstance().GetAll();
    std::vector<std::string> names;
    for (const GtmRuntimeClass* c : all) names.push_back(c->m_lpszClassName);
    // The list runs from newest to oldest, the reverse of the id order checked below.
    EXPECT_EQ(names, kRegisteredNewestFirst);
    // Registered classes hold the ids from 1 upwards, so an id above their count proves they were
    // numbered before this record, although it was built first.
    EXPECT_GT(early->m_nClassID, all.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        const GtmRuntimeClass* c = GtmRuntimeClassList::GetInstance().FindByName(row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->m_nClassID, i + 1); // ids in registration order from 1
        EXPECT_EQ(c->m_nObjectSize, row.size);
        EXPECT_EQ(c->m_nSchema, row.schema);
        EXPECT_EQ(c->m_strLibName, "GTL");
        EXPECT_EQ(c->m_nLibVersion, 2u);
        EXPECT_EQ(c->IsCreatable(), row.creatable);
        // Holds for GtmObjectBase too, which cannot be created: being its own root does not depend
        // on having a factory.
        EXPECT_EQ(c->GetRootConcreteClass(), c);
        const GtmRuntimeClass* base = c->GetBaseClass();
        // A missing base is turned into empty text on both sides, because building a std::string
        // from a null pointer is undefined.
        EXPECT_EQ(base ? std::string(base->m_lpszClassName) : "", row.base ? row.base : "");
    }
    EXPECT_EQ(GtmObject::GetRuntimeClassStatic(), GtmRuntimeClassList::GetInstance().FindByName("GtmObject"));
    EXPECT_EQ(GtmObjectBase::GetRuntimeClassStatic()->m_nClassID, 1u);
}

TEST(GtmRuntimeClassList, FindByNameMeetsTheNewestFirstAndIsCaseSensitive)
{
    GtmRuntimeClassList& list = GtmRuntimeClassList::GetInstance();
    const auto older = MakeRecord("Twin");
    auto newer = MakeRecord("Twin");
    // Ids are handed out at construction, before either record is registered, and a shared name
    // does not merge them.
    EXPECT_EQ(newer->m_nClassID, older->m_nClassID + 1);
    GtmClassInit registerOlder(older.get());
    GtmClassInit registerNewer(newer.get());
    // Both twins are listed at this point; the one registered last hides the other until it is
    // destroyed.
    EXPECT_EQ(list.FindByName("Twin"), newer.get());
    EXPECT_EQ(list.FindByName("twin"), nullptr);
    EXPECT_EQ(list.FindByName("Twi"), nullptr);
    EXPECT_EQ(list.FindByName(nullptr), nullptr);
    const uint64_t count = list.GetCount();
    newer.reset(); // a destroyed record leaves the list
    EXPECT_EQ(list.GetCount(), count - 1);
    EXPECT_EQ(list.FindByName("Twin"), older.get());
}

TEST(GtmRuntimeClass, DerivationCreationAndRootChecks)
{
    const GtmRuntimeClass* object = GtmObject::GetRuntimeClassStatic();
    const GtmRuntimeClass* base = GtmObjectBase::GetRuntimeClassStatic();
    const auto derived = MakeRecord("Derived");
    EXPECT_TRUE(object->IsDerivedFrom(object));
    EXPECT_TRUE(object->IsDerivedFrom(base));
    EXPECT_FALSE(base->IsDerivedFrom(object));
    // Takes two steps up the chain: Derived to GtmObject, then GtmObject to GtmObjectBase.
    EXPECT_TRUE(derived->IsDerivedFrom(base));
    EXPECT_FALSE(object->IsDerivedFrom(derived.get()));
    EXPECT_FALSE(object->IsDerivedFrom(nullptr));

    EXPECT_EQ(base->CreateObject(), nullptr); // abstract: null, nothing raised
    // A factory that throws gives the same null as a record with no factory, so callers have one
    // failure result to test.
    EXPECT_EQ(MakeRecord("Throws", &CreateThrowing)->CreateObject(), nullptr);
    // The temporary record dies at the end of this statement, while the object it made lives on
    // and belongs to the caller.
    std::unique_ptr<GtmObjectBase> made(MakeRecord("Plain", &CreatePlain)->CreateObject());
    EXPECT_NE(made, nullptr);
    std::unique_ptr<GtmObjectBase> object1(object->CreateObject());
    ASSERT_NE(object1, nullptr);
    EXPECT_EQ(object1->GetRuntimeClass(), object);
    EXPECT_EQ(object1->GetClassID(), object->m_nClassID);

    std::string name;
    object->GetSerializeClassName(name);
    EXPECT_EQ(name, "GtmObject");
    // Two distinct failures are told apart: here the root function itself is missing, below it is
    // present but returns null.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage(
                  [] { MakeRecord("NoRoot", nullptr, nullptr, nullptr)->GetRootConcreteClass(); }),
              "m_pfnGetRootConcreteClass != NULL");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([] {
                  MakeRecord("NullRoot", nullptr, nullptr, [] {
                      return static_cast<GtmRuntimeClass*>(nullptr);
                  })->GetRootConcreteClass();
              }),
              "pzRuntimeClass != NULL");
}

TEST(GtxGetSchemaFromLibInfoTable, SchemaForTargetTables)
{
    // An empty error text means the call must succeed.
    struct Row {
        const char* name;
        GtmLibInfoTable table;
        uint32_t schema;
        const char* error;
    };
    const Row rows[] = {
        {"GTL 2", {{"GTL", 2}}, 0x8000003C, ""},
        {"GTL 7", {{"GTL", 7}}, 0x8000003C, ""},
        {"GTL 1", {{"GTL", 1}}, 0x80000029, ""},
        {"GTL 0 beside another library", {{"ABC", 9}, {"GTL", 0}}, 0x80000029, ""},
        {"no GTL entry", {{"gtl", 2}}, 0, "cit != zLibInfoTable.end()"},
        {"empty table", {}, 0, "cit != zLibInfoTable.end()"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Reset for each row: when the lookup raises, the assignment never happens and the value
        // must still be 0.
        uint32_t schema = 0;
        EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { schema = GtxGetSchemaFromLibInfoTable(row.table); }),
                  row.error);
        EXPECT_EQ(schema, row.schema);
    }
}

TEST(GtmRuntimeClassTable, LooksUpByClassId)
{
    GtmRuntimeClass* object = GtmObject::GetRuntimeClassStatic();
    const auto extra = MakeRecord("Extra");
    // The table is an array with the class id as index, sized to the largest id plus one. If Extra
    // had id 5, there would be six slots, with 2 and 5 filled and the rest null.
    GtmRuntimeClassTable table({object, extra.get()});
    const uint32_t size = static_cast<uint32_t>(table.m_zRuntimeClassArray.size());
    EXPECT_EQ(size, extra->m_nClassID + 1);
    EXPECT_EQ(table.FindRuntimeClass(object->m_nClassID), object);
    // Listing GtmObject does not bring in its base, so the slot for id 1 stays null.
    EXPECT_EQ(table.FindRuntimeClass(GtmObjectBase::GetRuntimeClassStatic()->m_nClassID), nullptr);
    EXPECT_EQ(table.FindRuntimeClass(size), nullptr);
    EXPECT_EQ(table.GetRuntimeClass(extra->m_nClassID), extra.get());
    // The Get form raises where the Find form returns null, with separate messages for an id
    // beyond the array and for an empty slot. Slot 0 is empty because ids start at 1.
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { table.GetRuntimeClass(size); }),
              "m_zRuntimeClassArray.size() > nClassID");
    EXPECT_EQ(kerneltest::RuntimeErrorMessage([&] { table.GetRuntimeClass(0); }), "pzRuntimeClass != NULL");
    // The three nulls show that old content is replaced, not appended to: two entries remain, in
    // id order. Passing null instead asks for the count alone.
    std::vector<GtmRuntimeClass*> all = {nullptr, nullptr, nullptr};
    EXPECT_EQ(table.GetAllRuntimeClass(&all), 2u);
    EXPECT_EQ(all, (std::vector<GtmRuntimeClass*>{object, extra.get()}));
    EXPECT_EQ(table.GetAllRuntimeClass(nullptr), 2u);
}

} // namespace
