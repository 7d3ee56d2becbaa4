/*
 * Answers questions about writers by passing them on to the functions of the writer table, so it
 * holds no state; a format counts as FBX whenever FindWriter knows it.
 */
#include "platform/fbx/fbxiopluginregistry.h"

#include "platform/fbx/writer/fbxfileversions.h"

namespace fbxsdk {

int FbxIOPluginRegistry::GetNativeWriterFormat() const { return detail::NativeWriterFormat(); }

int FbxIOPluginRegistry::GetWriterFormatCount() const { return static_cast<int>(detail::Writers().size()); }

bool FbxIOPluginRegistry::WriterIsFBX(int format) const { return detail::FindWriter(format) != nullptr; }

const char* FbxIOPluginRegistry::GetWriterFormatDescription(int format) const {
  const detail::WriterInfo* writer = detail::FindWriter(format);
  return writer ? writer->description : "";
}

}  // namespace fbxsdk
