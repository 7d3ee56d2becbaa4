// Whole runs: the sample plant converted for Tfas and for Rebro with the shipped model
// library passes ifc-check, and web-ifc reads the BE-Bridge sets with the values that the
// shipped standard tables give (checked by hand against config/*.ini).

#include <gtest/gtest.h>

#include "bimexport/bimexportrun.h"
#include "fixtures/scopedenv.h"

namespace {

using namespace bimexporttest;

// Set and property of one product, found by name, as web-ifc reads them.
std::string PropertyOf(const nlohmann::json& dump, const std::string& product, const std::string& set,
                       const std::string& name) {
  for (const auto& [id, entry] : dump["products"].items()) {
    if (entry.value("name", "") != product) continue;
    const nlohmann::json& sets = dump["psets"][id];
    if (!sets.contains(set) || !sets[set].contains(name)) return "<none>";
    const nlohmann::json& value = sets[set][name];
    return value.is_string() ? value.get<std::string>() : value.dump();
  }
  return "<no product>";
}

TEST(BEBridgeRun, SamplePlantForTfasAndRebro) {
  const struct {
    const char* product;
    const char* set;
    const char* name;
    const char* value;  // the same for both target CADs
  } expected[] = {
      // Cylinder 2 x 57.15 = 114.3: [CYLINDER] 100A; SGP CYLINDER A01-01-02. The group name
      // "主管 100A" is no material code: A00.
      {"P-101", "Pset_BE-Bridge_PipeCommon", "nominal_outer_size_1", "100,114.3"},
      {"P-101", "Pset_BE-Bridge_PipeCommon", "small_material_code", "02"},
      {"P-101", "Pset_BE-Bridge_PipeCommon", "use", "A00"},
      {"P-101", "Pset_BE-Bridge_Common", "connecting_point_2", "2000,0,1500,P102"},
      {"P-101", "Pset_BE-Bridge_Common", "setting_basis_point", "1000,0,1500"},
      {"P-101", "Pset_BE-Bridge_Common", "system_name", "主管 100A : 11"},
      // Flange diameter 210, width 20: [FLANGE] JIS16K 90A 210 20; FLANGE_JIS16K B10-02-13.
      {"FL-101", "Pset_BE-Bridge_PipeCommon", "nominal_outer_size_1", "90,210"},
      {"FL-101", "Pset_BE-Bridge_PipeCommon", "small_material_code", "13"},
      // 400 x 300 duct: searched as (300, 400), [DUCT_STRAIGHT] 300x400; its width is the longer side.
      {"SA-D1 400x300", "Pset_BE-Bridge_RectangularDuctStraight", "wa", "400"},
      {"SA-D1 400x300", "Pset_BE-Bridge_RectangularDuctStraight", "ha", "300"},
      {"SA-D1 400x300", "Pset_BE-Bridge_DuctCommon", "use", "0"},
      {"SA-D1 400x300", "Pset_BE-Bridge_Common", "data_class", "D"},
  };
  for (const char* target : {"Tfas", "Rebro"}) {
    SCOPED_TRACE(target);
    varnox::testing::ScopedTempDir dir;
    const fs::path output = dir.path() / "sample.ifc";
    EnvList env = ShippedModelLibrary();
    env.emplace_back("CVN_IFC_TARGET_CAD", target);
    const ProgramRun run = RunProgram(
        {Program(), std::string(VARNOX_SOURCE_ROOT) + "/examples/sample-plant.xml", output.string()}, dir.path(), env);
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const ProgramRun check = Check(output);
    EXPECT_EQ(check.exitCode, 0) << check.output;
    const nlohmann::json dump = Dump(output);
    ASSERT_TRUE(dump.is_object());
    for (const auto& row : expected) {
      SCOPED_TRACE(std::string(row.product) + " " + row.name);
      EXPECT_EQ(PropertyOf(dump, row.product, row.set, row.name), row.value);
    }
  }
}

}  // namespace
