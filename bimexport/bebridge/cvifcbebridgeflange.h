#pragma once
// CVIfcBEBridgeFlange: the BE-Bridge sets of one element of its kind.
// A flange matched to its standard record (piping only); a flange with one connected end is a blank flange.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementflange.h"

class CVIfcBEBridgeFlange : public CVIfcBEBridge {
public:
  CVIfcBEBridgeFlange(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                      const vxbase::VxmPrimitiveElementFlange* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeFlange() override = default;

  PropertySetTable Build() override;

private:
  const vxbase::VxmPrimitiveElementFlange* m_kindElement;
};
