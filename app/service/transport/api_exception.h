#pragma once
#include "app/service/transport/json_text.h"

#include <QString>
#include <exception>
#include <optional>
#include <string>

namespace vosk {

// The one failure type the service client hands to the rest of the application; its message is
// already the text to show.
class ApiException : public std::exception {
 public:
  struct Fields {
    QString message;
    std::optional<int> statusCode;
    std::optional<QString> errorCode;
    std::optional<Json> errors;
    std::optional<Json> data;
    std::exception_ptr cause;          // an underlying error (a TransportError, another error)
    std::optional<Json> causeBody;     // or a reply body as the cause
    std::optional<QString> details;
    bool isNetwork = false;
  };

  explicit ApiException(QString message, bool isNetwork = false);
  explicit ApiException(Fields fields);

  const QString& message() const { return f_.message; }
  std::optional<int> statusCode() const { return f_.statusCode; }
  const std::optional<QString>& errorCode() const { return f_.errorCode; }
  const std::optional<Json>& errors() const { return f_.errors; }
  const std::optional<Json>& data() const { return f_.data; }
  std::exception_ptr cause() const { return f_.cause; }
  const std::optional<Json>& causeBody() const { return f_.causeBody; }
  const std::optional<QString>& details() const { return f_.details; }
  bool isNetwork() const { return f_.isNetwork; }

  // "ApiException(<status or null>): <message>[ [<details>]]"
  QString toString() const;
  const char* what() const noexcept override { return what_.c_str(); }

  static ApiException withCause(QString message, std::exception_ptr cause, bool isNetwork = false);
  static ApiException withBody(QString message, Json body, bool isNetwork = false);

 private:
  Fields f_;
  std::string what_;
};

// The sign-in outcomes that need a dialog.
class DeviceLimitException : public std::exception {
 public:
  DeviceLimitException(Json info, QString message);
  const Json& info() const { return info_; }
  const QString& message() const { return message_; }
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  Json info_;
  QString message_;
  std::string what_;
};

class MigrateRequiredException : public std::exception {
 public:
  const char* what() const noexcept override { return "MigrateRequiredException"; }
};

class TotpRequiredException : public std::exception {
 public:
  const char* what() const noexcept override { return "TotpRequiredException"; }
};

// The type name and text of any error, for details and logs.
QString errorTypeName(std::exception_ptr error);
QString errorText(std::exception_ptr error);
// Cuts a text longer than 160 characters to its first 160.
QString clipErrorText(const QString& text);

}  // namespace vosk
