/*
 * Stores an outcome; success drops any message passed with it, which keeps GetErrorString empty.
 */
#include "platform/fbx/fbxstatus.h"

namespace fbxsdk {

void FbxStatus::SetCode(EStatusCode code, const std::string& message) {
  code_ = code;
  message_ = code == eSuccess ? std::string() : message;
}

}  // namespace fbxsdk
