// FbxStatus: the outcome of an exporter operation, with its error text.
#pragma once

#include <string>

namespace fbxsdk {

class FbxStatus {
public:
  enum EStatusCode { eSuccess = 0, eFailure, eInvalidParameter, eInvalidFileVersion, eInvalidFile };

  EStatusCode GetCode() const { return code_; }
  // The error text of the last failure; empty after success.
  const char* GetErrorString() const { return message_.c_str(); }
  void SetCode(EStatusCode code, const std::string& message = {});
  void Clear() { SetCode(eSuccess); }
  bool Error() const { return code_ != eSuccess; }

private:
  EStatusCode code_ = eSuccess;
  std::string message_;
};

}  // namespace fbxsdk
