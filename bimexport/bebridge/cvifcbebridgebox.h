#pragma once
// CVIfcBEBridgeBox: the BE-Bridge sets of one element of its kind.
// A box: an equipment element as piping, or a rectangular duct part.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementbox.h"

class CVIfcBEBridgeBox : public CVIfcBEBridge {
public:
  CVIfcBEBridgeBox(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                   const vxbase::VxmPrimitiveElementBox* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeBox() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementBox* m_kindElement;
};
