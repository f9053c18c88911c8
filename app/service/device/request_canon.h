#pragma once
#include "app/service/transport/http_request.h"

#include <QString>

namespace vosk {

// The canonical forms of a request that the envelope's associated data and the device
// signature are computed over. The request itself is sent as it was built.
class RequestCanon {
 public:
  // Splits on "&", drops empty pieces, sorts by UTF-16 code units, joins with "&"; pieces are
  // neither decoded nor re-encoded.
  static QString query(const QString& encodedQuery);
  // The body as a string-keyed object: none gives {}, an object is kept, an integer-keyed map
  // gets its keys as text. Anything else throws ApiException "invalid request body".
  static Json body(const HttpBody& body);
  // UTF-8 of the compact JSON of the canonical body: the bytes that are sealed and hashed.
  static QByteArray bodyBytes(const Json& canonicalBody);
};

}  // namespace vosk
