#pragma once
#include <QObject>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vosk {

namespace registry_detail {
// The types looked up anywhere in the code of this program (or library).
inline std::vector<std::type_index>& lookedUp() {
  static std::vector<std::type_index> types;
  return types;
}
inline bool noteLookup(std::type_index type) {
  lookedUp().push_back(type);
  return true;
}
// A lookup of T in the code instantiates this note, which runs when the program is loaded,
// whether or not that lookup ever runs.
template <typename T>
struct LookupNote {
  static inline const bool noted = noteLookup(std::type_index(typeid(T)));
};
}  // namespace registry_detail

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
    held_.insert(key);
    return raw;
  }
  // Registers a service owned elsewhere (for example by a test).
  template <typename T>
  T* putExternal(T* service) {
    remove<T>();
    entries_.push_back({std::type_index(typeid(T)), std::shared_ptr<void>(service, [](void*) {})});
    held_.insert(std::type_index(typeid(T)));
    return service;
  }
  template <typename T>
  T* find() const {
    (void)registry_detail::LookupNote<T>::noted;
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

  // For the check that the running client registers every type its code looks up: the types
  // looked up by the code linked into this program, and whether this registry ever held one
  // (route-scoped entries come and go; clear() forgets entries, not this history).
  static const std::vector<std::type_index>& lookedUpTypes() { return registry_detail::lookedUp(); }
  bool everHeld(std::type_index type) const { return held_.count(type) != 0; }

 private:
  struct Entry {
    std::type_index key;
    std::shared_ptr<void> ptr;
  };
  std::vector<Entry> entries_;
  std::unordered_set<std::type_index> held_;
};

inline ServiceRegistry& ServiceRegistry::instance() {
  static ServiceRegistry registry;
  return registry;
}

}  // namespace vosk
