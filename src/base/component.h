#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// A component is owned by another component and destroyed with it, in reverse order of creation.
// Create owned components with `new T(owner, ...)`: the owner takes them over at once. A component
// that goes before its owner, as one whose constructor fails after this base was built does,
// leaves its owner's list as it goes, so the owner never holds a pointer to freed storage.
class TComponent {
 public:
  explicit TComponent(TComponent* owner) : owner_(owner) {
    if (owner != nullptr) owner->owned_.emplace_back(this);
  }
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The owned components, in creation order.
  std::size_t ComponentCount() const { return owned_.size(); }
  TComponent* Component(std::size_t index) const { return owned_[index].get(); }

 private:
  TComponent* owner_;
  std::vector<std::unique_ptr<TComponent>> owned_;
};

// The sender argument of event handlers.
using TObject = TComponent;
