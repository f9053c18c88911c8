#include "app/foundation/error_classifier.h"
#include "app/service/api_exception.h"
#include "app/service/service_error_classes.h"
#include "app/service/transport_error.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace vosk {
namespace {

TEST(ServiceErrorClasses, ApiAndHttpFailuresAreRecognised) {
  registerServiceErrorClasses();
  registerServiceErrorClasses();  // a second call adds nothing

  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(ApiException(QStringLiteral("boom")))).kind,
            ErrorClass::Kind::apiException);
  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(
                TransportError(HttpRequest{}, TransportErrorKind::connection))).kind,
            ErrorClass::Kind::httpClient);
  EXPECT_EQ(ErrorClassifier::classify(std::make_exception_ptr(std::runtime_error("other"))).kind,
            ErrorClass::Kind::other);
}

}  // namespace
}  // namespace vosk
