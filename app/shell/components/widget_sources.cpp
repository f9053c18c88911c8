/*
 * Keeps a few display values for shared widgets in one process-wide object whose setters signal
 * real changes only.
 */
#include "app/shell/components/widget_sources.h"

namespace vosk {

WidgetSources& WidgetSources::instance() {
  // Created on first use and never deleted, so it outlives static objects destroyed at exit.
  static WidgetSources* sources = new WidgetSources();
  return *sources;
}

void WidgetSources::setCurrencySymbol(const QString& symbol) {
  const QString value = symbol.isEmpty() ? kDefaultCurrencySymbol : symbol;
  // Compared after the substitution, so an empty symbol emits nothing while the default is already
  // in place.
  if (value == currencySymbol_) return;
  currencySymbol_ = value;
  emit currencySymbolChanged();
}

void WidgetSources::setStoreChannel(bool store) {
  if (store == storeChannel_) return;
  storeChannel_ = store;
  emit storeChannelChanged();
}

void WidgetSources::setRoutingMode(const QString& mode) {
  if (mode == routingMode_) return;
  routingMode_ = mode;
  emit routingModeChanged();
}

}  // namespace vosk
