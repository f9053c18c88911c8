#pragma once
#include <QObject>
#include <QVariant>

#include "app/foundation/ui_host.h"
#include "app/shell/common/completion.h"

namespace vosk {

// One open bottom sheet: its frame's title and scrolling, and the value it closes with
// (an invalid QVariant when dismissed by drag, barrier, back key or the close icon).
class SheetController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString title READ title CONSTANT)
  Q_PROPERTY(bool scrollable READ scrollable CONSTANT)
  Q_PROPERTY(bool dismissible READ dismissible CONSTANT)
  Q_PROPERTY(QString icon READ icon CONSTANT)
  Q_PROPERTY(QString tag READ tag CONSTANT)
  Q_PROPERTY(QString contentUrl READ contentUrl CONSTANT)
  Q_PROPERTY(QVariantMap contentProperties READ contentProperties CONSTANT)
  Q_PROPERTY(bool closed READ isClosed NOTIFY closedChanged)
  Q_PROPERTY(bool dialog READ dialog CONSTANT)
  Q_PROPERTY(int maxWidth READ maxWidth CONSTANT)
  Q_PROPERTY(bool barrierDismisses READ barrierDismisses CONSTANT)

 public:
  static constexpr int kMaxWidth = 480;

  SheetController(QString contentUrl, QVariantMap properties, SheetOptions options, QObject* parent = nullptr);

  QString title() const { return options_.title; }
  bool scrollable() const { return options_.scrollable; }
  bool dismissible() const { return options_.dismissible; }
  QString icon() const { return options_.icon; }
  QString tag() const { return options_.tag; }
  QString contentUrl() const { return contentUrl_; }
  QVariantMap contentProperties() const { return properties_; }
  bool isClosed() const { return result_.isCompleted(); }
  bool dialog() const { return options_.dialog; }
  int maxWidth() const { return options_.maxWidth; }
  bool barrierDismisses() const { return options_.barrierDismisses; }
  // The dimmed area around a dialog was tapped.
  Q_INVOKABLE void barrierTapped() {
    if (options_.barrierDismisses) dismiss();
  }

  Q_INVOKABLE void close(const QVariant& value = QVariant());
  // Closes without a value, unless the sheet is not dismissible.
  Q_INVOKABLE void dismiss() {
    if (options_.dismissible) close(QVariant());
  }

  Completion<QVariant> result() const { return result_; }

 signals:
  void closedChanged();

 private:
  QString contentUrl_;
  QVariantMap properties_;
  SheetOptions options_;
  Completion<QVariant> result_;
};

}  // namespace vosk
