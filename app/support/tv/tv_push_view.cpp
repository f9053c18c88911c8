/*
 * Turns the controller's pairing state and the server list into what the TV screen displays, and
 * takes the user's input back to the controller. TvPushView rebuilds its region list, node tiles
 * and title from scratch whenever the status, the pending node, the TV's pings or the server list
 * changes; of its own it keeps only the selected region. TvPairForm holds the typed address,
 * checks it on submit, stores it and awaits the pairing. Both hold the controller as something
 * that may be missing or go away.
 */
#include "app/support/tv/tv_push_view.h"

#include "app/foundation/detached_task.h"
#include "app/foundation/local_storage.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/nodes/connect_preflight.h"
#include "app/nodes/server_list_controller.h"
#include "app/shell/components/country_flag.h"
#include "app/shell/components/latency_badge_style.h"
#include "app/support/tv/tv_protocol.h"
#include "app/support/tv/tv_push_controller.h"

namespace vosk {

TvPushView::TvPushView(TvPushController* controller, ServerListController* servers, QObject* parent)
    : QObject(parent), controller_(controller), servers_(servers) {
  if (controller_) {
    // The three signals share one member pointer type, so a single loop can connect them. The
    // rebuild at the end of the constructor fills the view before any of them fires.
    for (auto signal : {&TvPushController::statusChanged, &TvPushController::pendingNodeIdChanged,
                        &TvPushController::tvPingsChanged})
      connect(controller_, signal, this, &TvPushView::rebuild);
  }
  if (servers_) {
    connect(servers_, &ServerListController::nodesChanged, this, &TvPushView::rebuild);
    connect(servers_, &ServerListController::latencyChanged, this, &TvPushView::rebuild);
  }
  rebuild();
}

QObject* TvPushView::controllerObject() const { return controller_.data(); }

void TvPushView::selectRegion(const QString& code) {
  if (code == selectedRegion_) return;
  selectedRegion_ = code;
  // Emitted before the rebuild, so a handler of this signal still reads the previous region's
  // tiles; contentChanged follows once the new ones are in place.
  emit selectedRegionChanged();
  rebuild();
}

// Falls back to "stopped" when there is no controller, no status yet or no textual state, so
// callers need no null checks of their own.
QString TvPushView::tvState() const {
  if (!controller_ || !controller_->status()) return QStringLiteral("stopped");
  const Json& status = *controller_->status();
  const auto it = status.find("state");
  return it != status.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QStringLiteral("stopped");
}

bool TvPushView::tvConnected() const { return tvState() == QLatin1String("connected"); }

QString TvPushView::vpnLine() const {
  const QString state = tvState();
  if (state == QLatin1String("connected")) {
    // Safe to dereference: tvState() gives "connected" only when it read that from an existing
    // status. An absent or empty node name falls through to the generic connected text.
    const Json& status = *controller_->status();
    const auto name = status.find("node_name");
    if (name != status.end() && name->is_string() && !name->get<std::string>().empty())
      return QString::fromStdString(name->get<std::string>());
    return TextLookup::text(QStringLiteral("tv_push.vpn_connected"));
  }
  if (state == QLatin1String("preparing") || state == QLatin1String("establishing"))
    return TextLookup::text(QStringLiteral("tv_push.vpn_connecting"));
  if (state == QLatin1String("reconnecting")) return TextLookup::text(QStringLiteral("tv_push.vpn_reconnecting"));
  return TextLookup::text(QStringLiteral("tv_push.vpn_idle"));
}

// Lower bounds are inclusive: 600 gives 4 columns, 599 gives 3, 400 gives 3 and 399 gives 2.
int TvPushView::columnsFor(double width) { return width >= 600 ? 4 : width >= 400 ? 3 : 2; }

// Collects everything in locals and assigns the members together just before contentChanged, so
// readers never meet a half-built mix. The signal is emitted on each run, even if the result is
// the same.
void TvPushView::rebuild() {
  QVariantList regions;
  QVariantList nodes;
  QString title;
  QString label;
  std::optional<qint64> current;
  if (controller_ && controller_->status()) {
    const Json& status = *controller_->status();
    const auto id = status.find("node_id");
    // A node id that is not an integer counts as no current node, so no tile or region is marked
    // as running.
    if (id != status.end() && id->is_number_integer()) current = id->get<qint64>();
  }
  const std::optional<qint64> pending = controller_ ? controller_->pendingNodeId() : std::nullopt;
  if (servers_) {
    // The TV's region: the country of the sealed node it runs.
    QString tvCountry;
    for (const ServerNode& n : servers_->nodes())
      if (current && n.id == *current && n.isSealed()) tvCountry = n.country;
    for (const ServerListController::CountryGroup& group : servers_->nodesByCountry()) {
      int sealed = 0;
      for (const ServerNode& n : group.nodes)
        if (n.isSealed()) ++sealed;
      // Only sealed nodes are offered here. A group of five with two sealed shows a count of 2; a
      // group with none gets no region entry. Past this check the group has at least one node, so
      // first() below is valid.
      if (sealed == 0) continue;
      const ServerNode& first = group.nodes.first();
      const QString code = ServerNode::countryCode(first);
      regions.append(QVariantMap{{QStringLiteral("code"), group.code},
                                 {QStringLiteral("flag"), CountryFlag::emoji(code)},
                                 {QStringLiteral("label"), ConnectPreflight::countryLabel(code)},
                                 {QStringLiteral("count"), sealed},
                                 {QStringLiteral("current"), !tvCountry.isEmpty() && group.code == tvCountry}});
      if (group.code != selectedRegion_) continue;
      for (const ServerNode& n : group.nodes) {
        if (!n.isSealed()) continue;
        // The first sealed node whose own country equals the selected code supplies the heading;
        // later nodes leave it alone.
        if (title.isEmpty() && n.country == selectedRegion_) {
          label = ConnectPreflight::countryLabel(ServerNode::countryCode(n));
          title = CountryFlag::emoji(ServerNode::countryCode(n)) + QLatin1Char(' ') + label;
        }
        QVariantMap tile{{QStringLiteral("id"), n.id},
                         {QStringLiteral("name"), n.name},
                         {QStringLiteral("pending"), pending && *pending == n.id},
                         {QStringLiteral("current"), current && *current == n.id}};
        // Latency comes from the TV's own pings, not from this device's measurements. A node the
        // TV has not reported gets no latency keys at all, so the tile can tell "unknown" from a
        // value.
        if (controller_ && controller_->tvPings().contains(n.id)) {
          const int ms = int(controller_->tvPings().value(n.id));
          tile.insert(QStringLiteral("latency"), ms);
          tile.insert(QStringLiteral("latencyLabel"), LatencyBadgeStyle::label(ms));
          tile.insert(QStringLiteral("latencyLevel"), LatencyBadgeStyle().levelName(ms));
        }
        nodes.append(tile);
      }
    }
  }
  // A region keyed by a code from node names has no node of that country: its flag and label.
  if (title.isEmpty() && !selectedRegion_.isEmpty()) {
    label = ConnectPreflight::countryLabel(selectedRegion_);
    title = CountryFlag::emoji(selectedRegion_) + QLatin1Char(' ') + label;
  }
  regions_ = std::move(regions);
  regionLabel_ = label;
  nodes_ = std::move(nodes);
  regionTitle_ = title;
  emit contentChanged();
}

void TvPushView::pushNode(qint64 id) {
  if (controller_) controller_->push(id);
}

void TvPushView::confirmUnpair() { detachTask(confirmUnpairTask(), QStringLiteral("TV unpair")); }

// Asks only when the TV is connected, since only then is there a choice between stopping its VPN
// and leaving it running. Otherwise it unpairs at once without a disconnect.
QCoro::Task<void> TvPushView::confirmUnpairTask() {
  QPointer<TvPushController> controller = controller_;
  if (!controller) co_return;
  if (!tvConnected()) {
    co_await controller->unpair(false);
    co_return;
  }
  UiHost& ui = UiHost::instance();
  if (!ui.hasNavigator()) co_return;
  SheetOptions options;
  options.dialog = true;
  options.maxWidth = 360;
  QCoro::Task<QVariant> dialog = ui.sheet(QString::fromLatin1(kUnpairDialogUrl), {}, std::move(options));
  const QVariant answer = co_await std::move(dialog);
  // The controller may have been deleted while the dialog was open, so the guarded copy is tested
  // again. Any answer other than the two below, such as a dismissed dialog, leaves the pairing as
  // it is.
  if (!controller) co_return;
  const QString choice = answer.toString();
  if (choice == QLatin1String("disconnect"))
    co_await controller->unpair(true);
  else if (choice == QLatin1String("keep"))
    co_await controller->unpair(false);
}

TvPairForm::TvPairForm(TvPushController* controller, LocalStorage* storage, QObject* parent)
    : QObject(parent), controller_(controller), storage_(storage) {
  // Starts from the address saved by an earlier submit. Edits through the setters stay in memory
  // until a submit passes its checks.
  if (storage_) {
    ip_ = storage_->readString(QString::fromLatin1(kIpKey));
    port_ = storage_->readString(QString::fromLatin1(kPortKey));
  }
}

void TvPairForm::setIp(const QString& ip) {
  if (ip == ip_) return;
  ip_ = ip;
  emit ipChanged();
}

void TvPairForm::setPort(const QString& port) {
  if (port == port_) return;
  port_ = port;
  emit portChanged();
}

void TvPairForm::setSubmitting(bool v) {
  if (v == submitting_) return;
  submitting_ = v;
  emit submittingChanged();
}

void TvPairForm::submit() { detachTask(submitTask(), QStringLiteral("TV pairing form")); }

// Checks the input, then stores the address and pairs. An empty address, a port outside 1 to 65535
// or a submit already running ends it silently, before anything is saved.
QCoro::Task<void> TvPairForm::submitTask() {
  const QString ip = ip_.trimmed();
  if (ip.isEmpty() || submitting_ || (!controller_ && !pairForTest_)) co_return;
  QString portText = port_.trimmed();
  int port = tv::kDefaultPort;
  if (portText.isEmpty()) {
    // A blank port is stored as the default's digits, while the form's own field stays blank.
    portText = QString::number(tv::kDefaultPort);
  } else {
    bool ok = false;
    port = portText.toInt(&ok);
    if (!ok || port < 1 || port > 65535) co_return;
  }
  // The form can be destroyed while the pairing runs, so the flag is cleared at the end only if it
  // still exists.
  QPointer<TvPairForm> self(this);
  setSubmitting(true);
  if (storage_) {
    // The writes run detached, so pairing does not wait for storage.
    detachTask(storage_->write(QString::fromLatin1(kIpKey), ip), QStringLiteral("TV address"));
    detachTask(storage_->write(QString::fromLatin1(kPortKey), portText), QStringLiteral("TV port"));
  }
  // The parsed number: "080" pairs on port 80 while the stored text stays as typed.
  const QString address = ip + QLatin1Char(':') + QString::number(port);
  // The replacement function wins over the controller when both are set, and lets the form run
  // without one.
  QCoro::Task<void> pairing = pairForTest_ ? pairForTest_(address) : controller_->pairManual(address);
  co_await std::move(pairing);
  if (self) setSubmitting(false);
}

}  // namespace vosk
