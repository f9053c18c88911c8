#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

namespace vosk {

// Message keys to texts of the current locale, for code below the screens (dialogs shown by
// the bootstrap, error texts). The translation table installs the lookup when the shell starts;
// until then a key is its own text.
class TextLookup {
 public:
  using Params = QList<QPair<QString, QString>>;
  using Fn = std::function<QString(const QString& key, const Params& params)>;
  static QString text(const QString& key, const Params& params = {});
  static void install(Fn fn);  // an empty function restores the default
};

}  // namespace vosk
