#pragma once
#include <QVariantList>

namespace vosk {

// The questions and answers of the plans help, as message keys [{q, a}]: some answers follow
// the purchase channel and the site's rules, the store's own question only in the store
// channel, the membership question only when memberships are sold directly.
class PlansHelp {
 public:
  static constexpr const char* kUrl = "qrc:/store/qml/PlansHelpSheet.qml";
  static QVariantList items(bool storeChannel, bool renewResets, bool surplusEnabled, bool hasMemberships);
};

}  // namespace vosk
