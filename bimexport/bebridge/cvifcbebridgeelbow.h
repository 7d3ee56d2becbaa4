#pragma once
// CVIfcBEBridgeElbow: the BE-Bridge sets of one element of its kind.
// An elbow matched to its standard record: as piping (SHORT/LONG keys) or as a circular duct elbow.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementelbow.h"

class CVIfcBEBridgeElbow : public CVIfcBEBridge {
public:
  CVIfcBEBridgeElbow(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                     const vxbase::VxmPrimitiveElementElbow* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeElbow() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementElbow* m_kindElement;
};
