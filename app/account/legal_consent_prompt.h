#pragma once
#include <QCoro/QCoroTask>

namespace vosk {

// The start-up consent to the terms and the privacy policy: a dialog that neither a tap
// outside nor the back action closes, with the legal paragraph (its two links open at once),
// the accept button and the refuse link. True when accepted. Recording the consent and ending
// the process on a refusal belong to the boot sequence.
class LegalConsentPrompt {
 public:
  static constexpr const char* kContentUrl = "qrc:/account/qml/LegalConsentContent.qml";
  static QCoro::Task<bool> ask();
};

}  // namespace vosk
