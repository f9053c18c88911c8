// Leaves a data folder as an earlier run of the client would have left it, for tests that start
// a client program from outside (the Windows build under wine reads the same files):
//   vosk-seed-data FOLDER [--onboarded] [--token TOKEN] [--set KEY=VALUE]...
//   --onboarded   the introduction, the terms consent and the feature tour are done
//   --token       a remembered sign-in (start the provider stand-in with --session-token TOKEN)
//   --set         a text value in the local storage (e.g. tunnel_mode=system_proxy)
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QStringList>
#include <cstdio>
#include <exception>
#include <memory>

#include "app/foundation/app_paths.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/sealed_store.h"
#include "app/foundation/secure_storage.h"
#include "app/shell/tour/intro_tour.h"

namespace {

int usage() {
  std::fprintf(stderr, "usage: vosk-seed-data FOLDER [--onboarded] [--token TOKEN] [--set KEY=VALUE]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty() || args.first().startsWith(QLatin1String("--"))) return usage();
  const QString folder = args.first();
  bool onboarded = false;
  QString token;
  QList<QPair<QString, QString>> values;
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--onboarded")) {
      onboarded = true;
    } else if (args[i] == QLatin1String("--token") && i + 1 < args.size() && !args[i + 1].isEmpty()) {
      token = args[++i];
    } else if (args[i] == QLatin1String("--set") && i + 1 < args.size() && args[i + 1].indexOf(QLatin1Char('=')) > 0) {
      const QString pair = args[++i];
      const qsizetype eq = pair.indexOf(QLatin1Char('='));
      values.append({pair.left(eq), pair.mid(eq + 1)});
    } else {
      return usage();
    }
  }
  try {
    vosk::AppPaths::setSupportDirOverride(folder);
    std::unique_ptr<vosk::LocalStorage> local = QCoro::waitFor(vosk::LocalStorage::open(folder));
    if (!local) {
      std::fprintf(stderr, "vosk-seed-data: cannot open the local storage in %s\n", qPrintable(folder));
      return 1;
    }
    if (onboarded) {
      QCoro::waitFor(local->write(QStringLiteral("onboarding_done"), true));
      QCoro::waitFor(local->write(QStringLiteral("legal.consent_accepted"), true));
      QCoro::waitFor(local->write(QString::fromLatin1(vosk::IntroTour::kDoneKey), true));
    }
    for (const auto& [key, value] : values) QCoro::waitFor(local->write(key, value));
    if (!token.isEmpty()) {
      vosk::SealedStoreOptions options;
      options.secretNames = vosk::SealedStoreOptions::defaultSecretNames();
      options.freshInstall = true;
      options.folder = folder;
      vosk::SecureStorage secure(std::make_shared<vosk::SealedStore>(std::move(options)));
      QCoro::waitFor(secure.saveToken(token));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vosk-seed-data: %s\n", e.what());
    return 1;
  }
  return 0;
}
