#pragma once
#include "app/shell/frame/route_binding.h"

namespace vosk {

// The binding of "/tv-push": the TV controller exists before the page asks for it (made on
// first use and kept for the run, so a pairing outlives the page).
class TvPushBinding : public RouteBinding {
  Q_OBJECT
 public:
  explicit TvPushBinding(QObject* parent = nullptr);
};

}  // namespace vosk
