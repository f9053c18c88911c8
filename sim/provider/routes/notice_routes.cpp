/*
 * Serves a small set of HTML notices to signed-in accounts, one page per request. The demo notices
 * are written into the store when it has none yet, and the route reads them from there each time,
 * so a changed store shows up without a restart. Seeding comes before the route is added.
 */
#include "sim/provider/routes/notice_routes.h"

#include "sim/provider/provider_server.h"
#include "sim/provider/routes/accounts.h"
#include "sim/provider/routes/route_paging.h"

namespace vosk::sim {

namespace {
using json = nlohmann::json;

}  // namespace

void NoticeRoutes::seed(ProviderServer& server) {
  json& doc = server.store(QStringLiteral("notices"));
  // Any stored list is kept, even an empty one, so changes to the texts below reach only a store
  // without a notices key.
  if (doc.is_object() && doc.contains("notices")) return;
  const qint64 now = server.nowSec();
  // Bodies as the service's editor writes them: headings, lists, quotes, code, rules, links and
  // pictures (pictures only load over https).
  const char* bodies[] = {
      "<h3>Getting started</h3>\n<p>Thank you for joining. Here is how to get the most out of the app:</p>\n"
      "<ol><li>Pick a node on the <strong>Nodes</strong> tab, or let the app choose the fastest one.</li>\n"
      "<li>Press the big button on the home tab to connect.</li>\n<li>Invite friends and earn commission.</li></ol>\n"
      "<blockquote>Tip: the smart routing mode sends only foreign traffic through the VPN.</blockquote>\n"
      "<p>Questions? Open a ticket in your profile, or read the <a href=\"https://vosk.example/help\">help centre</a>.</p>",
      "<h3>When</h3>\n<p>On <b>Saturday 02:00&ndash;04:00 UTC</b> the nodes in Tokyo and Osaka restart "
      "one after another. Connections may drop for a minute; the app reconnects on its own.</p>\n<hr>\n"
      "<p>If a node stays unreachable, refresh the node list:</p>\n<pre>Home &rarr; pull down &rarr; refresh</pre>",
      "<p>We added <em>six</em> nodes in Singapore, Seoul and Taipei.</p>\n"
      "<img src=\"https://cdn.vosk.example/notices/asia-nodes.png\" alt=\"map\">\n"
      "<h3>Where</h3>\n<ul><li>Singapore &ndash; 3 nodes</li>\n<li>Seoul &ndash; 2 nodes</li>\n<li>Taipei &ndash; 1 node</li></ul>",
      "<p>Renew the yearly plan before the 31st and get <strong>2 months free</strong>. "
      "Use the code <code>HOLIDAY24</code> at checkout.</p>\n<p><a href=\"mailto:sales@vosk.example\">Write to sales</a> "
      "for team plans.</p>",
      "<p>Version 5.2 of the desktop client is available. It brings faster node tests and a new TV pairing. "
      "Update from <i>Profile &rarr; About</i>.</p>",
      "<p>We updated our terms of service.</p>\n<h3>The main changes</h3>\n"
      "<ul><li>Clearer rules for refunds</li>\n<li>Device limits per plan</li></ul>\n"
      "<p>Read the full text on <a href=\"https://vosk.example/terms\">our web site</a>.</p>"};
  // Titles and bodies are matched by position, and the loop bound of 6 has to fit both.
  // Neighbouring string literals join into one, so a comma lost between two bodies would merge
  // them and leave the last index past the end of the array.
  const char* titles[] = {"Welcome to VoskVPN", "Scheduled maintenance", "New nodes in Asia",
                          "Holiday offer", "Client update available", "Service terms updated"};
  json list = json::array();
  for (int i = 0; i < 6; ++i) {
    // Ids fall as the notices get older: the first has id 6 and the time now, the last id 1 and a
    // time five days back. The list is therefore newest first without sorting. The maintenance
    // notice at index 1 is the only one tagged urgent.
    list.push_back({{"id", 6 - i},
                    {"title", std::string(titles[i])},
                    {"content", std::string(bodies[i])},
                    {"img_url", nullptr},
                    {"tags", json::array({i == 1 ? "urgent" : "general"})},
                    {"created_at", now - i * 86400},
                    {"updated_at", now - i * 86400}});
  }
  doc = {{"notices", list}};
  server.saveStore(QStringLiteral("notices"));
}

void NoticeRoutes::install(ProviderServer& server) {
  seed(server);
  // signedIn wraps the handler, so the lambda itself has no account check and needs none of the
  // account's data.
  server.route(QString::fromLatin1(kFetchPath), Accounts::signedIn(server, [&server](RouteContext& ctx) {
    return RoutePaging::page(RoutePaging::listIn(server.store(QStringLiteral("notices")), "notices"), ctx.body, 50);
  }));
}

}  // namespace vosk::sim
