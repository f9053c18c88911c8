#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <optional>

namespace vosk {

// One remembered sign-in: an e-mail and its password, both non-empty.
struct SavedCredential {
  QString email;
  QString password;

  // An object whose `email` and `password` are both non-empty strings; anything else none.
  static std::optional<SavedCredential> fromJson(const Json& json);
  Json toJson() const;  // {"email", "password"} in this order
  bool operator==(const SavedCredential& o) const { return email == o.email && password == o.password; }
};

}  // namespace vosk
