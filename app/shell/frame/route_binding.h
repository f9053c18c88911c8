#pragma once
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

#include "app/foundation/service_registry.h"

class QQuickItem;

namespace vosk {

// What a route puts into the container while its page is on the route stack: made when the
// route is pushed, deleted (with everything it registered) once its page has left the stack.
class RouteBinding : public QObject {
  Q_OBJECT
 public:
  explicit RouteBinding(QObject* parent = nullptr);
  ~RouteBinding() override;

  // The properties the page starts with (its controller, typically).
  virtual QVariantMap pageProperties() const { return {}; }
  // The page is built ahead of the navigation that shows it, hidden and off the stack:
  // whatever the user would notice waits for pageCreated (which follows only if it is shown).
  virtual void buildingAhead() {}
  // The page exists and is about to be shown.
  virtual void pageCreated(QQuickItem* page) { (void)page; }

 protected:
  // Registers a route-scoped service, owned by this binding and taken out of the registry again
  // when the binding goes (unless something replaced it meanwhile).
  template <typename T>
  T* provide(std::unique_ptr<T> service) {
    T* raw = service.get();
    ServiceRegistry& registry = ServiceRegistry::instance();
    registry.putExternal<T>(raw);
    owned_.push_back([registry = &registry, owner = std::shared_ptr<T>(std::move(service))]() {
      if (registry->find<T>() == owner.get()) registry->remove<T>();
    });
    return raw;
  }

 private:
  std::vector<std::function<void()>> owned_;
};

}  // namespace vosk
