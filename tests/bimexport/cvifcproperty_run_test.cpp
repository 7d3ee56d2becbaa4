// The sample plant converted by the bimexport program for every target CAD: the file passes
// ifc-check, and what web-ifc reads back as each product's property sets is exactly the table
// of its element, value for value; equal single values are one instance in the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bimexport/cvifcbuilderparameters.h"
#include "bimexport/cvifcmodellibraryreader.h"
#include "bimexport/cvifcproperty.h"
#include "bimexportrun.h"
#include "fixtures/scopedtempdir.h"
#include "platform/vxbase/vxmfiles.h"
#include "platform/vxbase/vxmprimitiveelements.h"
#include "platform/vxbase/vxuprojectfile.h"

namespace fs = std::filesystem;
using namespace bimexporttest;

namespace {

using SetValues = std::map<std::string, std::map<std::string, std::string>>;

std::string SamplePath() { return std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml"; }

// The property sets of every element of the sample by element name, as the builder makes
// them under the target CAD and the default settings, with the shipped model library. Sets
// without properties are not written.
std::map<std::string, SetValues> ExpectedSets(int32_t targetCAD) {
  vxbase::VxmFiles files;
  vxbase::VxuProjectFile::ReadPrimitiveXmlFile(ConvertUtf8ToWide(SamplePath()), files);
  CVIfcBuilderParameters parameters;
  parameters.m_outputConfig.m_targetCAD = targetCAD;
  const std::string config = std::string(VARNOX_SOURCE_ROOT) + "/config/";
  EXPECT_TRUE(CVIfcModelLibraryReader().Read(config + "PipeModelLibrary.ini", config + "DuctModelLibrary.ini",
                                             parameters.m_modelLibrary));
  const CVIfcProperty builder(&parameters);
  std::map<std::string, SetValues> expected;
  const auto add = [&](const vxbase::VxmPrimitiveElement* element) {
    SetValues& sets = expected[ConvertWideToUtf8(element->GetName())];
    for (const auto& [set, properties] : builder.BuildPropertySets(element)) {
      if (properties.empty()) continue;
      for (const auto& [name, value] : properties) sets[set][name] = value;
    }
  };
  for (const vxbase::VxmPrimitiveModel* model : files.GetPrimitiveModelArray()) {
    for (const vxbase::VxmPrimitiveElement* element : model->GetPrimitiveElementArray()) add(element);
    for (const vxbase::VxmPrimitiveElementSteel* member : model->GetPrimitiveElementSteelArray()) add(member);
  }
  return expected;
}

// The property sets that web-ifc reads for each product, by product name.
std::map<std::string, SetValues> DumpedSets(const nlohmann::json& dump) {
  std::map<std::string, SetValues> dumped;
  for (const auto& [id, product] : dump.at("products").items()) {
    SetValues& sets = dumped[product.at("name").get<std::string>()];
    if (!dump.at("psets").contains(id)) continue;
    for (const auto& [set, properties] : dump.at("psets").at(id).items()) {
      for (const auto& [name, value] : properties.items()) sets[set][name] = value.get<std::string>();
    }
  }
  return dumped;
}

// Values written down from the sample itself, as web-ifc must read them back.
struct SpotValue {
  const char* product;
  const char* set;
  std::map<std::string, std::string> properties;
};

struct TargetRow {
  const char* name;  // also the CVN_IFC_TARGET_CAD text
  int32_t code;
  std::vector<SpotValue> spots;
};

const char kValveName[] = "GV-101 \xE4\xBB\x95\xE5\x88\x87\xE5\xBC\x81";

const TargetRow kTargets[] = {
    {"General",
     0,
     {{kValveName,
       "VX_Pset_PrimitiveElement",
       {{"ElementCategory", "Pipe"}, {"ElementID", "103"}, {"ElementType", "Valve"}, {"Name", kValveName}}},
      {kValveName,
       "VX_Pset_PrimitiveElementValve",
       {{"Axis1", "-115,0,0"},
        {"Axis2", "115,0,0"},
        {"AxisHandle", "0,0,320"},
        {"Connection1", "102"},
        {"Connection2", "104"},
        {"IsAngle", "0"},
        {"LargeMaterialCode", "JIS B 2011"},
        {"MiddleMaterialCode", "10K"},
        {"Radius", "57.15"},
        {"RadiusHandle", "100"},
        {"ReferencePoint", "2135,0,1500"},
        {"SmallMaterialCode", "GATE"}}}}},
    {"Revit",
     1,
     {{"P-101", "Dimensions", {{"Diameter", "114.3 mm"}, {"Length", "2000 mm"}, {"Size", "114.3 mm"}}},
      {"P-101", "Other", {{"Category", "Pipes"}, {"Type", "Round Pipe"}, {"Type Id", "Round Pipe"}}},
      {"EL-101", "Dimensions", {{"Angle", "90 \xC2\xB0"}, {"Size", "114.3 mm-114.3 mm"}}},
      {"C1 H-300x300x10x15", "Structual", {{"Cut Length", "4000 mm"}}}}},
    {"ArchiCAD",
     2,
     {{"C1 H-300x300x10x15", "Pset_BeamCommon", {{"Reference", "C1 H-300x300x10x15"}}},
      {"SA-E1", "Pset_ManufacturerTypeInformation", {{"Manufacturer", ""}, {"ProductionYear", ""}}}}},
    {"Tfas",
     3,
     {{"P-101",
       "VX_Pset_PrimitiveElementCylinder",
       {{"Axis", "2000,0,0"},
        {"Connection1", "-1"},
        {"Connection2", "102"},
        {"Radius", "57.15"},
        {"ReferencePoint", "0,0,1500"}}}}},
    {"Rebro",
     4,
     {{"SA-E1",
       "VX_Pset_PrimitiveElementDuctElbow",
       {{"Axis1", "400,0,0"},
        {"Axis2", "0,400,0"},
        {"Connection1", "201"},
        {"Connection2", "203"},
        {"H", "150"},
        {"Inner shape", "radius"},
        {"Outer shape", "radius"},
        {"Rectangular", "true"},
        {"ReferencePoint", "3000,6000,3000"},
        {"Thickness", "0.8"},
        {"Vec H", "0,0,150"},
        {"Vec W", "0,200,0"},
        {"W", "200"}}}}},
};

class SamplePropertySets : public ::testing::TestWithParam<TargetRow> {};

}  // namespace

TEST_P(SamplePropertySets, CheckedFileCarriesEveryElementsSets) {
  const varnox::testing::ScopedTempDir scratch;
  const fs::path& folder = scratch.path();
  const fs::path output = folder / "sample.ifc";
  EnvList env = ShippedModelLibrary();
  env.emplace_back("CVN_IFC_TARGET_CAD", GetParam().name);
  const ProgramRun run = RunProgram({Program(), SamplePath(), output.string()}, folder, env);
  ASSERT_EQ(run.exitCode, 0) << run.output;

  const ProgramRun check = Check(output);
  EXPECT_EQ(check.exitCode, 0) << check.output;

  const nlohmann::json dump = Dump(output);
  ASSERT_TRUE(dump.is_object()) << "ifc-dump could not read " << output;
  const std::map<std::string, SetValues> expected = ExpectedSets(GetParam().code);
  const std::map<std::string, SetValues> dumped = DumpedSets(dump);
  EXPECT_EQ(dumped.size(), 30u) << "products of the sample";
  for (const auto& [product, sets] : dumped) {
    SCOPED_TRACE(product);
    ASSERT_EQ(expected.count(product), 1u);
    EXPECT_FALSE(sets.empty());
    EXPECT_EQ(sets, expected.at(product));
  }
  // With the default ConvertBEBridge 1, only Tfas and Rebro get BE-Bridge sets.
  const bool tfasOrRebro = GetParam().code == 3 || GetParam().code == 4;
  size_t withBEBridge = 0;
  for (const auto& [product, sets] : dumped) withBEBridge += sets.count("Pset_BE-Bridge_Common");
  EXPECT_EQ(withBEBridge > 0, tfasOrRebro);
  for (const SpotValue& spot : GetParam().spots) {
    SCOPED_TRACE(std::string(spot.product) + " / " + spot.set);
    ASSERT_EQ(dumped.count(spot.product), 1u);
    ASSERT_EQ(dumped.at(spot.product).count(spot.set), 1u);
    EXPECT_EQ(dumped.at(spot.product).at(spot.set), spot.properties);
  }

  // Equal single values are one instance: one per (name, value) in the whole file, so the one
  // category value "Pipe" serves every pipe of the sample.
  const IfcFile file(output);
  std::set<std::pair<std::string, std::string>> seen;
  int pipeCategories = 0;
  for (int id : file.Of("IFCPROPERTYSINGLEVALUE")) {
    const auto key = std::make_pair(file.Text(id, 0), file.At(id).args.at(2));
    EXPECT_TRUE(seen.insert(key).second) << "a second instance of " << key.first << " = " << key.second;
    pipeCategories += key == std::make_pair(std::string("ElementCategory"), std::string("IFCIDENTIFIER('Pipe')"));
  }
  EXPECT_EQ(pipeCategories, 1);
  fs::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(TargetCAD, SamplePropertySets, ::testing::ValuesIn(kTargets),
                         [](const auto& info) { return std::string(info.param.name); });
