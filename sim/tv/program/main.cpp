// vosk-tv: the companion TV app's stand-in as a program, for pairing and pushing by hand.
//   vosk-tv [--listen 127.0.0.1:PORT] [--tv-version 5.3.0 | --no-version] [--plain-replies]
//           [--event-period-ms 10000]
// Prints "address: 127.0.0.1:PORT" and "verify code: XXXX-XXXX" once it listens.
#include "sim/tv/tv_simulator.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  quint16 port = 0;
  // Built after the application object and so destroyed before it. The identity options below
  // change it directly, before it starts listening.
  vosk::sim::TvSimulator tv;
  qint64 periodMs = 10'000;
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString a = args[i];
    // An option given last gets an empty string as its value; --listen then refuses it, because
    // splitting that yields one part instead of two.
    const QString next = i + 1 < args.size() ? args[i + 1] : QString();
    if (a == QLatin1String("--listen")) {
      const QStringList parts = next.split(QLatin1Char(':'));
      // Only the literal address is accepted, so "localhost:8080" also ends with exit code 2.
      if (parts.size() != 2 || parts[0] != QLatin1String("127.0.0.1")) {
        std::fprintf(stderr, "vosk-tv: --listen takes 127.0.0.1:PORT\n");
        return 2;
      }
      port = quint16(parts[1].toUInt());
      // Steps over the value, which would otherwise be taken for an unknown argument.
      ++i;
    } else if (a == QLatin1String("--tv-version")) {
      tv.identity().tvVersion = next;
      ++i;
    } else if (a == QLatin1String("--no-version")) {
      tv.identity().sendVersion = false;
    } else if (a == QLatin1String("--plain-replies")) {
      tv.identity().sealReplies = false;
    } else if (a == QLatin1String("--event-period-ms")) {
      periodMs = next.toLongLong();
      ++i;
    } else {
      std::fprintf(stderr, "vosk-tv: unknown argument %s\n", qPrintable(a));
      return 2;
    }
  }
  // A failed listen exits with 1, while bad arguments exit with 2.
  if (!tv.listen(port)) {
    std::fprintf(stderr, "vosk-tv: cannot listen on 127.0.0.1:%u\n", unsigned(port));
    return 1;
  }
  tv.setEventPeriodMs(periodMs);
  std::printf("address: %s\nverify code: %s\n", qPrintable(tv.address()), qPrintable(tv.verifyCode()));
  // Piped output is usually block-buffered, so without the flush a program waiting for the address
  // would not see it while the event loop runs.
  std::fflush(stdout);
  QObject::connect(&tv, &vosk::sim::TvSimulator::stateChanged, [](const QString& state) {
    std::printf("tv vpn: %s\n", qPrintable(state));
    std::fflush(stdout);
  });
  return app.exec();
}
