#pragma once
// A list of listeners that code can add, remove and clear (button clicks, scroll changes).
#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/log/Log.h"

namespace fm {

template <class... A>
class UiEvent {
 public:
  using Listener = std::function<void(A...)>;

  // Returns an id for RemoveListener.
  int AddListener(Listener listener) {
    listeners_.push_back({nextId_, std::move(listener)});
    return nextId_++;
  }
  void RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Entry& e) { return e.Id == id; });
  }
  void RemoveAllListeners() { listeners_.clear(); }
  std::size_t ListenerCount() const { return listeners_.size(); }

  // Calls every listener in the order added. A copy is walked, so listeners may add or
  // clear listeners; one that throws is logged (naming `context`) and the rest still run.
  void Invoke(std::string_view context, A... args) const {
    auto copy = listeners_;
    for (const auto& e : copy) {
      try {
        e.Call(args...);
      } catch (const std::exception& ex) {
        Log::Error(context, ": listener threw: ", ex.what());
      } catch (...) {
        Log::Error(context, ": listener threw an unknown exception");
      }
    }
  }

 private:
  struct Entry {
    int Id;
    Listener Call;
  };
  std::vector<Entry> listeners_;
  int nextId_ = 1;
};

}  // namespace fm
