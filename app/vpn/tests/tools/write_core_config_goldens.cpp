// Writes the golden documents of the configuration builder's test into the folder given:
// run through scripts/update-core-config-goldens.sh after a deliberate change of the builder,
// then review the difference before committing it. Test runs never write them.
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "app/vpn/tests/core_config_goldens.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: %s <golden folder>\n", argv[0]);
    return 2;
  }
  for (const auto& golden : vosk::test::goldenCases()) {
    QFile f(golden.file(args[1]));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
      return 1;
    }
    f.write(QByteArray::fromStdString(golden.build()));
    std::printf("%s\n", qPrintable(f.fileName()));
  }
  return 0;
}
