#pragma once
#include <QString>
#include <functional>

namespace vosk {

// Resolves a message key to the text of the current locale at the moment an error is mapped.
// The translations install the lookup; without one the key itself is the text.
class MessageText {
 public:
  using Lookup = std::function<QString(const QString& key)>;
  static QString tr(const QString& key);
  static void setLookup(Lookup lookup);  // an empty function restores the default
};

}  // namespace vosk
