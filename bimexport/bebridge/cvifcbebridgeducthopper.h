#pragma once
// CVIfcBEBridgeDuctHopper: the BE-Bridge sets of one element of its kind.
// A rectangular duct hopper (transition); without a standard record its own sizes.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementducthopper.h"

class CVIfcBEBridgeDuctHopper : public CVIfcBEBridge {
public:
  CVIfcBEBridgeDuctHopper(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                          const vxbase::VxmPrimitiveElementDuctHopper* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeDuctHopper() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementDuctHopper* m_kindElement;
};
