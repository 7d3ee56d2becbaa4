#pragma once
// A design with its value caches, a model to build elements in, and the conversion log
// captured in a temporary file: what the tests of both shape converters (faceted and swept)
// build on.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bimexport/cvifclog.h"
#include "bimexport/cvifcoutputconfig.h"
#include "bimexport/cvifcvalueelementarray.h"
#include "bimexport/shapedata/cvifcshapefacetedbrep.h"
#include "bimexport/shapedata/cvifcshapesweptsolid.h"
#include "platform/rose/rose.h"
#include "platform/vxbase/vxmprimitivemodel.h"
#include "tests/bimexport/shapedata/describeitem.h"
#include "fixtures/openlog.h"
#include "fixtures/scopedtempdir.h"

class ShapeConverterFixture : public ::testing::Test {
protected:
  ShapeConverterFixture() {
    IfclibInitialize();
    values.Initialize();
    values.SetDesign(&design);
    logPath = scratch.File("shape.log");
    CVIfcLog::Open(logPath, 1);
  }
  ~ShapeConverterFixture() override { CVIfcLog::Close(); }

  IfcShapeRepresentation* ConvertSwept(const vxbase::VxmPrimitiveElement& element, bool arbitrarySteel = false) {
    CVIfcShapeSweptSolid converter(&design, &config, &values, &element, arbitrarySteel);
    return converter.Convert();
  }
  IfcShapeRepresentation* ConvertFaceted(const vxbase::VxmPrimitiveElement& element) {
    CVIfcShapeFacetedBrep converter(&design, &config, &values, &element);
    return converter.Convert();
  }

  // One description per item of the representation, in order.
  static std::vector<std::string> Describe(IfcShapeRepresentation* representation) {
    std::vector<std::string> lines;
    if (!representation) return lines;
    for (size_t i = 0; i < representation->Items()->Size(); ++i) {
      lines.push_back(describeitem::Item(representation->Items()->Get(i)));
    }
    return lines;
  }

  // The log lines written so far that carry the prefix.
  std::vector<std::string> LogLines(const std::string& prefix) const {
    std::istringstream in(varnox::testing::LogTextSoFar(logPath));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line.substr(prefix.size()));
    }
    return lines;
  }
  std::vector<std::string> Warnings() const { return LogLines("[WARNING] : "); }
  std::string LogText() const { return varnox::testing::LogTextSoFar(logPath); }
  size_t CountInstances(const RoseType* type) const {
    size_t count = 0;
    for (size_t i = 0; i < design.InstanceCount(); ++i) count += design.Instance(i)->IsA(type) ? 1 : 0;
    return count;
  }

  // The styled items of the design that style the item.
  std::vector<IfcStyledItem*> StylesOf(IfcRepresentationItem* item) const {
    std::vector<IfcStyledItem*> styles;
    for (size_t i = 0; i < design.InstanceCount(); ++i) {
      auto* styled = RoseCast<IfcStyledItem>(design.Instance(i));
      if (styled && styled->Item() == item) styles.push_back(styled);
    }
    return styles;
  }

  RoseDesign design{"shapes"};
  CVIfcValueElementArray values;
  CVIfcOutputConfig config;
  vxbase::VxmPrimitiveModel model{3, 0};
  vxbase::VxmPrimitiveGroup& group = model.AddRootPrimitiveGroup(1, u"Line 1");
  varnox::testing::ScopedTempDir scratch;
  varnox::testing::LogsNamedWhileOpen namedLog;  // read while open
  std::string logPath;
};

// The swept-solid converter's tests convert with it by default.
class SweptSolidFixture : public ShapeConverterFixture {
protected:
  IfcShapeRepresentation* Convert(const vxbase::VxmPrimitiveElement& element, bool arbitrarySteel = false) {
    return ConvertSwept(element, arbitrarySteel);
  }
};
