#pragma once
#include <QString>
#include <QUrl>
#include <optional>

namespace vosk {

// What one link of the application's scheme asks for. A link only ever stores values: an
// invitation code and the installation's channel tag.
struct DeepLinkRequest {
  enum class Kind { invite, channel, registration, unhandled };
  Kind kind = Kind::unhandled;
  // The link's name: its host in lower case, else its first path segment, else "".
  QString name;
  // invite: the `code` value; registration: the `invite` value (absent when the key is).
  std::optional<QString> code;
  // channel and registration: the value of the first of the link's channel keys present.
  std::optional<QString> channel;
};

class DeepLinkParser {
 public:
  // Channel tags are stored for good and sent with every device registration.
  static constexpr int kMaxChannelLength = 64;

  static DeepLinkRequest parse(const QUrl& link);
  // The text as a tolerant URI parser reads it.
  static DeepLinkRequest parse(const QString& link);
  // 1 to 64 characters of [A-Za-z0-9_.-].
  static bool isAcceptableChannel(const QString& tag);
};

}  // namespace vosk
