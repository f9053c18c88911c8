#pragma once

namespace vosk {

// Tells the foundation's error classifier about the service client's failure types, so that the
// error reporter's filter recognises API and HTTP failures (it never sends them), and installs
// the error mapping as the text the screens show for any caught error. Idempotent.
void registerServiceErrorClasses();

}  // namespace vosk
