#pragma once
// CVIfcOutputConfig: every setting of one bimexport run, with the defaults of a run that
// reads no configuration. Read overlays the user configuration (sections "ExportIFC" and
// "ExportIfcFile") and the CVN_IFC_* environment variables; the builder and the element
// converters read the fields directly and ask the decision operations below.

#include <cstdint>
#include <string>

namespace vxbase {
class VxmPrimitiveElement;
class VxmPrimitiveElementSteel;
class VxmPrimitiveGroup;
}  // namespace vxbase

class CVIfcOutputConfig {
public:
  // Target CAD codes.
  enum TargetCad : int32_t {
    TARGET_GENERAL = 0,
    TARGET_REVIT = 1,
    TARGET_ARCHICAD = 2,
    TARGET_TFAS = 3,
    TARGET_REBRO = 4
  };
  // Shape kinds returned by GetShapeKind.
  enum ShapeKind : int { SHAPE_SWEPT_SOLID = 0, SHAPE_FACETED_BREP = 1 };

  CVIfcOutputConfig() = default;
  CVIfcOutputConfig(const CVIfcOutputConfig&) = default;
  CVIfcOutputConfig& operator=(const CVIfcOutputConfig&) = default;
  virtual ~CVIfcOutputConfig() = default;

  // Overlays configuration and environment on the current values, row by row.
  void Read();
  // "PsetVersion" / CVN_IFC_PSET_VERSION: taken as written when it parses whole as a number.
  void ReadPsetVersion();
  // "BEBridgeVersion" / CVN_IFC_BE_BRIDGE_VERSION: as ReadPsetVersion.
  void ReadBEBridgeVersion();

  // 1 (faceted B-rep) or 0 (swept solid) for the element under the target CAD; 0 for null.
  int GetShapeKind(const vxbase::VxmPrimitiveElement* element) const;
  // FlowElementType: 0 type objects by element kind, 1 pipe kinds as duct types, -1 unrecognised.
  int32_t GetFlowElementType() const { return m_flowElementType; }
  // 1 when the steel member is written with an arbitrary closed profile, else 0; 0 for null.
  int IsArbitrarySteel(const vxbase::VxmPrimitiveElementSteel* member) const;
  // Whether a piping element goes out as a duct: its name, or the name of a group on its
  // way up, holds the duct word while ExportPipeAsDuct is on.
  bool IsPipeExportedAsDuct(const vxbase::VxmPrimitiveElement* element) const;
  // Whether the group or one of its ancestors is named with the duct word (ExportPipeAsDuct on).
  bool IsGroupExportedAsDuct(const vxbase::VxmPrimitiveGroup* group) const;
  // "duct" (names of 4 or more characters) or the katakana word, after folding full-width
  // characters to ASCII and lower-casing ASCII capitals; false for names under 3 characters.
  static bool ContainsDuctWord(const std::u16string& name);

  int32_t m_resultCode = 0;                  // 12 when a needed model library cannot be read
  int32_t m_debugLevel = 0;                  // copy of the process-wide debug level
  std::string m_psetVersion = "1.2";         // BE-Bridge property-set version text
  std::string m_beBridgeVersion = "6.1";     // BE-Bridge convention version text
  int32_t m_convertVXPset = 1;               // 1: write the product's own property sets
  int32_t m_convertBEBridge = 1;             // 0 never, 1 for Tfas and Rebro, 2 for every target
  int32_t m_pipeLayer = 2;                   // layer mode of piping elements, 0..2
  int32_t m_ductLayer = 2;                   // layer mode of duct elements, 0..2
  int32_t m_targetCAD = TARGET_GENERAL;      // TargetCad code
  int32_t m_prioritizeFacetPipe = 0;         // 1: faceted B-reps for the pipe kinds left to it
  int32_t m_prioritizeFacetDuct = 0;         // 1: faceted B-reps for straight ducts and connections
  int32_t m_prioritizeArbitrarySteel = 0;    // 1: every steel member with an arbitrary profile
  int32_t m_flowElementType = 0;             // 0 by kind, 1 pipe kinds as duct types, -1 unrecognised
  bool m_exportPipeAsDuct = false;           // piping named with the duct word becomes duct
  double m_pipeStandardSizeTolerance = 1.0;  // pipe standard-size look-up tolerance, >= 1e-6 after Read
  double m_ductStandardSizeTolerance = 1.0;  // duct standard-size look-up tolerance, >= 1e-6 after Read
};
