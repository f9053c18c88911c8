#pragma once
// The standard binary codec of the channels: values, method calls and reply envelopes.
// Little-endian; sizes are one byte below 254, else 254 + uint16 or 255 + uint32; typed lists
// are aligned to their element size from the start of the message. Decoding never trusts the
// bytes: every length is checked against what is left and nesting is bounded.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/core/channel/encodable_value.h"
#include "runner/core/channel/method_call.h"

namespace vosk {

class StandardMessageCodec {
 public:
  static const StandardMessageCodec& GetInstance();

  std::vector<uint8_t> EncodeMessage(const EncodableValue& value) const;
  // Null for malformed bytes (truncated, unknown kind, trailing bytes, nesting too deep).
  std::unique_ptr<EncodableValue> DecodeMessage(const uint8_t* data, size_t size) const;
  std::unique_ptr<EncodableValue> DecodeMessage(const std::vector<uint8_t>& bytes) const {
    return DecodeMessage(bytes.data(), bytes.size());
  }

  // Building blocks shared with the method codec.
  static void WriteValue(const EncodableValue& value, std::vector<uint8_t>& out);
  // Reads one value at `pos`, advancing it; false on malformed input.
  static bool ReadValue(const uint8_t* data, size_t size, size_t& pos, EncodableValue& out);

  static constexpr int kMaxDepth = 128;
};

// A reply as it arrives: success with a value, an error with code, message and details, or
// the empty reply that means no handler is registered for the channel or the method.
struct MethodReply {
  enum class Kind { kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kNotImplemented;
  EncodableValue value;  // success value, or error details
  std::string error_code;
  std::string error_message;
};

class StandardMethodCodec {
 public:
  static const StandardMethodCodec& GetInstance();

  std::vector<uint8_t> EncodeMethodCall(const MethodCall& call) const;
  std::unique_ptr<MethodCall> DecodeMethodCall(const uint8_t* data, size_t size) const;

  std::vector<uint8_t> EncodeSuccessEnvelope(const EncodableValue* result = nullptr) const;
  std::vector<uint8_t> EncodeErrorEnvelope(const std::string& code, const std::string& message,
                                           const EncodableValue* details = nullptr) const;
  // An empty reply decodes as not implemented; malformed bytes give nullopt.
  std::optional<MethodReply> DecodeReplyEnvelope(const uint8_t* data, size_t size) const;
};

}  // namespace vosk
