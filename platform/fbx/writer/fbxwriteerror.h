// WriteError: why a file could not be written; becomes the exporter's status text.
#pragma once

#include <stdexcept>
#include <string>

namespace fbxsdk::detail {

class WriteError : public std::runtime_error {
public:
  explicit WriteError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace fbxsdk::detail
