#pragma once
#include <QString>
#include <stdexcept>

namespace vosk {

// A reply field held a JSON type its record cannot take (a number where a text belongs). The
// whole record fails, and with it the list or reply that carried it. `where` names the key,
// prefixed by the list index once the failure passes through a list ("data[3].title").
class JsonTypeError : public std::runtime_error {
 public:
  JsonTypeError(QString where, QString problem)
      : std::runtime_error(("type error at " + where + ": " + problem).toStdString()),
        where_(std::move(where)),
        problem_(std::move(problem)) {}

  const QString& where() const { return where_; }
  const QString& problem() const { return problem_; }
  QString message() const { return QString::fromUtf8(what()); }

  // The same failure seen from the list that holds the record.
  JsonTypeError inList(const QString& list, qsizetype index) const {
    const QString prefix = list + QLatin1Char('[') + QString::number(index) + QLatin1Char(']');
    return JsonTypeError(where_.isEmpty() ? prefix : prefix + QLatin1Char('.') + where_, problem_);
  }

 private:
  QString where_;
  QString problem_;
};

}  // namespace vosk
