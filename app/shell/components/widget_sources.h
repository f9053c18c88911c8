#pragma once
#include <QObject>
#include <QString>

namespace vosk {

// What the shared widgets read from the application's services: the site configuration's
// currency symbol and the store channel (amount texts), and the VPN session's routing mode
// (the direct-domain scope banner). The services push their values here, so a screen never has
// to pass them to every widget; until a service has pushed, the widgets show the defaults.
class WidgetSources : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString currencySymbol READ currencySymbol NOTIFY currencySymbolChanged)
  Q_PROPERTY(bool storeChannel READ storeChannel NOTIFY storeChannelChanged)
  Q_PROPERTY(QString routingMode READ routingMode NOTIFY routingModeChanged)

 public:
  static inline const QString kDefaultCurrencySymbol = QStringLiteral("¥");

  static WidgetSources& instance();
  explicit WidgetSources(QObject* parent = nullptr) : QObject(parent) {}

  QString currencySymbol() const { return currencySymbol_; }
  bool storeChannel() const { return storeChannel_; }
  QString routingMode() const { return routingMode_; }

  // An empty symbol (no site configuration yet, or one without a symbol) shows the default.
  void setCurrencySymbol(const QString& symbol);
  void setStoreChannel(bool store);
  // The stored spelling of the routing mode: "smart" or "global".
  void setRoutingMode(const QString& mode);

 signals:
  void currencySymbolChanged();
  void storeChannelChanged();
  void routingModeChanged();

 private:
  QString currencySymbol_ = kDefaultCurrencySymbol;
  bool storeChannel_ = false;
  QString routingMode_ = QStringLiteral("smart");
};

}  // namespace vosk
