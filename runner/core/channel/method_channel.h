#pragma once
// A named channel of method calls. The serving side sets a handler; the calling side invokes
// methods and gets each answer later on its own dispatcher.
#include <functional>
#include <memory>
#include <string>

#include "runner/core/channel/binary_messenger.h"
#include "runner/core/channel/method_call.h"
#include "runner/core/channel/method_result.h"
#include "runner/core/channel/standard_codec.h"

namespace vosk {

using MethodCallHandler = std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, std::string name,
                const StandardMethodCodec* codec = &StandardMethodCodec::GetInstance());
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // Serving side. A null handler stops serving. Calls that cannot be decoded get the empty
  // (not implemented) reply; a result dropped without an answer is answered empty as well.
  void SetMethodCallHandler(MethodCallHandler handler) const;

  // Calling side. `result` (optional) receives the answer later on this side's dispatcher; an
  // unreadable reply arrives as the error "BAD_REPLY".
  void InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                    std::unique_ptr<MethodResult> result = nullptr) const;

 private:
  BinaryMessenger* messenger_;
  std::string name_;
  const StandardMethodCodec* codec_;
};

}  // namespace vosk
