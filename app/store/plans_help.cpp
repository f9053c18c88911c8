/*
 * Builds the help's question and answer key pairs in a fixed order, choosing the second and fourth
 * answers by the flags and adding at most one closing question.
 */
#include "app/store/plans_help.h"

#include <QVariantMap>

namespace vosk {
namespace {

QVariantMap item(const char* q, const char* a) {
  return {{QStringLiteral("q"), QString::fromLatin1(q)}, {QStringLiteral("a"), QString::fromLatin1(a)}};
}

}  // namespace

QVariantList PlansHelp::items(bool storeChannel, bool renewResets, bool surplusEnabled, bool hasMemberships) {
  QVariantList list;
  list.append(item("plans.help.q1", "plans.help.a1"));
  list.append(item("plans.help.q2", storeChannel ? "plans.help.a2.store"
                                    : renewResets ? "plans.help.a2.renewReset"
                                                  : "plans.help.a2.noRenewReset"));
  list.append(item("plans.help.q3", "plans.help.a3"));
  list.append(item("plans.help.q4", storeChannel ? "plans.help.a4.store"
                                    : surplusEnabled ? "plans.help.a4.surplus"
                                                     : "plans.help.a4.noSurplus"));
  // The store channel wins over memberships: with both flags true the list ends with q6.store and
  // q5 is left out, and with neither it stops at four entries.
  if (storeChannel)
    list.append(item("plans.help.q6.store", "plans.help.a6.store"));
  else if (hasMemberships)
    list.append(item("plans.help.q5", "plans.help.a5"));
  return list;
}

}  // namespace vosk
