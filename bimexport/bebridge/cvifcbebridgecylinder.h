#pragma once
// CVIfcBEBridgeCylinder: the BE-Bridge sets of one element of its kind.
// A straight pipe: as piping, or as a circular straight duct.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementcylinder.h"

class CVIfcBEBridgeCylinder : public CVIfcBEBridge {
public:
  CVIfcBEBridgeCylinder(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                        const vxbase::VxmPrimitiveElementCylinder* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeCylinder() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementCylinder* m_kindElement;
};
