/*
 * Lets an outside process drive and measure the running window with text commands on standard
 * input, answered on standard output. A single control object, owned by the window, exists only
 * when the environment asks for it. Input bytes gather in pending_ until a line is complete, and
 * run then carries out that line. Services come from the registry lent through setRegistry, which
 * must be taken back before they go.
 */
#include "app/binding/bench_control.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QSocketNotifier>
#include <algorithm>
#include <cstdio>

#include "app/foundation/detached_task.h"
#include "app/foundation/service_registry.h"
#include "app/foundation/ui_host.h"
#include "app/shell/frame/app_routes.h"
#include "app/shell/frame/clock_census.h"
#include "app/shell/home/home_controller.h"
#include "app/shell/home/shell_tab_controller.h"
#include "app/vpn/vpn_session_controller.h"

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace vosk {
namespace {

// Returned by reference so that callers can assign it; null means the control is off.
BenchControl*& instance() {
  static BenchControl* control = nullptr;
  return control;
}

// The flush matters because output to a pipe is buffered in blocks, and the reader would otherwise
// wait for an answer that has not left the process.
void answer(const QByteArray& text) {
  std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The objects under an item (itself included), through both the object and the item trees.
int objectsUnder(QObject* object, QSet<QObject*>& seen) {
  // An item is often both an object child and a visual child of the same parent. The set makes it
  // count once: a root with one such child gives 2, not 3.
  if (seen.contains(object)) return 0;
  seen.insert(object);
  int count = 1;
  for (QObject* child : object->children()) count += objectsUnder(child, seen);
  if (auto* item = qobject_cast<QQuickItem*>(object))
    for (QQuickItem* child : item->childItems()) count += objectsUnder(child, seen);
  return count;
}

// Hidden parts still built: each hidden item whose parent shows, with the objects it holds.
void hiddenParts(QQuickItem* item, QSet<QObject*>& seen, QList<std::pair<int, QString>>& out) {
  // The walk stops at a hidden item, since objectsUnder already counts everything below it. Its
  // descendants report themselves invisible too and would otherwise be listed again.
  for (QQuickItem* child : item->childItems()) {
    if (!child->isVisible()) {
      QString place = QString::fromLatin1(child->metaObject()->className());
      // Items created from C++ may have no QML context, so the file name is optional.
      if (QQmlContext* context = qmlContext(child)) place += QLatin1Char(' ') + context->baseUrl().fileName();
      if (!child->objectName().isEmpty()) place += QLatin1Char(' ') + child->objectName();
      out.append({objectsUnder(child, seen), place});
    } else {
      hiddenParts(child, seen, out);
    }
  }
}

}  // namespace

BenchControl::BenchControl(QQuickWindow* window) : QObject(window), window_(window) {
  // Counted on the thread that presents: the threaded render loop swaps on its render thread.
  connect(window, &QQuickWindow::frameSwapped, this, [this] { frames_.fetch_add(1, std::memory_order_relaxed); },
          Qt::DirectConnection);
#ifdef Q_OS_UNIX
  input_ = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
  connect(input_, &QSocketNotifier::activated, this, &BenchControl::readInput);
#endif
}

void BenchControl::installIfAsked(QQuickWindow* window) {
  if (!window || instance() || !qEnvironmentVariableIsSet("VOSK_BENCH_CONTROL")) return;
  instance() = new BenchControl(window);
  // The window deletes its control as a child object. Resetting the pointer turns later
  // setRegistry calls into no-ops and lets another window install a new control.
  QObject::connect(instance(), &QObject::destroyed, [] { instance() = nullptr; });
}

void BenchControl::setRegistry(ServiceRegistry* registry) {
  if (instance()) instance()->registry_ = registry;
}

void BenchControl::readInput() {
#ifdef Q_OS_UNIX
  char buffer[512];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    // At end of input the descriptor stays readable, so an enabled notifier would keep firing
    // without end.
    input_->setEnabled(false);  // the benchmark went away
    return;
  }
  pending_.append(buffer, n);
  // One read may hold part of a line or several lines. After "fra", the bytes "mes\ntab 2\npo" run
  // "frames" and "tab 2" and leave "po" waiting for its newline.
  for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
    const QByteArray line = pending_.left(end).trimmed();
    pending_.remove(0, end + 1);
    if (!line.isEmpty()) run(line);
  }
#endif
}

void BenchControl::run(const QByteArray& line) {
  const qsizetype blank = line.indexOf(' ');
  const QByteArray command = blank < 0 ? line : line.left(blank);
  const QString argument = blank < 0 ? QString() : QString::fromUtf8(line.mid(blank + 1)).trimmed();
  // Looked up afresh for each command, because a retried start replaces the services.
  auto* tabs = registry_ ? registry_->find<ShellTabController>() : nullptr;
  auto* vpn = registry_ ? registry_->find<VpnSessionController>() : nullptr;
  if (command == "frames") {
    answer("frames " + QByteArray::number(frames_.load(std::memory_order_relaxed)));
  } else if (command == "clocks" && window_) {
    QByteArray out = "clocks\n";
    for (const QString& clock : ClockCensus::running(window_->contentItem())) out += "  " + clock.toUtf8() + '\n';
    answer(out + "end clocks");
  } else if (command == "census" && window_) {
    // Every object under the window, and the hidden parts among them, largest first.
    QSet<QObject*> all;
    const int total = objectsUnder(window_->contentItem(), all);
    // A fresh set is needed: the first walk has marked every object it reached, and reusing it
    // would make each hidden part count as zero.
    QSet<QObject*> seen;
    QList<std::pair<int, QString>> hidden;
    hiddenParts(window_->contentItem(), seen, hidden);
    std::sort(hidden.begin(), hidden.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QByteArray out = "census " + QByteArray::number(total) + " objects\n";
    for (const auto& [count, place] : hidden) out += "  " + QByteArray::number(count) + ' ' + place.toUtf8() + '\n';
    answer(out + "end census");
  } else if (command == "route") {
    answer("route " + UiHost::instance().currentRoute().toUtf8());
  } else if (command == "routes") {
    QByteArray names = "routes";
    for (const RouteEntry& entry : AppRoutes::table()) names += ' ' + entry.name.toUtf8();
    answer(names);
  } else if (command == "tab" && tabs) {
    // Text that is not a number becomes 0. The answer carries what changeTab returned, which need
    // not be the index asked for.
    answer("tab " + QByteArray::number(tabs->changeTab(argument.toInt())));
  } else if (command == "push" && !argument.isEmpty()) {
    UiHost::instance().push(argument);
    answer("push " + argument.toUtf8());
  } else if (command == "pop") {
    UiHost::instance().pop();
    answer("pop");
  } else if (command == "connect" && registry_ && registry_->find<HomeController>()) {
    // The answer confirms only that connecting was started; the "vpn" command reports how far it
    // has come.
    detachTask(registry_->find<HomeController>()->connectPressed(), QStringLiteral("bench connect"));
    answer("connect");
  } else if (command == "disconnect" && vpn) {
    detachTask(vpn->disconnect(), QStringLiteral("bench disconnect"));
    answer("disconnect");
  } else if (command == "vpn" && vpn) {
    answer("vpn " + vpn->statusName().toUtf8());
  } else if (command == "hide" && window_) {
    window_->hide();
    answer("hide");
  } else if (command == "show" && window_) {
    window_->show();
    answer("show");
  } else if (command == "minimize" && window_) {
    window_->showMinimized();
    answer("minimize");
  } else {
    // Known commands also end here when what they need is absent, such as "tab 1" before a
    // registry is set or "push" without a route.
    answer("unknown " + line);
  }
}

}  // namespace vosk
