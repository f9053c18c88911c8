#pragma once
#include <memory>
#include <string>

#include "runner/core/channel/encodable_value.h"

namespace vosk {

// One call on a method channel: the method's name and its (possibly null) arguments.
class MethodCall {
 public:
  MethodCall(std::string method_name, std::unique_ptr<EncodableValue> arguments)
      : method_name_(std::move(method_name)),
        arguments_(arguments ? std::move(arguments) : std::make_unique<EncodableValue>()) {}

  const std::string& method_name() const { return method_name_; }
  const EncodableValue* arguments() const { return arguments_.get(); }

 private:
  std::string method_name_;
  std::unique_ptr<EncodableValue> arguments_;
};

}  // namespace vosk
