/*
 * Turns a message key into text through the installed function or, while there is none, returns
 * the key with each "@name" replaced by its value.
 */
#include "app/foundation/text_lookup.h"

namespace vosk {
namespace {
TextLookup::Fn& current() {
  static TextLookup::Fn fn;
  return fn;
}
}  // namespace

QString TextLookup::text(const QString& key, const Params& params) {
  const auto& fn = current();
  if (fn) return fn(key, params);
  QString out = key;
  for (const auto& [name, value] : params) out.replace(QLatin1Char('@') + name, value);
  return out;
}

void TextLookup::install(Fn fn) { current() = std::move(fn); }

}  // namespace vosk
