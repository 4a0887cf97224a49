/*
 * Numbers named layers 0, 1, 2 in construction order; equal names still get separate numbers.
 */
#include "platform/core/NamedLayer.h"

namespace fm {

namespace {
int NextNamedLayerId() {
  static int next = 0;
  return next++;
}
}  // namespace

NamedLayer::NamedLayer(std::string_view name) : name_(name), id_(NextNamedLayerId()) {}

}  // namespace fm
