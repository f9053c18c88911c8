/*
 * Turns the settings store, the session and the network prober into values a QML page can bind to,
 * and the page's taps into asynchronous writes. Apart from the routing section's flag, values are
 * worked out when read, with a fallback where a source is absent, and the sources' change signals
 * funnel into the one changed() signal that makes bindings read again. The setters detach their
 * write and return no result; the new value comes back through changed(). The editors open a
 * ValueEditor whose save callback ends in saveMixedPort() or saveMtu(), which check the text
 * before storing it.
 */
#include "app/shell/settings/vpn_settings_view.h"

#include "app/foundation/app_distribution.h"
#include "app/foundation/detached_task.h"
#include "app/foundation/enum_names.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/text_lookup.h"
#include "app/foundation/ui_host.h"
#include "app/service/discovery/network_stack_prober.h"
#include "app/shell/components/tap_guard.h"
#include "app/shell/settings/value_editor.h"
#include "app/vpn/vpn_session_controller.h"
#include "app/vpn/vpn_settings.h"

#include <QHostAddress>
#include <QTcpServer>

namespace vosk {
namespace {

QString t(const char* key, const TextLookup::Params& params = {}) { return TextLookup::text(QString::fromLatin1(key), params); }

// A decimal whole number, trimmed; none for anything else.
std::optional<qint64> wholeNumber(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  // A sign, a decimal point or an inner space is refused here. isDigit() also accepts the digits
  // of other scripts, which lie above '9' in Unicode, hence the second test.
  for (const QChar c : trimmed)
    if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  bool ok = false;
  const qint64 value = trimmed.toLongLong(&ok);
  // Digits alone can still overflow: twenty nines do not fit in 64 bits, so the conversion fails
  // and the answer is none.
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

}  // namespace

VpnSettingsView::VpnSettingsView(Sources sources, QObject* parent) : QObject(parent), sources_(std::move(sources)) {
  // fromRegistry() leaves portTaken empty, so the real probe is filled in here. saveMixedPort()
  // relies on this and calls it without a test, unlike the session's functions, which may stay
  // empty.
  if (!sources_.portTaken) sources_.portTaken = &VpnSettingsView::loopbackPortTaken;
  // The routing section follows the region the page was opened in.
  routingShown_ = sources_.settings && sources_.settings->region() == CoreRegion::cn;
  if (auto* s = sources_.settings) {
    // These connect signal to signal with the view as receiver, so they end when the view is
    // deleted.
    connect(s, &VpnSettings::ipStackChanged, this, &VpnSettingsView::changed);
    connect(s, &VpnSettings::directDomainsChanged, this, &VpnSettingsView::changed);
    connect(s, &VpnSettings::mixedPortChanged, this, &VpnSettingsView::changed);
    connect(s, &VpnSettings::tunSettingsChanged, this, &VpnSettingsView::changed);
  }
  if (sources_.session.follow) sources_.session.follow(this, [this] { emit changed(); });
  if (auto* prober = sources_.prober) connect(prober, &NetworkStackProber::stackChanged, this, &VpnSettingsView::changed);
}

VpnSettingsView::Sources VpnSettingsView::fromRegistry() {
  ServiceRegistry& registry = ServiceRegistry::instance();
  Sources sources;
  sources.settings = registry.find<VpnSettings>();
  // With no controller registered the session's functions stay empty, which is why the getters and
  // setters test them before a call.
  if (auto* vpn = registry.find<VpnSessionController>()) {
    // The closures below keep this guarded pointer, not the raw one, so they outlive the
    // controller: once it is gone they answer smart routing, TUN mode and port 0, and a mode
    // change does nothing.
    QPointer<VpnSessionController> session(vpn);
    sources.session.follow = [session](QObject* receiver, std::function<void()> changed) {
      if (!session) return;
      // Passing the receiver as the context object drops the connection when the receiver dies, so
      // the callback cannot reach a deleted view.
      QObject::connect(session, &VpnSessionController::routingModeChanged, receiver, changed);
      QObject::connect(session, &VpnSessionController::tunnelModeChanged, receiver, changed);
    };
    sources.session.routingMode = [session] { return session ? session->routingMode() : RoutingMode::smart; };
    sources.session.tunnelMode = [session] { return session ? session->tunnelMode() : TunnelMode::tun; };
    sources.session.activeMixedPort = [session] { return session ? session->activeMixedPortOrZero() : 0; };
    sources.session.setRoutingMode = [session](RoutingMode mode) -> QCoro::Task<void> {
      if (!session) co_return;
      QCoro::Task<void> change = session->setRoutingMode(mode);
      co_await std::move(change);
    };
  }
  sources.prober = registry.find<NetworkStackProber>();
  sources.helper = AppDistribution::current().helper;
  return sources;
}

bool VpnSettingsView::loopbackPortTaken(int port) {
  QTcpServer probe;
  // Binding the port is the test itself. If it succeeds the port was free, and the probe's
  // destructor releases it on return.
  if (probe.listen(QHostAddress::LocalHost, quint16(port))) return false;
  // Other failures, such as a missing permission, do not count as taken; the question is just
  // whether somebody else holds the port.
  return probe.serverError() == QAbstractSocket::AddressInUseError;
}

QString VpnSettingsView::routingMode() const {
  return enumValueName(sources_.session.routingMode ? sources_.session.routingMode() : RoutingMode::smart);
}
QString VpnSettingsView::ipStack() const { return sources_.settings ? sources_.settings->ipStackName() : QStringLiteral("auto"); }

// Without a prober the answer is false, which also makes setIpStack() refuse the IPv6 choice.
bool VpnSettingsView::v6Available() const { return sources_.prober && hasV6(sources_.prober->stack()); }

bool VpnSettingsView::compatWarning() const {
  return sources_.session.tunnelMode && sources_.session.tunnelMode() == TunnelMode::systemProxy && v6Available();
}

QString VpnSettingsView::directSubtitle() const {
  // This test comes before the count: with three domains stored and a mode other than smart, the
  // subtitle says they are inactive, not that there are three.
  if (routingMode() != enumValueName(RoutingMode::smart)) return t("vpn_settings.direct.inactive");
  const int count = sources_.settings ? int(sources_.settings->directDomains().size()) : 0;
  if (count > 0) return t("vpn_settings.direct.count", {{QStringLiteral("count"), QString::number(count)}});
  return t("vpn_settings.direct.empty");
}

int VpnSettingsView::mixedPort() const { return sources_.settings ? sources_.settings->mixedPort() : VpnSettings::kDefaultMixedPort; }

QString VpnSettingsView::tunStack() const {
  const QString stack = sources_.settings ? sources_.settings->tunStackName() : QString();
  return stack.isEmpty() ? QStringLiteral("mixed") : stack;
}

// Strict route counts as on when there is no store.
bool VpnSettingsView::strictRoute() const { return !sources_.settings || sources_.settings->strictRouteOn(); }

QString VpnSettingsView::mtuText() const {
  const int mtu = sources_.settings ? sources_.settings->tunMtuOrZero() : 0;
  return mtu > 0 ? QString::number(mtu) : t("vpn_settings.advanced.mtu.default");
}

QCoro::Task<std::optional<QString>> VpnSettingsView::saveMixedPort(QString text) {
  // The number stays 64 bits wide until the range check has passed. Cut to 32 bits first,
  // 4294968320 would turn into 1024 and be accepted.
  const std::optional<qint64> port = wholeNumber(text);
  // Ports below 1024 are privileged on most systems and often taken by services.
  if (!port || *port < kMinMixedPort || *port > 65535) co_return t("vpn_settings.mixed.port.invalid");
  // The port the running core has open is ours; any other taken port would fail the next connect.
  const int active = sources_.session.activeMixedPort ? sources_.session.activeMixedPort() : 0;
  // Saving the port already in use by our own core must skip the probe, which would find it taken.
  // With no open port, active is 0 and cannot equal a port of 1024 or more, so the probe runs.
  if (int(*port) != active && sources_.portTaken(int(*port)))
    co_return t("vpn.compat.port_in_use", {{QStringLiteral("port"), QString::number(*port)}});
  if (!sources_.settings) co_return std::nullopt;
  QCoro::Task<void> write = sources_.settings->setMixedPort(int(*port));
  // Nothing of the view is touched after this wait, so the page may close while the write is still
  // running.
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> VpnSettingsView::saveMtu(QString text) {
  const QString trimmed = text.trimmed();
  std::optional<int> mtu;
  // An empty field is a valid answer: mtu stays unset and the store goes back to the default.
  // Otherwise 1279 is refused and 1280 is the smallest value accepted.
  if (!trimmed.isEmpty()) {
    const std::optional<qint64> value = wholeNumber(trimmed);
    if (!value || *value < kMinMtu || *value > 65535) co_return t("vpn_settings.advanced.mtu.invalid");
    mtu = int(*value);
  }
  if (!sources_.settings) co_return std::nullopt;
  QCoro::Task<void> write = sources_.settings->setTunMtu(mtu);
  co_await std::move(write);
  co_return std::nullopt;
}

QCoro::Task<bool> VpnSettingsView::resetAll() {
  // The action and the code after the dialog use this copy and no member of the view, so the page
  // may be deleted while the dialog is open.
  QPointer<VpnSettings> settings(sources_.settings);
  ConfirmOptions options;
  options.title = t("vpn_settings.resetAll.confirm");
  options.confirmLabel = t("vpn_settings.resetAll");
  options.destructive = true;
  options.action = [settings]() -> QCoro::Task<void> {
    if (!settings) co_return;
    QCoro::Task<void> stack = settings->setIpStack(VpnIpStack::auto_);
    co_await std::move(stack);
    // The store can disappear during any of the waits, so the pointer is tested again before each
    // further write. The steps run one after another, and the writes already made are kept if it
    // goes.
    if (!settings) co_return;
    QCoro::Task<void> port = settings->setMixedPort(VpnSettings::kDefaultMixedPort);
    co_await std::move(port);
    if (!settings) co_return;
    QCoro::Task<void> tun = settings->resetTunSettings();
    co_await std::move(tun);
  };
  QCoro::Task<bool> dialog = UiHost::instance().confirm(std::move(options));
  const bool done = co_await std::move(dialog);
  // A cancelled dialog answers false and gets no toast.
  if (done) UiHost::instance().toast(AppToastType::success, t("vpn_settings.resetAll.done"));
  co_return done;
}

void VpnSettingsView::setRoutingMode(const QString& name) {
  const auto mode = enumFromName<RoutingMode>(name);
  // A name that matches no mode is ignored, and so is the call when there is no session to change.
  if (!mode || !sources_.session.setRoutingMode) return;
  detachTask(sources_.session.setRoutingMode(*mode), QStringLiteral("routing mode change"));
}

void VpnSettingsView::setIpStack(const QString& name) {
  const auto stack = enumFromName<VpnIpStack>(name);
  if (!stack || !sources_.settings) return;
  // The IPv6 preference needs a network that reaches IPv6.
  if (*stack == VpnIpStack::v6 && !v6Available()) return;
  detachTask(sources_.settings->setIpStack(*stack), QStringLiteral("IP stack change"));
}

void VpnSettingsView::setTunStack(const QString& name) {
  if (!sources_.settings) return;
  // "mixed" is the default: stored as unset.
  const std::optional<QString> stack = name == QLatin1String("mixed") ? std::nullopt : std::optional<QString>(name);
  detachTask(sources_.settings->setTunStack(stack), QStringLiteral("TUN stack change"));
}

void VpnSettingsView::setStrictRoute(bool on) {
  if (!sources_.settings) return;
  // Switching on clears the stored value instead of writing true; false is the one explicit value
  // written here.
  detachTask(sources_.settings->setStrictRoute(on ? std::nullopt : std::optional<bool>(false)),
             QStringLiteral("strict route change"));
}

void VpnSettingsView::editMixedPort() {
  QPointer<VpnSettingsView> self(this);
  TapGuard::run([self] {
    if (!self) return;
    const QString port = QString::number(self->mixedPort());
    // The lambda captures nothing and takes its values as parameters, because parameters are kept
    // in the coroutine's frame while captures would die with this temporary lambda at the first
    // suspension.
    detachTask([](QPointer<VpnSettingsView> self, QString port) -> QCoro::Task<void> {
      QCoro::Task<bool> editor = ValueEditor::edit(t("vpn_settings.mixed.port"), port, QString(),
                                                   [self](QString text) -> QCoro::Task<std::optional<QString>> {
                                                     // The page may be gone by the time the user saves.
                                                     // Answering no error then lets the dialog close.
                                                     if (!self) co_return std::nullopt;
                                                     QCoro::Task<std::optional<QString>> save = self->saveMixedPort(text);
                                                     co_return co_await std::move(save);
                                                   });
      co_await std::move(editor);
    }(self, port), QStringLiteral("mixed port editor"));
  });
}

void VpnSettingsView::editMtu() {
  QPointer<VpnSettingsView> self(this);
  TapGuard::run([self] {
    if (!self) return;
    // The raw number is read here because mtuText() would give the default's wording, which is no
    // number. An unset MTU (0) opens an empty field with that wording as its hint, and saving the
    // field empty keeps it unset.
    const int mtu = self->sources_.settings ? self->sources_.settings->tunMtuOrZero() : 0;
    detachTask([](QPointer<VpnSettingsView> self, QString mtu) -> QCoro::Task<void> {
      QCoro::Task<bool> editor = ValueEditor::edit(t("vpn_settings.advanced.mtu"), mtu, t("vpn_settings.advanced.mtu.default"),
                                                   [self](QString text) -> QCoro::Task<std::optional<QString>> {
                                                     if (!self) co_return std::nullopt;
                                                     QCoro::Task<std::optional<QString>> save = self->saveMtu(text);
                                                     co_return co_await std::move(save);
                                                   });
      co_await std::move(editor);
    }(self, mtu > 0 ? QString::number(mtu) : QString()), QStringLiteral("MTU editor"));
  });
}

void VpnSettingsView::confirmResetAll() {
  QPointer<VpnSettingsView> self(this);
  detachTask([](QPointer<VpnSettingsView> self) -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<bool> reset = self->resetAll();
    co_await std::move(reset);
  }(self), QStringLiteral("VPN settings reset"));
}

void VpnSettingsView::openDirectDomains() {
  static const QString route = QStringLiteral("/settings/vpn/direct-domains");
  // Keeps a second copy of the screen off the stack when it is already on top.
  if (UiHost::instance().currentRoute() == route) return;
  // The route is static, so the lambda can use it without a capture and it is still there whenever
  // the guard runs the lambda.
  TapGuard::run([] { UiHost::instance().push(route); });
}

}  // namespace vosk
