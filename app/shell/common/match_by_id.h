#pragma once
#include <memory>
#include <type_traits>

namespace vosk {

// The predicate the lists share to find an element by id: std::find_if(list, MatchById{id}).
// Elements are records with an `id` member, or pointers to them.
struct MatchById {
  long long id;

  template <typename T>
  bool operator()(const T& element) const {
    if constexpr (std::is_pointer_v<T> || requires { element.get(); element.operator->(); })
      return element && static_cast<long long>(element->id) == id;
    else
      return static_cast<long long>(element.id) == id;
  }
};

}  // namespace vosk
