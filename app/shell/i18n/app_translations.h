#pragma once
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vosk {

// The built-in translation table: five locales, each a map from dotted message key to text,
// loaded from the bundled group files qrc:/i18n/<group>.json. Parameters are written "@name"
// and replaced textually in the caller's order; a name the caller does not give stays visible.
// Look-up: the current locale, then another locale of the same language, then zh_CN, then the
// key itself.
//
// One app-wide instance serves the screens. A QML binding that calls Tr.tr() must also read
// Tr.revision (for example `text: Tr.revision, Tr.tr("boot.retry")`) so that it re-evaluates
// when the locale changes: the language switches live, without a restart.
class AppTranslations : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString locale READ locale WRITE setLocale NOTIFY localeChanged)
  Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

 public:
  using Table = QHash<QString, QString>;
  using Params = QList<QPair<QString, QString>>;

  static constexpr const char* kFallbackLocale = "zh_CN";
  // "zh_CN", "zh_TW", "en_US", "ja_JP", "ko_KR", in the table's order.
  static const QStringList& supportedLocales();

  // The raw map of one locale (empty for an unknown code). Each locale is loaded on its first
  // use and kept; locales nobody asks for are never loaded.
  static const Table& table(const QString& locale);
  // The locales whose tables are held now, in code order.
  static QStringList loadedLocales();
  // Starts loading a locale's table on a worker thread unless it is held or loading, where a
  // second core can run it (WarmUpThread::available); a look-up meanwhile waits for that load
  // instead of parsing the files a second time.
  static void prefetch(const QString& locale);
  // Pure look-up and substitution, independent of the app-wide locale.
  static QString lookup(const QString& locale, const QString& key);
  static QString substitute(QString text, const Params& params);
  static QString translate(const QString& locale, const QString& key, const Params& params = {});

  explicit AppTranslations(QObject* parent = nullptr);
  static AppTranslations& instance();

  QString locale() const { return locale_; }
  // Accepts "zh_TW" or "zh-TW". Changing it bumps revision and prefetches the locale's table.
  void setLocale(const QString& locale);
  int revision() const { return revision_; }

  // The text of the key in the current locale: text("time.minutesAgo", {{"n", "5"}}).
  QString text(const QString& key, const Params& params = {}) const;
  // For QML: params is a JavaScript object ({n: 5}); its property order is kept. (From C++ use
  // text(): a plain tr("...") there would resolve to QObject::tr.)
  Q_INVOKABLE QString tr(const QString& key, const QJSValue& params = QJSValue()) const;

  // Makes the app-wide instance available to QML as the singleton `Tr` of module "Vosk" 1.0.
  static void registerQmlTypes();

 signals:
  void localeChanged();
  void revisionChanged();

 private:
  QString locale_ = QString::fromLatin1(kFallbackLocale);
  int revision_ = 0;
};

}  // namespace vosk
