#pragma once
// CVIfcBEBridgeValve: the BE-Bridge sets of one element of its kind.
// A valve matched to its standard record (piping only); its own IFC standard codes are its material codes.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementvalve.h"

class CVIfcBEBridgeValve : public CVIfcBEBridge {
public:
  CVIfcBEBridgeValve(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                     const vxbase::VxmPrimitiveElementValve* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeValve() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementValve* m_kindElement;
};
