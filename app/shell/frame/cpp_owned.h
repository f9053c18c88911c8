#pragma once
// A controller a screen's factory hands to QML stays the C++ parent's: the JS engine must not
// collect it while its page (the parent) still uses it.
#include <QQmlEngine>

namespace vosk {

template <typename T>
T* cppOwned(T* object) {
  QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
  return object;
}

}  // namespace vosk
