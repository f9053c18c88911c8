#pragma once
#include <functional>
#include <string>

#include "runner/core/channel/encodable_value.h"

namespace vosk {

// The answer to one method call. Exactly one of the three is given; later ones are ignored.
// The served side's results may be answered from any thread.
class MethodResult {
 public:
  virtual ~MethodResult() = default;
  void Success(const EncodableValue& result) { SuccessInternal(&result); }
  void Success() { SuccessInternal(nullptr); }
  void Error(const std::string& error_code, const std::string& error_message = std::string(),
             const EncodableValue* error_details = nullptr) {
    ErrorInternal(error_code, error_message, error_details);
  }
  void NotImplemented() { NotImplementedInternal(); }

 protected:
  virtual void SuccessInternal(const EncodableValue* result) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) = 0;
  virtual void NotImplementedInternal() = 0;
};

// A result made of three callbacks, for the calling side.
class MethodResultFunctions : public MethodResult {
 public:
  using SuccessHandler = std::function<void(const EncodableValue* result)>;
  using ErrorHandler =
      std::function<void(const std::string& code, const std::string& message, const EncodableValue* details)>;
  using NotImplementedHandler = std::function<void()>;

  MethodResultFunctions(SuccessHandler on_success, ErrorHandler on_error, NotImplementedHandler on_not_implemented)
      : on_success_(std::move(on_success)),
        on_error_(std::move(on_error)),
        on_not_implemented_(std::move(on_not_implemented)) {}

 protected:
  void SuccessInternal(const EncodableValue* result) override {
    if (on_success_) on_success_(result);
  }
  void ErrorInternal(const std::string& code, const std::string& message, const EncodableValue* details) override {
    if (on_error_) on_error_(code, message, details);
  }
  void NotImplementedInternal() override {
    if (on_not_implemented_) on_not_implemented_();
  }

 private:
  SuccessHandler on_success_;
  ErrorHandler on_error_;
  NotImplementedHandler on_not_implemented_;
};

}  // namespace vosk
