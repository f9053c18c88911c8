/*
 * Turns method calls into messages and replies into results. InvokeMethod encodes a call and sends
 * it with a callback that decodes the reply envelope and passes it to the caller's MethodResult.
 * On the serving side the registered lambda decodes the call and hands the handler an
 * EncodingMethodResult, which encodes the answer into the messenger's reply. The lambdas capture
 * the codec pointer and not the channel, so a MethodChannel may be destroyed while calls are
 * pending.
 */
#include "runner/core/channel/method_channel.h"

#include <atomic>
#include <mutex>

namespace vosk {
namespace {

// Encodes the answer and hands it to the messenger's reply; safe to answer from any thread.
class EncodingMethodResult : public MethodResult {
 public:
  EncodingMethodResult(BinaryReply reply, const StandardMethodCodec* codec)
      : reply_(std::move(reply)), codec_(codec) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override { Send(codec_->EncodeSuccessEnvelope(result)); }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    Send(codec_->EncodeErrorEnvelope(code, message, details));
  }
  void NotImplementedInternal() override { Send({}); }

 private:
  // The first answer takes the reply out under the lock, so later or competing answers find it
  // empty and do nothing. It is cleared explicitly because a move alone need not leave it empty.
  // The reply runs after the lock is released, so code it calls can use this object again without
  // deadlock.
  void Send(const std::vector<uint8_t>& bytes) {
    BinaryReply reply;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      reply = std::move(reply_);
      reply_ = nullptr;
    }
    if (reply) reply(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  }

  std::mutex mutex_;
  BinaryReply reply_;
  const StandardMethodCodec* codec_;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name, const StandardMethodCodec* codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    messenger_->SetMessageHandler(name_, nullptr);
    return;
  }
  const StandardMethodCodec* codec = codec_;
  messenger_->SetMessageHandler(
      name_, [handler = std::move(handler), codec](const uint8_t* message, size_t size, BinaryReply reply) {
        // The result takes over the reply before decoding, so an unreadable call is answered
        // through the same path as a handled one.
        auto result = std::make_unique<EncodingMethodResult>(std::move(reply), codec);
        std::unique_ptr<MethodCall> call = codec->DecodeMethodCall(message, size);
        if (!call) {
          result->NotImplemented();
          return;
        }
        handler(*call, std::move(result));
      });
}

void MethodChannel::InvokeMethod(const std::string& method, std::unique_ptr<EncodableValue> arguments,
                                 std::unique_ptr<MethodResult> result) const {
  MethodCall call(method, std::move(arguments));
  std::vector<uint8_t> bytes = codec_->EncodeMethodCall(call);
  if (!result) {
    messenger_->Send(name_, bytes.data(), bytes.size(), nullptr);
    return;
  }
  std::shared_ptr<MethodResult> shared(std::move(result));
  const StandardMethodCodec* codec = codec_;
  messenger_->Send(name_, bytes.data(), bytes.size(), [shared, codec](const uint8_t* reply, size_t size) {
    std::optional<MethodReply> decoded = codec->DecodeReplyEnvelope(reply, size);
    if (!decoded) {
      shared->Error("BAD_REPLY", "reply could not be decoded");
      return;
    }
    switch (decoded->kind) {
      case MethodReply::Kind::kSuccess:
        // A success without a value arrives here as a pointer to a value of the null kind, not as
        // a null pointer.
        shared->Success(decoded->value);
        break;
      case MethodReply::Kind::kError:
        shared->Error(decoded->error_code, decoded->error_message,
                      decoded->value.IsNull() ? nullptr : &decoded->value);
        break;
      case MethodReply::Kind::kNotImplemented:
        shared->NotImplemented();
        break;
    }
  });
}

}  // namespace vosk
