#include "app/shell/frame/route_binding.h"

namespace vosk {

RouteBinding::RouteBinding(QObject* parent) : QObject(parent) {}

RouteBinding::~RouteBinding() {
  // Newest first; each entry's service dies with its closure.
  while (!owned_.empty()) {
    owned_.back()();
    owned_.pop_back();
  }
}

}  // namespace vosk
