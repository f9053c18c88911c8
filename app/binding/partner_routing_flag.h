#pragma once
#include "app/service/data/account_ports.h"
#include "app/store/store_controller.h"

namespace vosk {

// The process-wide "route everything directly" flag a partner account carries. Read from the
// stored value at start, so it holds before any account data arrives; the user service
// updates it after each account load and clears it at sign-out.
class PartnerRoutingFlag final : public PartnerDirectRoutingPort {
 public:
  // The purchase channel reads the same flag.
  explicit PartnerRoutingFlag(bool value = false) : value_(value) { StoreController::flags().setPartnerForceDirect(value); }
  void setPartnerForceDirect(bool value) override {
    value_ = value;
    StoreController::flags().setPartnerForceDirect(value);
  }
  bool forceDirect() const { return value_; }

 private:
  bool value_;
};

}  // namespace vosk
