#pragma once
#include "app/service/transport/json_text.h"
#include "app/service/models/json_type_error.h"

#include <QList>
#include <QString>
#include <functional>

namespace vosk {


// Reading the `data` member of an opened reply body.
class ApiResponse {
 public:
  // `data` when it is a JSON object; otherwise StateError "Invalid response: <body>" (the text
  // "null" when there is no body).
  static Json dataMap(const Json& body);
  // `data` when it is an array; otherwise the empty array. Refers into `body`: keep it alive.
  static const Json& dataList(const Json& body);
  // True only when `data` is the boolean true (the answer of the yes/no requests).
  static bool dataIsTrue(const Json& body);
  // The readable form of a reply body for error texts.
  static QString bodyText(const Json& body);
  // The page total: `total` truncated when it is a number, else the number of items.
  static qint64 total(const Json& body, qsizetype itemCount);

  // Every element of `list` parsed by `parse`, in order. A list that is no array gives the empty
  // list; an element that is not an object, or whose record fails, fails the whole list with a
  // JsonTypeError that names the index (and key).
  template <typename T>
  static QList<T> records(const Json& list, const std::function<T(const Json&)>& parse, const QString& name = "data") {
    QList<T> out;
    if (!list.is_array()) return out;
    out.reserve(qsizetype(list.size()));
    qsizetype index = 0;
    for (const Json& element : list) {
      if (!element.is_object())
        throw JsonTypeError(QString(), QStringLiteral("expected an object, got ") + QString::fromLatin1(element.type_name()))
            .inList(name, index);
      try {
        out.append(parse(element));
      } catch (const JsonTypeError& e) {
        throw e.inList(name, index);
      }
      ++index;
    }
    return out;
  }
};

}  // namespace vosk
