#pragma once
// CVIfcBEBridgeTee: the BE-Bridge sets of one element of its kind.
// A tee: run ends 1 and 2, branch end 3; as piping or as a circular duct tee.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementtee.h"

class CVIfcBEBridgeTee : public CVIfcBEBridge {
public:
  CVIfcBEBridgeTee(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                   const vxbase::VxmPrimitiveElementTee* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeTee() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementTee* m_kindElement;
};
