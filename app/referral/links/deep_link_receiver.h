#pragma once
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace vosk {

class BinaryMessenger;
class EventChannel;

// The platform's deep-link receiver: the link the program was started with, and every link a
// later start of the program hands over to this one.
class DeepLinkReceiver : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  // The link of the program's own start, read once; may fail.
  virtual std::optional<QString> initialLink() = 0;

 signals:
  void linkReceived(const QString& link);
  void streamError(const QString& error);
};

// The running program's receiver: the first process argument of the application's scheme, and
// the links the host relays on the channel "vosk/links" (a second start's link, handed over
// through the single-instance channel).
class HostDeepLinkReceiver final : public DeepLinkReceiver {
  Q_OBJECT
 public:
  static constexpr const char* kChannel = "vosk/links";
  static constexpr const char* kScheme = "qzbvoskapp";

  // Without a messenger only the initial link is known.
  HostDeepLinkReceiver(BinaryMessenger* messenger, QStringList arguments, QObject* parent = nullptr);
  ~HostDeepLinkReceiver() override;

  std::optional<QString> initialLink() override;
  // The first argument whose scheme is the application's (in any letter case).
  static std::optional<QString> linkIn(const QStringList& arguments);

 private:
  QStringList arguments_;
  std::unique_ptr<EventChannel> channel_;
};

}  // namespace vosk
