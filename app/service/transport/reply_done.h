#pragma once
#include <QCoreApplication>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <coroutine>
#include <memory>
#include <utility>

namespace vosk {

// Resumes the awaiting coroutine once the reply has finished (or was destroyed underneath us),
// from a fresh turn of the event loop rather than from inside the network stack's signal.
struct ReplyDone {
  QPointer<QNetworkReply> reply;
  bool await_ready() const { return !reply || reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> handle) {
    auto fired = std::make_shared<bool>(false);
    auto conns = std::make_shared<std::pair<QMetaObject::Connection, QMetaObject::Connection>>();
    auto resume = [handle, fired, conns] {
      if (*fired) return;
      *fired = true;
      QObject::disconnect(conns->first);
      QObject::disconnect(conns->second);
      QTimer::singleShot(0, QCoreApplication::instance(), [handle] { handle.resume(); });
    };
    conns->first = QObject::connect(reply.data(), &QNetworkReply::finished, resume);
    conns->second = QObject::connect(reply.data(), &QObject::destroyed, resume);
  }
  void await_resume() const noexcept {}
};

}  // namespace vosk
