#include "app/shell/frame/page_prebuilder.h"

#include <QDebug>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlIncubator>
#include <QQuickItem>

namespace vosk {
namespace {

constexpr char kBuiltAhead[] = "builtAhead";

bool hasProperty(const QObject* object, const char* name) { return object->metaObject()->indexOfProperty(name) >= 0; }

}  // namespace

// Puts the page into the stack before its bindings run, so that they see their real parent and
// size, and keeps it hidden.
class PagePrebuilder::Incubator : public QQmlIncubator {
 public:
  explicit Incubator(QQuickItem* stack) : QQmlIncubator(QQmlIncubator::Asynchronous), stack_(stack) {}

 protected:
  void setInitialState(QObject* object) override {
    if (hasProperty(object, kBuiltAhead)) object->setProperty(kBuiltAhead, true);
    auto* item = qobject_cast<QQuickItem*>(object);
    if (!item || !stack_) return;
    item->setVisible(false);
    item->setParentItem(stack_);
    item->setParent(stack_);
    item->setSize(stack_->size());
  }

 private:
  QPointer<QQuickItem> stack_;
};

PagePrebuilder::PagePrebuilder(QQmlEngine* engine, const QUrl& url, const QVariantMap& properties, QQuickItem* stack,
                               QObject* parent)
    : QObject(parent), url_(url), properties_(properties), stack_(stack) {
  component_ = std::make_unique<QQmlComponent>(engine, url, QQmlComponent::Asynchronous);
  if (component_->isLoading())
    connect(component_.get(), &QQmlComponent::statusChanged, this, &PagePrebuilder::onComponentStatus);
  else
    onComponentStatus();
}

PagePrebuilder::~PagePrebuilder() {
  if (!incubator_) return;
  QObject* built = incubator_->isReady() ? incubator_->object() : nullptr;
  incubator_->clear();  // cancels a build in progress
  delete built;
}

void PagePrebuilder::onComponentStatus() {
  if (component_->isLoading() || incubator_) return;
  if (!component_->isReady() || !stack_) {
    qWarning().noquote() << "page" << url_.toString() << "could not be built ahead:" << component_->errorString();
    return;
  }
  incubator_ = std::make_unique<Incubator>(stack_);
  incubator_->setInitialProperties(properties_);
  // Created in the page stack's own context, as the stack creates its pages.
  component_->create(*incubator_, QQmlEngine::contextForObject(stack_));
}

QQuickItem* PagePrebuilder::take() {
  if (!incubator_) return nullptr;
  if (incubator_->isLoading()) incubator_->forceCompletion();
  if (!incubator_->isReady()) {
    qWarning().noquote() << "page" << url_.toString() << "could not be built ahead:" << incubator_->errors();
    return nullptr;
  }
  QObject* object = incubator_->object();
  auto* page = qobject_cast<QQuickItem*>(object);
  if (!page) {
    incubator_->clear();
    delete object;
    incubator_.reset();
    return nullptr;
  }
  incubator_.reset();  // the page is the caller's now
  // As a page the stack made itself: the stack destroys it from QML when it leaves.
  QQmlEngine::setObjectOwnership(page, QQmlEngine::JavaScriptOwnership);
  return page;
}

void PagePrebuilder::markShown(QQuickItem* page) {
  if (!page) return;
  if (hasProperty(page, kBuiltAhead)) page->setProperty(kBuiltAhead, false);
}

}  // namespace vosk
