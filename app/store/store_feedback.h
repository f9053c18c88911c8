#pragma once
#include <QString>
#include <exception>

#include "app/foundation/text_lookup.h"

namespace vosk {

// The store screens' toasts through the application's UiHost: texts by message key, and a
// caught failure as its display text (unexpected ones also reach the error reporter).
class StoreFeedback {
 public:
  static QString text(const char* key, const TextLookup::Params& params = {});
  static void success(const char* key, const TextLookup::Params& params = {});
  static void info(const char* key);
  static void warning(const char* key, const TextLookup::Params& params = {});
  static void error(const char* key);
  static void showError(std::exception_ptr failure);
};

}  // namespace vosk
