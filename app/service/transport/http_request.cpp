/*
 * Implements the request's value types: case-insensitive header storage, lookups in the shared
 * extras, and the joining and splitting of URL parts.
 */
#include "app/service/transport/http_request.h"

namespace vosk {

void HttpHeaders::set(const QByteArray& name, const QByteArray& value) {
  // Setting "content-type" drops an earlier "Content-Type", and the new entry goes to the end of
  // the list.
  remove(name);
  entries_.append({name, value});
}

std::optional<QByteArray> HttpHeaders::value(const QByteArray& name) const {
  for (const auto& [key, val] : entries_)
    if (key.compare(name, Qt::CaseInsensitive) == 0) return val;
  return std::nullopt;
}

void HttpHeaders::remove(const QByteArray& name) {
  entries_.removeIf([&](const QPair<QByteArray, QByteArray>& e) { return e.first.compare(name, Qt::CaseInsensitive) == 0; });
}

void HttpHeaders::merge(const HttpHeaders& other) {
  for (const auto& [key, val] : other.entries_) set(key, val);
}

bool RequestExtras::flag(const char* key) const {
  const auto it = values_->find(key);
  // Only a JSON true counts; 1 or "true" gives false.
  return it != values_->end() && it->is_boolean() && it->get<bool>();
}

std::optional<QString> RequestExtras::text(const char* key) const { return JsonText::string(*values_, key); }

const Json* RequestExtras::find(const char* key) const {
  const auto it = values_->find(key);
  // The pointer leads into the shared object, so removing the key through any copy of the request
  // invalidates it.
  return it == values_->end() ? nullptr : &*it;
}

QString HttpRequest::uri() const {
  QString base = baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  QString out = base + path;
  if (!query.isEmpty()) out += QLatin1Char('?') + query;
  return out;
}

bool HttpRequest::isPlainHttp(const QString& baseUrl) {
  return baseUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
}

QUrl HttpRequest::url() const { return QUrl::fromEncoded(uri().toUtf8(), QUrl::TolerantMode); }

HttpRequest HttpRequest::withoutBody() const {
  HttpRequest out;
  out.method = method;
  out.baseUrl = baseUrl;
  out.path = path;
  out.query = query;
  out.headers = headers;
  out.contentType = contentType;
  // Still shared with the original: a value set on either shows in both.
  out.extras = extras;
  out.timeouts = timeouts;
  return out;
}

void HttpRequest::setPathAndQuery(const QString& pathWithQuery) {
  // Splits at the first mark: "/a?b=1?c" gives "/a" and "b=1?c".
  const qsizetype q = pathWithQuery.indexOf(QLatin1Char('?'));
  if (q < 0) {
    path = pathWithQuery;
    query.clear();
  } else {
    path = pathWithQuery.left(q);
    query = pathWithQuery.mid(q + 1);
  }
}

}  // namespace vosk
