/*
 * Supplies the answers for a point reader that overrides none of the optional queries: no box, no
 * names, no layers to copy, a finish that succeeds.
 */
#include "qomall/qom/src/gtl_model/gtmeppointreader.h"

namespace gtl {

bool g_bGtmEpUsesGatheredNodeDataDefault = false;

GtmEpPointReader::~GtmEpPointReader() = default;

bool GtmEpPointReader::HasPointIdentifiers(uint64_t)
{
    // Both calls are virtual, so overriding either layer query changes this answer too.
    return HasPointLayers() || HasNodeLayers();
}
bool GtmEpPointReader::UsesGatheredNodeData()
{
    return g_bGtmEpUsesGatheredNodeDataDefault;
}
bool GtmEpPointReader::GetBoundingBox(float*)
{
    return false;
}
const char* GtmEpPointReader::GetSourceName()
{
    return nullptr;
}
const char* GtmEpPointReader::GetPrimitiveStorageName()
{
    return nullptr;
}
uint32_t GtmEpPointReader::GetMaxActiveOutOfCoreElement()
{
    return 300;
}
bool GtmEpPointReader::CopyLayersTo(GtmPointCloud*)
{
    return false;
}
bool GtmEpPointReader::Finish(GtmPointCloud*)
{
    return true;
}

} // namespace gtl
