#pragma once
// CVIfcBEBridgeReducer: the BE-Bridge sets of one element of its kind.
// A reducer: as piping with its ends ordered large to small by its standard record, or as a circular duct.

#include "bimexport/bebridge/cvifcbebridge.h"
#include "platform/vxbase/vxmprimitiveelementreducer.h"

class CVIfcBEBridgeReducer : public CVIfcBEBridge {
public:
  CVIfcBEBridgeReducer(const CVIfcOutputConfig* config, const CVIfcModelLibrary* library,
                       const vxbase::VxmPrimitiveElementReducer* element)
      : CVIfcBEBridge(config, library, element), m_kindElement(element) {}
  ~CVIfcBEBridgeReducer() override = default;

  PropertySetTable Build() override;

private:
  // E = R + axis, moved off the axis for an eccentric reducer.
  vxbase::VxbCoord3 SmallEnd() const;
  PropertySetTable BuildDuct() const;
  PropertySetTable BuildPipe(const CVIfcPipeStandard& record) const;

  const vxbase::VxmPrimitiveElementReducer* m_kindElement;
};
