// FbxIOPluginRegistry: the writers an exporter can use, numbered by writer format.
#pragma once

namespace fbxsdk {

class FbxIOPluginRegistry {
public:
  // The writer format of the native (binary) FBX writer.
  int GetNativeWriterFormat() const;
  // The number of writers; formats are 0 to count - 1.
  int GetWriterFormatCount() const;
  // True when the writer of `format` writes FBX.
  bool WriterIsFBX(int format) const;
  // The writer's description ("FBX binary (*.fbx)"), or "" for an unknown format.
  const char* GetWriterFormatDescription(int format) const;
};

}  // namespace fbxsdk
