#include "base/component.h"

#include <algorithm>

TComponent::~TComponent() {
  // The newest first; each is told it has no owner any more, so it does not look for itself in a
  // list that is being emptied.
  while (!owned_.empty()) {
    const std::unique_ptr<TComponent> last = std::move(owned_.back());
    owned_.pop_back();
    last->owner_ = nullptr;
  }
  if (owner_ != nullptr) {
    auto& siblings = owner_->owned_;
    const auto self = std::find_if(siblings.begin(), siblings.end(),
                                   [this](const auto& owned) { return owned.get() == this; });
    if (self != siblings.end()) {
      self->release();  // this storage is being freed by whoever is destroying it
      siblings.erase(self);
    }
  }
}
