#include "app/shell/common/js_async.h"

#include <QJSEngine>
#include <QObject>

#include "app/shell/common/completion.h"

namespace vosk {
namespace {

// Receives the outcome of a thenable through two invokable slots.
class ThenableSink : public QObject {
  Q_OBJECT
 public:
  Completion<std::optional<QString>> done;  // nullopt: fulfilled; else the rejection text
  Q_INVOKABLE void resolve(const QJSValue&) { done.complete(std::nullopt); }
  Q_INVOKABLE void reject(const QJSValue& reason) {
    done.complete(reason.isError() ? reason.property(QStringLiteral("message")).toString() : reason.toString());
  }
};

QString errorText(const QJSValue& error) {
  const QString message = error.property(QStringLiteral("message")).toString();
  return message.isEmpty() ? error.toString() : message;
}

}  // namespace

QCoro::Task<void> runJsAction(QJSEngine* engine, QJSValue function) {
  if (!function.isCallable()) co_return;
  QJSValue result = function.call();
  if (result.isError()) throw QmlActionError(errorText(result).toStdString());
  if (!engine || !result.isObject()) co_return;
  const QJSValue then = result.property(QStringLiteral("then"));
  if (!then.isCallable()) co_return;
  auto* sink = new ThenableSink();
  Completion<std::optional<QString>> done = sink->done;
  QJSValue wrapped = engine->newQObject(sink);  // the engine owns the sink from here on
  // Invokable methods lose their object when handed over as plain functions: close over it.
  QJSValue binder = engine->evaluate(QStringLiteral(
      "(function(s){ return [function(v){ s.resolve(v) }, function(e){ s.reject(e) }] })"));
  QJSValue pair = binder.call({wrapped});
  QJSValue thenResult = then.callWithInstance(result, {pair.property(0), pair.property(1)});
  if (thenResult.isError()) throw QmlActionError(errorText(thenResult).toStdString());
  auto outcome = co_await done;
  if (outcome) throw QmlActionError(outcome->toStdString());
}

}  // namespace vosk

#include "js_async.moc"
