/*
 * Produces the QML source of a whole shell page for one connection state, ready for a test to
 * load. The page's binding is made of plain QtObjects with fixed data, so no real controller is
 * needed. A row of the state table and a window size are written into placeholders in the
 * template. Taps leave their trace in the `presses`, `calls` and `opened` properties, where a test
 * can read them back.
 */
#pragma once
// The signed-in shell (ShellPage) over stand-in controllers for one connection state, as the
// home tab's renders and the feature tour's show it.
#include <QByteArray>
#include <QSize>

namespace vosk::test {

// Separates the label of a state from the status the page is given, because the two differ while
// connecting.
struct HomeState {
  // A label for the caller; shellQml does not read it.
  const char* name;
  const char* status;
  bool preflight;
  int connectedSeconds;
};

// The 3725 seconds are 1 h 2 min 5 s, so a duration on screen has a different non-zero number in
// each place.
inline const HomeState kStates[] = {
    {"disconnected", "disconnected", false, 0},
    {"connecting", "disconnected", true, 0},  // the connect checks show as connecting
    {"connected", "connected", false, 3725},
    {"error", "error", false, 0},
};

// The region goes between QML quotes as it stands, so it must not contain a quote or a backslash.
inline QByteArray shellQml(const HomeState& s, QSize size, const char* region = "cn") {
  QByteArray qml = R"QML(import QtQuick
import Vosk.Shell
import "qrc:/shell/qml/shell"
ShellPage {
    width: %W%; height: %H%
    binding: QtObject {
        property QtObject tabs: QtObject { property int index: 0; function changeTab(i) { index = i; return i } }
        property QtObject home: QtObject {
            property bool preflightBusy: %PREFLIGHT%
            property bool isFirstLoad: false
            property int unreadNoticeCount: 3
            property bool hasUnseenReply: true
            property bool refreshing: false
        }
        property QtObject view: QtObject {
            property var quickLinks: [
                { name: "Example", url: "https://www.example.com", asset: "", iconUrl: "", letter: "E" },
                { name: "文档", url: "https://docs.example.org", asset: "", iconUrl: "", letter: "文" },
                { name: "", url: "https://x.example.net", asset: "", iconUrl: "", letter: "?" }]
            property bool quickLinksAvailable: %AVAILABLE%
            property bool hasStackProber: true
            property string networkStack: "v4Only"
            property bool stackProbing: false
            property int presses: 0
            property var calls: []
            property var opened: []
            function connectPressed() { presses++ }
            function openQuickLink(url) { opened = opened.concat([url]); return true }
            function setTunnelMode(v) { calls = calls.concat(["tunnel " + v]) }
            function setRoutingMode(v) { calls = calls.concat(["routing " + v]) }
        }
        property QtObject vpn: QtObject {
            property string status: "%STATUS%"
            property string routingMode: "smart"
            property string tunnelMode: "systemProxy"
            property int activeMixedPort: 0
            property int connectedSeconds: %SECONDS%
        }
        property QtObject servers: QtObject {
            property var selected: ({ id: 7, name: "Tokyo 01 · IEPL", countryCode: "JP", countryLabel: "Japan" })
            property var latency: ({ "7": 86 })
        }
        property QtObject vpnSettings: QtObject { property string region: "%REGION%"; property int mixedPort: 2080 }
    }
}
)QML";
  // Each replace fills every occurrence of its placeholder: a width of 390 turns `width: %W%` into
  // `width: 390`.
  qml.replace("%W%", QByteArray::number(size.width()));
  qml.replace("%H%", QByteArray::number(size.height()));
  // QML needs the bare words here; a quoted "false" would be a non-empty string, not a boolean.
  qml.replace("%PREFLIGHT%", s.preflight ? "true" : "false");
  qml.replace("%STATUS%", s.status);
  qml.replace("%SECONDS%", QByteArray::number(s.connectedSeconds));
  qml.replace("%REGION%", region);
  // Quick links are offered for "cn" alone. The QByteArray makes this a comparison of text; two
  // char pointers would be compared by address.
  qml.replace("%AVAILABLE%", QByteArray(region) == "cn" ? "true" : "false");
  return qml;
}

}  // namespace vosk::test
