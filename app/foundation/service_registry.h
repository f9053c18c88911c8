#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace vosk {

// The dependency container: app-wide services registered once (started in registration order,
// closed in reverse on reset) and looked up by type. "Is it registered?" is a normal question:
// many sweeps touch a service only when it exists in this build.
class ServiceRegistry {
 public:
  static ServiceRegistry& instance();

  template <typename T>
  T* put(std::unique_ptr<T> service) {
    T* raw = service.get();
    const std::type_index key(typeid(T));
    remove<T>();
    entries_.push_back({key, std::shared_ptr<void>(service.release(), [](void* p) { delete static_cast<T*>(p); })});
    return raw;
  }
  // Registers a service owned elsewhere (for example by a test).
  template <typename T>
  T* putExternal(T* service) {
    remove<T>();
    entries_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(service, [](void*) {})});
    return service;
  }
  template <typename T>
  T* find() const {
    for (const auto& e : entries_)
      if (e.key == std::type_index(typeid(T))) return static_cast<T*>(e.ptr.get());
    return nullptr;
  }
  template <typename T>
  bool has() const { return find<T>() != nullptr; }
  template <typename T>
  void remove() {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->key == std::type_index(typeid(T))) {
        entries_.erase(it);
        return;
      }
  }
  // Destroys every service, newest first.
  void clear() {
    while (!entries_.empty()) entries_.pop_back();
  }

 private:
  struct Entry {
    std::type_index key;
    std::shared_ptr<void> ptr;
  };
  std::vector<Entry> entries_;
};

inline ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace vosk
