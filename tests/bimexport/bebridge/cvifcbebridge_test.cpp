// The shared entries of the BE-Bridge builders: material codes, data class, connection texts,
// header entries, the split of library codes and the dispatcher.

#include "bimexport/bebridge/cvifcbebridge.h"

#include <gtest/gtest.h>

#include <optional>

#include "fixtures/bimexport/bebridgeplant.h"

namespace {

using namespace vxbase;

// The shared entries without a kind's sets.
struct Probe : CVIfcBEBridge {
  using CVIfcBEBridge::CVIfcBEBridge;
  PropertySetTable Build() override { return {}; }
};

TEST(CVIfcBEBridge, MaterialCodeTables) {
  const PipeMaterialCodeSet& pipe = GetPipeMaterialCodeSet();
  // 105 is what runs from 00 up to A32, B23, C16, D16, E03 and F09 add up to: 33 + 24 + 17 + 17 +
  // 4 + 10.
  EXPECT_EQ(pipe.size(), 105u);
  for (const char* code : {"A00", "A32", "B23", "C16", "D16", "E03", "F09"}) EXPECT_EQ(pipe.count(code), 1u) << code;
  // A33, B24, C17, E04 and F10 each lie one above a code that must be present, so a run that is
  // too long fails here.
  for (const char* code : {"A33", "B24", "C17", "E04", "F10", "G00", "A5"}) EXPECT_EQ(pipe.count(code), 0u) << code;
  const DuctMaterialCodeMap& duct = GetDuctMaterialCodeMap();
  EXPECT_EQ(duct.size(), 33u);
  // The duct value is the number of the code without its leading zero, so X07 gives 7 and not 07.
  EXPECT_EQ(duct.at("X00"), "0");
  EXPECT_EQ(duct.at("X07"), "7");
  EXPECT_EQ(duct.at("X32"), "32");
  EXPECT_EQ(duct.count("X33"), 0u);
}

// "use" of a cylinder (pipe kind) or a straight duct in a group of the given name.
struct UseCase {
  const char* name;
  int32_t targetCAD;
  bool duct;                                // a straight duct instead of a cylinder
  bool exportAsDuct;                        // ExportPipeAsDuct on and the cylinder named with the duct word
  std::optional<std::u16string> groupName;  // none: the element has no group
  const char* expected;
};

// A code is read from the start of the group name, with letter case and full-width forms evened
// out. A name without a listed code gives A00 for a pipe and 0 for a duct, while an element
// without a group gives an empty text. For Rebro, and for a general duct, the name is not used:
// "A05 line" still gives A00.
TEST(CVIfcBEBridge, MaterialCodeFromGroupName) {
  const UseCase cases[] = {
      {"Tfas lower-case b12", 3, false, false, u"b12 line", "B12"},
      {"Tfas B24 beyond the B codes", 3, false, false, u"B24 line", "A00"},
      {"Tfas two-character name", 3, false, false, u"A5", "A00"},
      {"Tfas full-width c05", 3, false, false, u"\uFF43\uFF10\uFF15 hot water", "C05"},
      {"Rebro ignores the name", 4, false, false, u"A05 line", "A00"},
      {"Tfas pipe without group", 3, false, false, std::nullopt, ""},
      {"Tfas duct x07", 3, true, false, u"x07 supply", "7"},
      {"Tfas duct full-width x05", 3, true, false, u"\uFF58\uFF10\uFF15 Supply", "5"},
      {"Tfas duct X33", 3, true, false, u"X33", "0"},
      {"Tfas duct short name", 3, true, false, u"X1", "0"},
      {"General duct", 0, true, false, u"X07", "0"},
      {"Tfas duct without group", 3, true, false, std::nullopt, ""},
      {"Tfas pipe exported as duct takes the duct code", 3, false, true, u"X12 duct line", "12"},
  };
  for (const UseCase& row : cases) {
    SCOPED_TRACE(row.name);
    VxmFiles files;
    VxmPrimitiveModel& model = files.AddPrimitiveModel(0, row.targetCAD);
    // Owns the element when the row has no group; otherwise the group takes ownership and this
    // stays null.
    std::unique_ptr<VxmPrimitiveElement> loose;
    VxmPrimitiveElement* element = nullptr;
    // To be called once per row: it hands the raw pointer from new to an owner and sets element,
    // which the probe needs afterwards.
    auto make = [&](auto* typed) {
      if (row.groupName) {
        element = &model.AddRootPrimitiveGroup(1, *row.groupName)
                       .AddChildPrimitiveElement(std::unique_ptr<VxmPrimitiveElement>(typed));
      } else {
        loose.reset(typed);
        element = typed;
      }
    };
    if (row.duct) {
      make(new VxmPrimitiveElementDuctStraight());
    } else {
      make(new VxmPrimitiveElementCylinder());
    }
    CVIfcOutputConfig config;
    config.m_targetCAD = row.targetCAD;
    config.m_exportPipeAsDuct = row.exportAsDuct;
    const CVIfcModelLibrary library;
    const Probe probe(&config, &library, element);
    EXPECT_EQ(probe.GetMaterialCode(), row.expected);
    // The condition groups as (duct or exportAsDuct), so a cylinder counts as a duct once the
    // export option is on.
    EXPECT_EQ(probe.GetDataClass(), row.duct || row.exportAsDuct ? "D" : "P");
  }
}

TEST(CVIfcBEBridge, DataClassFollowsFlowElementType) {
  bebridgetest::Plant plant;
  auto& cylinder = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(1, u"P-1");
  auto& duct = plant.ducts.AddChildPrimitiveElement<VxmPrimitiveElementDuctStraight>(2, u"D-2");
  const CVIfcModelLibrary library;
  // -1 shows that the choice is zero against non-zero, not a comparison with 1.
  for (const int32_t flow : {0, 1, -1}) {
    SCOPED_TRACE(flow);
    CVIfcOutputConfig config;
    config.m_flowElementType = flow;
    EXPECT_EQ(Probe(&config, &library, &cylinder).GetDataClass(), flow == 0 ? "P" : "D");
    EXPECT_EQ(Probe(&config, &library, &duct).GetDataClass(), "D");
  }
}

// A connected end gives the prefix and the number set for it, P12 for end 3 of the tee. An end
// that is unset or that the kind lacks gives 0, and a null element gives an empty text.
TEST(CVIfcBEBridge, ConnectionTexts) {
  bebridgetest::Plant plant;
  auto& tee = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementTee>(1, u"T-1");
  tee.SetConnection1(10);
  tee.SetConnection3(12);
  auto& cylinder = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(2, u"P-2");
  cylinder.SetConnection1(5);
  auto& flange = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementFlange>(3, u"F-3");
  // Set so that the 0 expected for the flange comes from its kind and not from an unset end.
  flange.SetConnection1(9);
  const CVIfcOutputConfig config;
  const CVIfcModelLibrary library;
  const struct {
    const char* name;
    const VxmPrimitiveElement* element;
    int end;
    const char* expected;
  } cases[] = {
      {"tee branch end 3", &tee, 3, "P12"},
      {"tee end 1", &tee, 1, "P10"},
      {"tee end 2 unconnected", &tee, 2, "0"},
      {"cylinder end 1", &cylinder, 1, "P5"},
      {"cylinder has no end 3", &cylinder, 3, "0"},
      {"flange ends have no connection text", &flange, 1, "0"},
      {"no element", nullptr, 1, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Probe(&config, &library, row.element).GetConnectionText(row.end, "P"), row.expected);
  }
}

TEST(CVIfcBEBridge, HeaderEntries) {
  bebridgetest::Plant plant;
  auto& grouped = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementCylinder>(1, u"P-1");
  VxmPrimitiveElementCylinder loose;
  CVIfcOutputConfig config;
  config.m_psetVersion = "1.3";
  const CVIfcModelLibrary library;
  const PropertyMultimap header = Probe(&config, &library, &grouped).CreateHeaderProperties(42);
  // The whole multimap is compared, so an extra or repeated entry fails as well as a wrong value.
  EXPECT_EQ(
      header,
      (PropertyMultimap{
          {"pset_version", "1.3"}, {"sequence_number", "42"}, {"system_name", "b12 Line : 4"}, {"version", "6.1"}}));
  // Without a group there is no system to name, and the entry is left out rather than written
  // empty.
  EXPECT_EQ(Probe(&config, &library, &loose).CreateHeaderProperties(1).count("system_name"), 0u);
}

// The code is cut at its first two dashes and the rest stays in the small part, so B01-06-88-9
// ends in 88-9. Empty parts are accepted; fewer than two dashes is a failure.
TEST(CVIfcBEBridge, SplitMaterialCode) {
  const struct {
    const char* code;
    bool split;
    const char* large;
    const char* middle;
    const char* small;
  } cases[] = {
      {"A01-01-02", true, "A01", "01", "02"},
      {"B01-06-88-9", true, "B01", "06", "88-9"},
      {"--", true, "", "", ""},
      {"B01-06", false, "l", "m", "s"},
      {"B01", false, "l", "m", "s"},
      {"", false, "l", "m", "s"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.code);
    // Marker values: a failed split must leave the three outputs as they were.
    std::string large = "l", middle = "m", small = "s";
    EXPECT_EQ(CVIfcBEBridge::SplitMaterialCode(row.code, large, middle, small), row.split);
    EXPECT_EQ(large, row.large);
    EXPECT_EQ(middle, row.middle);
    EXPECT_EQ(small, row.small);
  }
}

TEST(CVIfcBEBridge, KindsWithoutBuilderGetNoSets) {
  bebridgetest::Plant plant;
  const CVIfcOutputConfig config;
  const CVIfcModelLibrary library;
  auto& plane = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementPlane>(1, u"Plane");
  EXPECT_TRUE(CVIfcBEBridge::BuildForElement(config, library, plane).empty());
  auto& steel = plant.pipes.AddChildPrimitiveElement<VxmPrimitiveElementSteelHSection>(2, u"H");
  EXPECT_TRUE(CVIfcBEBridge::BuildForElement(config, library, steel).empty());
}

}  // namespace
