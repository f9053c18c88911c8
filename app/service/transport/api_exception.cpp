/*
 * Builds the service's exceptions and turns any exception pointer into a type name or a text. The
 * constructors render what_ once, because what() hands out a pointer into that string and must not
 * allocate. The free functions rethrow the pointer to learn its type and return an empty string
 * for a null one.
 */
#include "app/service/transport/api_exception.h"

#include "app/service/transport/transport_error.h"

#include <typeinfo>

namespace vosk {

ApiException::ApiException(QString message, bool isNetwork) {
  f_.message = std::move(message);
  f_.isNetwork = isNetwork;
  // Comes last because toString() reads the fields set above.
  what_ = toString().toStdString();
}

ApiException::ApiException(Fields fields) : f_(std::move(fields)) { what_ = toString().toStdString(); }

ApiException ApiException::withCause(QString message, std::exception_ptr cause, bool isNetwork) {
  Fields f;
  f.message = std::move(message);
  f.cause = cause;
  f.isNetwork = isNetwork;
  return ApiException(std::move(f));
}

ApiException ApiException::withBody(QString message, Json body, bool isNetwork) {
  Fields f;
  f.message = std::move(message);
  f.causeBody = std::move(body);
  f.isNetwork = isNetwork;
  return ApiException(std::move(f));
}

// Status 404 with details "gone" gives "ApiException(404): Plan not found [gone]"; without a
// status the number is replaced by "null".
QString ApiException::toString() const {
  QString out = QStringLiteral("ApiException(") +
                (f_.statusCode ? QString::number(*f_.statusCode) : QStringLiteral("null")) + QStringLiteral("): ") +
                f_.message;
  if (f_.details) out += QStringLiteral(" [") + *f_.details + QLatin1Char(']');
  return out;
}

DeviceLimitException::DeviceLimitException(Json info, QString message)
    : info_(std::move(info)), message_(std::move(message)) {
  // Reads the member, since the parameter of nearly the same name has been moved from.
  what_ = ("DeviceLimitException: " + message_).toStdString();
}

QString errorTypeName(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const ApiException&) {
    return QStringLiteral("ApiException");
  } catch (const TransportError&) {
    // The handlers run from specific to general: parse_error derives from Json::exception, which
    // derives from std::exception, so another order would hide the narrower names.
    return QStringLiteral("TransportError");
  } catch (const Json::parse_error&) {
    return QStringLiteral("FormatException");
  } catch (const Json::exception&) {
    return QStringLiteral("JsonError");
  } catch (const std::exception& e) {
    // Gives the dynamic type, but its spelling depends on the compiler.
    return QString::fromLatin1(typeid(e).name());
  } catch (...) {
    return QStringLiteral("UnknownError");
  }
}

QString errorText(std::exception_ptr error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    // Decoded as UTF-8, which is how toStdString() encoded the text of the exceptions above.
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

// 161 characters become 160, while 160 stay as they are; no mark shows that text was cut.
QString clipErrorText(const QString& text) { return text.size() > 160 ? text.left(160) : text; }

}  // namespace vosk
