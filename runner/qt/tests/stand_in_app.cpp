// A stand-in for the application library, so the host program can be tested as a process: it
// reports what the host gave it and drives the VPN channel on commands read from its standard
// input, one a line:
//   visible?                     prints "app: visible=0|1"
//   connect <port> <folder>      sets up the core in <folder> and connects in system-proxy mode
//                                with the mixed port <port>; prints "app: connected" or
//                                "app: connect failed <code> <message>"
//   quit                         quits as the tray's Quit does
// At quit it looks whether the mixed port still answers and prints "app: at quit mixed port
// open|closed", after the host's own clean-up ran. Every link the host relays on "vosk/links"
// is printed as "app: link <link>".
#include <QCoreApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "runner/core/channel/event_channel.h"
#include "runner/core/channel/method_channel.h"
#include "runner/core/channel/plugin_registrar.h"
#include "runner/qt/app_entry.h"

namespace {

void Say(const std::string& line) {
  std::printf("app: %s\n", line.c_str());
  std::fflush(stdout);
}

bool PortAnswers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return open;
}

vosk::EncodableValue Map(std::initializer_list<std::pair<const char*, vosk::EncodableValue>> entries) {
  vosk::EncodableMap map;
  for (const auto& [key, value] : entries) map.emplace(vosk::EncodableValue(std::string(key)), value);
  return vosk::EncodableValue(std::move(map));
}

std::string MixedConfig(int port) {
  return R"({"inbounds":[{"type":"mixed","tag":"mixed-in","listen":"127.0.0.1","listen_port":)" +
         std::to_string(port) + R"(}],"outbounds":[{"type":"direct","tag":"direct"}]})";
}

struct StandIn {
  QQuickWindow* window = nullptr;
  std::unique_ptr<vosk::MethodChannel> vpn;
  std::unique_ptr<vosk::EventChannel> links;
  int mixed_port = 0;

  void Call(const std::string& method, vosk::EncodableValue arguments,
            std::function<void(bool ok, const std::string& text)> done) {
    vpn->InvokeMethod(
        method, std::make_unique<vosk::EncodableValue>(std::move(arguments)),
        std::make_unique<vosk::MethodResultFunctions>(
            [done](const vosk::EncodableValue*) { done(true, std::string()); },
            [done](const std::string& code, const std::string& message, const vosk::EncodableValue*) {
              done(false, code + " " + message);
            },
            [done] { done(false, "NOT_IMPLEMENTED"); }));
  }

  void Connect(int port, const std::string& folder) {
    using vosk::EncodableValue;
    mixed_port = port;
    Call("setup", Map({{"baseDir", EncodableValue(folder + "/core")}, {"tempDir", EncodableValue(folder + "/tmp")}}),
         [this, port](bool ok, const std::string& text) {
           if (!ok) return Say("connect failed " + text);
           Call("start",
                Map({{"configJson", EncodableValue(MixedConfig(port))},
                     {"userSettings", Map({{"serverId", EncodableValue(int32_t{1})},
                                           {"name", EncodableValue("Node 1")},
                                           {"tunnelMode", EncodableValue("systemProxy")},
                                           {"mixedPort", EncodableValue(int32_t{port})},
                                           {"ipStack", EncodableValue("v4")},
                                           {"ipv6", EncodableValue(false)},
                                           {"locale", EncodableValue("en_US")}})}}),
                [](bool started, const std::string& why) { Say(started ? "connected" : "connect failed " + why); });
         });
  }

  void Command(const std::string& line) {
    if (line == "visible?") {
      Say(std::string("visible=") + (window && window->isVisible() ? "1" : "0"));
    } else if (line.rfind("connect ", 0) == 0) {
      const auto blank = line.find(' ', 8);
      Connect(std::stoi(line.substr(8, blank - 8)), line.substr(blank + 1));
    } else if (line == "quit") {
      QCoreApplication::quit();
    }
  }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) int vosk_app_main(VoskHostContext* context) {
  auto* stand_in = new StandIn;  // lives as long as the process
  stand_in->window = context->window;
  stand_in->vpn = std::make_unique<vosk::MethodChannel>(context->registrar->messenger(), "vosk/vpn");
  stand_in->links = std::make_unique<vosk::EventChannel>(context->registrar->messenger(), "vosk/links");
  vosk::EventStreamHandlers on_link;
  on_link.on_event = [](const vosk::EncodableValue& event) {
    if (const auto* link = std::get_if<std::string>(&event)) Say("link " + *link);
  };
  stand_in->links->Listen(std::move(on_link));
  std::string arguments;
  for (int i = 0; i < context->argc; ++i) arguments += std::string(i ? " " : "") + context->argv[i];
  Say("started version=" + QCoreApplication::applicationVersion().toStdString() + " arguments=" + arguments);

  QObject::connect(context->window, &QWindow::visibleChanged,
                   [](bool visible) { Say(std::string("visible=") + (visible ? "1" : "0")); });
  // Connected after the host's own clean-up, so this runs once the host has done its part.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [stand_in] {
    if (stand_in->mixed_port) Say(std::string("at quit mixed port ") + (PortAnswers(stand_in->mixed_port) ? "open" : "closed"));
  });

  auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
  auto buffer = std::make_shared<std::string>();
  QObject::connect(input, &QSocketNotifier::activated, [stand_in, buffer, input] {
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
      input->setEnabled(false);
      return;
    }
    buffer->append(chunk, static_cast<size_t>(n));
    for (auto end = buffer->find('\n'); end != std::string::npos; end = buffer->find('\n')) {
      const std::string line = buffer->substr(0, end);
      buffer->erase(0, end + 1);
      stand_in->Command(line);
    }
  });
  return 0;
}
