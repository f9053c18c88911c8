/*
 * Translates message keys through one replaceable, process-wide lookup; an unset lookup or an
 * empty answer yields the key itself.
 */
#include "app/service/message_text.h"

namespace vosk {
namespace {
MessageText::Lookup& lookup() {
  static MessageText::Lookup l;
  return l;
}
}  // namespace

QString MessageText::tr(const QString& key) {
  if (lookup()) {
    const QString text = lookup()(key);
    if (!text.isEmpty()) return text;
  }
  return key;
}

void MessageText::setLookup(Lookup l) { lookup() = std::move(l); }

}  // namespace vosk
