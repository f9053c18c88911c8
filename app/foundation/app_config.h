#pragma once
#include "app/foundation/app_enums.h"

#include <QString>

namespace vosk {

// The application's built-in configuration: the build flavor and the API base URL every
// service client starts from. Absent until the bootstrap calls init; reading it before that
// throws StateError with kNotInitialized. Read and written on the UI thread only.
class AppConfig {
 public:
  static constexpr const char* kNotInitialized = "AppConfig not initialized. Call AppConfig.init() in bootstrap.";

  // Creates the configuration with the flavor and the built-in API base; a second call
  // replaces it (the API base returns to the built-in value).
  static void init(AppFlavor flavor);
  static bool isInitialized();

  static AppFlavor flavor();
  static bool isProd() { return flavor() == AppFlavor::prod; }
  // Scheme, host and, when needed, port; no trailing path.
  static QString apiBase();
  static void setApiBase(const QString& url);

  // The build setting "api.base" without a trailing "/".
  static QString builtInApiBase();

  // Back to "not initialised" (tests).
  static void reset();
};

}  // namespace vosk
