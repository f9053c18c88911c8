#pragma once
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>
#include <memory>

class QQmlComponent;
class QQmlEngine;
class QQuickItem;

namespace vosk {

// One route page built ahead of the navigation that shows it: compiled on the engine's loader
// thread, then created in slices between frames (when the engine has an incubation controller;
// at once without one), hidden inside the page stack and sized to it. The page is told through
// its `builtAhead` property, when it has one, so that its entrance can wait for the showing.
// Deleting the builder cancels the build and deletes a page that was not taken.
class PagePrebuilder : public QObject {
  Q_OBJECT
 public:
  PagePrebuilder(QQmlEngine* engine, const QUrl& url, const QVariantMap& properties, QQuickItem* stack,
                 QObject* parent = nullptr);
  ~PagePrebuilder() override;

  QUrl url() const { return url_; }
  // The page, finished now if it is still being built; null while its file is still compiling
  // or when it failed (the caller then builds it the usual way). Hands over the page: it is
  // still hidden and marked as built ahead.
  QQuickItem* take();
  // Tells a page that was built ahead that it is being shown now.
  static void markShown(QQuickItem* page);

 private:
  class Incubator;
  void onComponentStatus();

  QUrl url_;
  QVariantMap properties_;
  QPointer<QQuickItem> stack_;
  std::unique_ptr<QQmlComponent> component_;
  std::unique_ptr<Incubator> incubator_;
};

}  // namespace vosk
