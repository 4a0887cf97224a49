#pragma once
// Values in slots handed out by handle: the slot's index plus one in the low half, its
// generation in the high half, zero for none. Freeing a slot bumps its generation, so the
// handles to it go stale by themselves; freed slots are reused first.
#include <cstdint>
#include <vector>

namespace fm {

template <class T>
class HandlePool {
 public:
  // A free slot, marked used; its value is as the last user left it.
  uint32_t Acquire() {
    uint32_t slot;
    if (!free_.empty()) {
      slot = free_.back();
      free_.pop_back();
    } else {
      slot = static_cast<uint32_t>(values_.size());
      values_.emplace_back();
      meta_.emplace_back();
    }
    meta_[slot].used = true;
    ++used_;
    return slot;
  }
  void Release(uint32_t slot) {
    meta_[slot].used = false;
    ++meta_[slot].generation;
    --used_;
    free_.push_back(slot);
  }

  uint64_t HandleOf(uint32_t slot) const {
    return (static_cast<uint64_t>(meta_[slot].generation) << 32) | (slot + 1);
  }
  // The value a handle names, or nullptr when it is zero or stale.
  T* Find(uint64_t handle) {
    if (!handle) return nullptr;
    uint32_t slot = static_cast<uint32_t>(handle & 0xffffffffu) - 1;
    if (slot >= values_.size()) return nullptr;
    const Meta& m = meta_[slot];
    if (!m.used || m.generation != static_cast<uint32_t>(handle >> 32)) return nullptr;
    return &values_[slot];
  }
  uint32_t SlotOf(const T& value) const { return static_cast<uint32_t>(&value - values_.data()); }

  bool Used(uint32_t slot) const { return slot < meta_.size() && meta_[slot].used; }
  T& operator[](uint32_t slot) { return values_[slot]; }
  const T& operator[](uint32_t slot) const { return values_[slot]; }
  int UsedCount() const { return used_; }

  // Calls f on every used value, in slot order.
  template <class F>
  void ForEach(F&& f) {
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (meta_[i].used) f(values_[i]);
  }
  template <class F>
  void ForEach(F&& f) const {
    for (std::size_t i = 0; i < values_.size(); ++i)
      if (meta_[i].used) f(values_[i]);
  }
  // As ForEach, calling ahead(value) on the used value `distance` slots on first, for walks
  // that chase pointers out of each value: ahead can prefetch what f will read there.
  template <class F, class A>
  void ForEach(F&& f, A&& ahead, std::size_t distance = 4) {
    const std::size_t n = values_.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (i + distance < n && meta_[i + distance].used) ahead(values_[i + distance]);
      if (meta_[i].used) f(values_[i]);
    }
  }

 private:
  struct Meta {
    uint32_t generation = 1;
    bool used = false;
  };
  std::vector<T> values_;
  std::vector<Meta> meta_;
  std::vector<uint32_t> free_;
  int used_ = 0;
};

}  // namespace fm
