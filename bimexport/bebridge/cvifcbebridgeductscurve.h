#pragma once
// CVIfcBEBridgeDuctScurve: the BE-Bridge sets of one element of its kind.
// A rectangular duct S-curve: two opposite bends.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementductscurve.h"

class CVIfcBEBridgeDuctScurve : public CVIfcBEBridge {
public:
  CVIfcBEBridgeDuctScurve(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                          const vxbase::VxmPrimitiveElementDuctScurve* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeDuctScurve() override = default;

  PropertySetTable Build() override;

  // The centre-line radius of the first bend; -1 when the bend angle gives no radius.
  double CalcBendRadius() const;

private:
  const vxbase::VxmPrimitiveElementDuctScurve* m_kindElement;
};
