#pragma once
// The keys of the pairs touching in a step: open addressing, rebuilt every step. Keys are
// never 0 (serials start at 1).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fm {

class PairSet {
 public:
  void Reset(std::size_t expected) {
    std::size_t cap = 64;
    while (cap < 2 * expected) cap *= 2;
    if (slots_.size() != cap)
      slots_.assign(cap, 0);
    else
      std::fill(slots_.begin(), slots_.end(), 0);
    size_ = 0;
  }
  // False when the key was there already.
  bool Insert(uint64_t key) {
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return false;
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }
  bool Contains(uint64_t key) const {
    if (slots_.empty()) return false;
    std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(key) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == key) return true;
      if (slots_[i] == 0) return false;
    }
  }
  std::size_t Size() const { return size_; }

 private:
  static std::size_t Hash(uint64_t k) {
    k ^= k >> 33;
    k *= 0xff51afd7ed558ccdull;
    k ^= k >> 33;
    return static_cast<std::size_t>(k);
  }
  std::vector<uint64_t> slots_;
  std::size_t size_ = 0;
};

}  // namespace fm
