// The three wrappers: each reads back from a model archive into its own class with what its base
// carries, writes back the same bytes, and the element wrappers belong to no owner scope.
#include "qomall/qom/src/gtl_model/gtmannotationwrapper.h"
#include "qomall/qom/src/gtl_model/gtmelementwrapper.h"
#include "qomall/qom/src/gtl_model/gtmobjectwrapper.h"

#include "fixtures/polygonvolumefixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace gtl;

namespace {

// Runs one round trip per wrapper class: an object is created from its runtime class, stored to
// bytes, loaded into a second family and stored again, and the two byte strings must match. The
// writer family lives for a whole row, while each archive form gets a fresh reader. Objects that
// cast to GtmElement also carry a text property, which must come back from the load.
TEST(GtmWrappers, ReadBackIntoTheirOwnClassAndWriteBackTheSameBytes)
{
    struct Row {
        const char* name;
        const GtmRuntimeClass* cls;
        // Tells whether the loaded object must cast to GtmElement, so a failed cast stops the test
        // instead of silently skipping the property checks.
        bool element;
    };
    const Row rows[] = {
        {"element wrapper", GtmElementWrapper::GetRuntimeClassStatic(), true},
        {"annotation wrapper", GtmAnnotationWrapper::GetRuntimeClassStatic(), true},
        {"object wrapper", GtmObjectWrapper::GetRuntimeClassStatic(), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        kerneltest::ElementFamily writer;
        const GtmSmartPtr<GtmObject> made = GtxCreateObjectByRuntimeClass(writer.get(), row.cls);
        ASSERT_FALSE(made.IsNull());
        EXPECT_EQ(made->GetRuntimeClass(), row.cls);
        if (auto* element = GtxDynamicCast<GtmElement>(made.Get())) {
            element->SetTextProperty("Name", "wrapped");
            EXPECT_TRUE(element->GetElementOwnerScope().IsNull());
        }
        // The same object is stored in both forms, so the first store must leave it fit for the
        // second.
        for (uint32_t extended : {polyvol::kNotExtended, polyvol::kExtended}) {
            SCOPED_TRACE(extended);
            const polyvol::Bytes bytes = polyvol::StoreWhole(writer, made, extended);
            kerneltest::ElementFamily reader;
            const auto loaded = polyvol::LoadWhole<GtmObject>(bytes, reader, extended);
            ASSERT_FALSE(loaded.IsNull());
            EXPECT_EQ(loaded->GetRuntimeClass(), row.cls);
            if (row.element) {
                auto* element = GtxDynamicCast<GtmElement>(loaded.Get());
                ASSERT_NE(element, nullptr);
                std::string name;
                EXPECT_TRUE(element->GetTextProperty("Name", &name));
                EXPECT_EQ(name, "wrapped");
                EXPECT_TRUE(element->GetElementOwnerScope().IsNull());
            }
            // The loaded object is stored through the family it was loaded into; comparing whole
            // byte strings also covers content that has no check of its own above.
            EXPECT_EQ(polyvol::StoreWhole(reader, loaded, extended), bytes);
        }
        if (auto* element = GtxDynamicCast<GtmElement>(made.Get())) {
            element->GetGenericRUHList();
            element->DeleteElement(); // no owner scope to tell; the relation list goes
            EXPECT_EQ(element->FindGenericRUHList(), nullptr);
        }
    }
}

} // namespace
