// No COM here: the apartment stays uninitialised.
#include "runner/platform/com_apartment.h"

namespace vosk::platform {

ComApartment::ComApartment() = default;
ComApartment::~ComApartment() = default;

}  // namespace vosk::platform
