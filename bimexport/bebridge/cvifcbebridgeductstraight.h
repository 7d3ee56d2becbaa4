#pragma once
// CVIfcBEBridgeDuctStraight: the BE-Bridge sets of one element of its kind.
// A rectangular straight duct.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementductstraight.h"

class CVIfcBEBridgeDuctStraight : public CVIfcBEBridge {
public:
  CVIfcBEBridgeDuctStraight(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                            const vxbase::VxmPrimitiveElementDuctStraight* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeDuctStraight() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementDuctStraight* m_kindElement;
};
