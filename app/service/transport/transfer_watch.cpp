/*
 * Phases only move forward, and each step replaces the running timer with the limit of the new
 * phase. The first expiry records its kind, ends the watch and calls back. start() has to come
 * first, because the other progress calls are ignored while idle.
 */
#include "app/service/transport/transfer_watch.h"

namespace vosk {

TransferWatch::TransferWatch(Clock& clock, HttpTimeouts timeouts, QObject* context, OnTimeout onTimeout)
    : clock_(clock), timeouts_(timeouts), context_(context), onTimeout_(std::move(onTimeout)) {}

// The timer's callback captures this, so it must not outlive the object.
TransferWatch::~TransferWatch() { timer_.cancel(); }

void TransferWatch::arm(qint64 ms, TransportErrorKind kind) {
  timer_.cancel();
  if (ms <= 0) return;  // no limit for this phase
  timer_ = clock_.schedule(ms, context_, [this, kind] {
    if (phase_ == Phase::done || fired_) return;
    fired_ = kind;
    phase_ = Phase::done;
    if (onTimeout_) onTimeout_(kind);
  });
}

void TransferWatch::start() {
  if (phase_ != Phase::idle) return;
  phase_ = Phase::connecting;
  arm(timeouts_.connectMs, TransportErrorKind::connectTimeout);
}

void TransferWatch::connected() {
  if (phase_ != Phase::connecting) return;
  phase_ = Phase::sending;
  arm(timeouts_.sendMs, TransportErrorKind::sendTimeout);
}

void TransferWatch::sent() {
  if (phase_ == Phase::connecting) connected();
  if (phase_ != Phase::sending) return;
  phase_ = Phase::receiving;
  arm(timeouts_.receiveMs, TransportErrorKind::receiveTimeout);
}

void TransferWatch::received() {
  // Reply bytes imply the earlier phases, so skipped ones are passed through first. The limit then
  // restarts, counting from the latest chunk.
  if (phase_ == Phase::connecting || phase_ == Phase::sending) sent();
  if (phase_ != Phase::receiving) return;
  arm(timeouts_.receiveMs, TransportErrorKind::receiveTimeout);
}

void TransferWatch::finish() {
  phase_ = Phase::done;
  timer_.cancel();
}

}  // namespace vosk
