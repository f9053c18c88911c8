#pragma once
#include "app/nodes/subscribe_url_api.h"

#include <QObject>
#include <functional>
#include <optional>

namespace vosk {

// The export sheet's content: fetches the account's subscription link when it is first shown
// (never stored) and copies it to the clipboard. Lives as long as the sheet; a fetch that ends
// after the sheet closed is dropped.
class NodeExportSheet : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(bool copied READ copied NOTIFY changed)
  Q_PROPERTY(bool hasLink READ hasLink NOTIFY changed)
  Q_PROPERTY(QString warning READ warning NOTIFY changed)

 public:
  using Clipboard = std::function<void(const QString&)>;

  // Without an api the link is unavailable; without a clipboard the system's is used.
  explicit NodeExportSheet(SubscribeUrlApi* api, Clipboard clipboard = {}, QObject* parent = nullptr);

  bool loading() const { return loading_; }
  bool copied() const { return copied_; }
  bool hasLink() const { return !loading_ && url_ && !url_->subscribeUrl.isEmpty(); }
  // The time-limited warning when the loaded link has a limit of a minute or more.
  QString warning() const;
  const std::optional<SubscribeUrl>& subscribeUrl() const { return url_; }

  QCoro::Task<void> loadSubscribeUrl();
  Q_INVOKABLE void load();
  Q_INVOKABLE void copyLink();

 signals:
  void changed();
  void closeRequested();

 private:
  SubscribeUrlApi* api_;
  Clipboard clipboard_;
  bool loading_ = true;
  bool copied_ = false;
  bool started_ = false;
  std::optional<SubscribeUrl> url_;
};

}  // namespace vosk
