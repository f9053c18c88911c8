#include <objbase.h>
#include <windows.h>

#include "runner/platform/com_apartment.h"

namespace vosk::platform {

ComApartment::ComApartment() {
  // S_FALSE (already initialised the same way) also needs its CoUninitialize.
  const HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  initialized_ = SUCCEEDED(result);
}

ComApartment::~ComApartment() {
  if (initialized_) CoUninitialize();
}

}  // namespace vosk::platform
