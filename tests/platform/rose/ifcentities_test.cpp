// Every early-bound class, select member and aggregate kind, written as IFC4 and IFC2X3 and read
// back by the independent readers: ifc-check must find nothing, web-ifc must see the same
// instances, texts and reals.
#include "platform/rose/generated/ifcentities.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "fixtures/ifc_tools.h"
#include "platform/rose/rose.h"
#include "rosetestdir.h"
#include "everyclassmodel.h"

namespace {

namespace fs = std::filesystem;

// The name labels the test case and its scratch folder, the version configures the design, and the
// schema is the text expected back from both readers.
struct SchemaCase {
  const char* name;
  int version;
  const char* schema;
};

class EveryClassTest : public ::testing::TestWithParam<SchemaCase> {
protected:
  void SetUp() override { IfclibInitialize(); }
  // The case name is part of the folder name, so the two schema runs do not write over each
  // other's every.ifc.
  rosetest::ScratchDir dir_{std::string("every_class_") + GetParam().name};
};

// Keys are upper-case entity names; the test brings the names from the reader's dump to the same
// form before comparing the maps.
std::map<std::string, int> CountByEntity(const RoseDesign& d) {
  std::map<std::string, int> counts;
  for (size_t i = 0; i < d.InstanceCount(); ++i) counts[d.Instance(i)->GetType()->upperName]++;
  return counts;
}

TEST_P(EveryClassTest, WrittenFilePassesTheCheckerAndReadsBackExactly) {
  const SchemaCase& c = GetParam();
  RoseDesign design("every");
  ASSERT_TRUE(IfclibSetSchemaVersion(&design, c.version));
  rosetest::EveryClassModel model(&design, c.version == kRoseSchemaIfc2x3);

  // The model holds every concrete class the toolkit has.
  std::set<const RoseType*> made;
  // Types are compared by the address of their descriptor, the same pointers that rose_ifc_types
  // lists.
  for (size_t i = 0; i < design.InstanceCount(); ++i) made.insert(design.Instance(i)->GetType());
  for (unsigned k = 0; k < rose_ifc_type_count; ++k) {
    const RoseType* t = rose_ifc_types[k];
    if (!t->isSelect && !t->isAbstract) {
      EXPECT_TRUE(made.count(t)) << t->name << " is not in the model";
    }
  }

  RoseP21Writer::SetLineWidth(0);
  design.SetDirectory(dir_.str().c_str());
  design.SetPath("every.ifc");
  ASSERT_TRUE(design.Save()) << design.LastError();
  const std::string file = (dir_.path() / "every.ifc").string();

  ifctools::RunResult check = ifctools::IfcCheck(file);
  EXPECT_EQ(check.status, 0) << check.output;
  // Exit status 0 alone would not show lost instances, so the schema and the instance count in the
  // checker's report must match the design too.
  EXPECT_NE(
      check.output.find(std::string(c.schema) + ", " + std::to_string(design.InstanceCount()) + " instances: clean"),
      std::string::npos)
      << check.output;

  nlohmann::json dump;
  ASSERT_EQ(ifctools::IfcDump(file, &dump), 0) << dump.dump(1);
  EXPECT_EQ(dump["schema"], c.schema);
  std::map<std::string, int> read;
  for (auto& [name, n] : dump["counts"].items()) {
    std::string upper = name;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    read[upper] = n.get<int>();
  }
  EXPECT_EQ(read, CountByEntity(design));

  // The dump is keyed by instance number, "#12" for id 12, so the beam is looked up by its id
  // after the save.
  const nlohmann::json& sets = dump["psets"]["#" + std::to_string(model.beam->GetId())];
  ASSERT_TRUE(sets.is_object()) << dump["psets"].dump(1);
  for (const char* t : rosetest::kTrickyTexts) {
    SCOPED_TRACE(t);
    // Must stop the test when the key is absent: sets is const, and reading a missing key from a
    // const json object is undefined.
    ASSERT_TRUE(sets["Pset_Texts"].contains(t));
    EXPECT_EQ(sets["Pset_Texts"][t], t);
  }
  EXPECT_EQ(sets["Pset_Texts"]["Port"], nlohmann::json({"1", "2", "3"}));
  int k = 0;
  for (double r : rosetest::kTrickyReals) {
    std::string key = "r" + std::to_string(k++);
    SCOPED_TRACE(key);
    ASSERT_TRUE(sets["Pset_Reals"][key].is_number());
    // Compares exactly, without a tolerance: the list includes the smallest and the largest finite
    // positive double, and 1.0 / 3.0, which needs its full digits to survive the text form.
    EXPECT_EQ(sets["Pset_Reals"][key].get<double>(), r);
  }
  EXPECT_EQ(dump["products"]["#" + std::to_string(model.beam->GetId())]["name"], rosetest::kTrickyTexts[0]);
}

INSTANTIATE_TEST_SUITE_P(Schemas, EveryClassTest,
                         ::testing::Values(SchemaCase{"IFC4", kRoseSchemaIfc4, "IFC4"},
                                           SchemaCase{"IFC2X3", kRoseSchemaIfc2x3, "IFC2X3"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A value type unknown to the chosen schema must stop the save instead of being dropped: Save()
// returns false, the error names the type in upper case, and no partly written file stays in the
// folder.
TEST(EveryClass, TypedValueThatIfc2x3LacksFailsTheSaveAndNamesIt) {
  IfclibInitialize();
  rosetest::ScratchDir dir("ifc4_only_value");
  RoseDesign design("x");
  IfclibSetSchemaVersion(&design, kRoseSchemaIfc2x3);
  auto* simple = IfcSimpleValue::NewInDesign(&design);
  simple->_IfcPositiveInteger(3);
  auto* value = IfcValue::NewInDesign(&design);
  value->_IfcSimpleValue(simple);
  auto* p = IfcPropertySingleValue::NewInDesign(&design);
  p->Name("n");
  p->NominalValue(value);
  design.SetDirectory(dir.str().c_str());
  design.SetPath("x.ifc");
  EXPECT_FALSE(design.Save());
  EXPECT_NE(design.LastError().find("IFCPOSITIVEINTEGER"), std::string::npos) << design.LastError();
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

}  // namespace
