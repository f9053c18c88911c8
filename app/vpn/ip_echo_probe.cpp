/*
 * Finds the device's public address by racing several plain GETs, then has the API turn that
 * address into a country code. publicAddress() starts one ask() per URL; these and a timer share a
 * single Race, and whichever calls finish() first wakes the waiting coroutine. run() posts the
 * winning address and reads the country from the reply. Race has no lock, so the requests, the
 * timer and the waiter must all run on one thread.
 */
#include "app/vpn/ip_echo_probe.h"

#include "app/foundation/app_logger.h"
#include "app/foundation/build_settings.h"
#include "app/foundation/clock.h"
#include "app/service/transport/api_client.h"
#include "app/service/transport/http_client.h"
#include "app/vpn/plain_get.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <coroutine>
#include <memory>

namespace vosk {

namespace {
// Whichever comes first: an address, every request ended, or the time limit.
struct Race {
  std::optional<QString> address;
  int pending = 0;
  bool done = false;
  std::coroutine_handle<> waiter;
  TimerHandle timer;
  // Only the first call decides; later ones return at once. If nobody waits yet, just the flag is
  // set and RaceAwaiter then does not suspend.
  void finish() {
    if (done) return;
    done = true;
    timer.cancel();
    if (waiter) {
      // Cleared before resuming, because resume() runs the waiting coroutine inside this very
      // call.
      auto handle = waiter;
      waiter = {};
      handle.resume();
    }
  }
};

// The readiness check covers a race decided before the wait begins; otherwise the handle would be
// stored after finish() had run and never be resumed.
struct RaceAwaiter {
  std::shared_ptr<Race> race;
  bool await_ready() const noexcept { return race->done; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiter = handle; }
  void await_resume() const noexcept {}
};

// Swallows every exception, so that each request reaches the countdown at the end. With two
// failing requests pending goes 2, 1, 0, and the last one ends the race without an address.
QCoro::Task<void> ask(std::shared_ptr<HttpClient> client, QString url, std::shared_ptr<Race> race) {
  static const QRegularExpression address(QStringLiteral("\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}"));
  try {
    HttpRequest request = plainGet(url, HttpTimeouts{2'000, 2'000, 2'000});
    request.contentType = QStringLiteral("text/plain");
    const HttpResponse response = co_await client->send(request);
    // Takes the first dotted group of four numbers anywhere in the body, so a trailing newline
    // does not matter.
    const auto match = address.match(QString::fromUtf8(response.raw));
    if (match.hasMatch() && !race->done) {
      race->address = match.captured(0);
      race->finish();
    }
  } catch (...) {
  }
  if (--race->pending == 0) race->finish();
}
}  // namespace

QStringList IpEchoProbe::echoUrls() {
  return BuildSettings::stringList(QString::fromLatin1(kEchoUrlsSetting),
                                   {QStringLiteral("https://api.ipify.org"), QStringLiteral("https://ipv4.icanhazip.com")});
}

QStringList IpEchoProbe::echoHosts() {
  QStringList hosts;
  for (const QString& url : echoUrls()) {
    const QString host = QUrl(url).host();
    if (!host.isEmpty() && !hosts.contains(host)) hosts << host;
  }
  return hosts;
}

QCoro::Task<std::optional<QString>> IpEchoProbe::publicAddress(QStringList urls) {
  // Without a request the countdown would never reach zero, and the caller would wait for the
  // whole time limit.
  if (urls.isEmpty()) co_return std::nullopt;
  // The client lives until its last request has ended, after the race is decided.
  std::shared_ptr<HttpClient> client(new HttpClient, [](HttpClient* c) { c->deleteLater(); });
  auto race = std::make_shared<Race>();
  // Set to the full count before the first request starts; counting up in the loop would let a
  // request that ends at once bring it to zero and decide the race early.
  race->pending = int(urls.size());
  race->timer = Clock::instance().schedule(kAddressLimitMs, nullptr, [race] { race->finish(); });
  for (const QString& url : urls) {
    // A QCoro task starts running when called and goes on after its task object is destroyed, so
    // all requests are under way together.
    QCoro::Task<void> started = ask(client, url, race);
    Q_UNUSED(started);
  }
  RaceAwaiter decided{race};  // named: GCC 12 mishandles non-trivial temporaries in a co_await operand
  co_await decided;
  co_return race->address;
}

QCoro::Task<std::optional<QString>> IpEchoProbe::run(ApiClient* api, QStringList urls) {
  // The client can be destroyed while the address is awaited, so it is checked again before the
  // post.
  QPointer<ApiClient> client(api);
  try {
    const std::optional<QString> address = co_await publicAddress(urls);
    if (!address) {
      AppLogger::debug(QStringLiteral("[region] echo probe: no public address"));
      co_return std::nullopt;
    }
    if (!client) co_return std::nullopt;
    Json body = Json::object();
    body["ip"] = address->toStdString();
    const QString path = QString::fromLatin1(kGeoResolvePath);
    const HttpResponse response = co_await client->post(path, std::move(body));
    // Stays none unless data.country is a non-blank string; " cn" becomes "CN".
    std::optional<QString> echo;
    if (response.body.is_object()) {
      const auto data = response.body.find("data");
      if (data != response.body.end() && data->is_object()) {
        const auto country = data->find("country");
        if (country != data->end() && country->is_string()) {
          const QString text = QString::fromStdString(country->get<std::string>()).trimmed().toUpper();
          if (!text.isEmpty()) echo = text;
        }
      }
    }
    AppLogger::info(QStringLiteral("[region] echo probe: country=") + echo.value_or(QStringLiteral("null")));
    co_return echo;
  } catch (const std::exception& e) {
    AppLogger::debug(QStringLiteral("[region] echo probe failed: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

}  // namespace vosk
