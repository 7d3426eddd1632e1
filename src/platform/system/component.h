#pragma once

#include <memory>
#include <vector>

// A component is owned by another component and destroyed with it, in reverse order of creation.
// Create owned components with `new T(owner, ...)`: the owner takes them over at once.
class TComponent {
 public:
  explicit TComponent(TComponent* owner) {
    if (owner != nullptr) owner->owned_.emplace_back(this);
  }
  virtual ~TComponent() {
    while (!owned_.empty()) owned_.pop_back();
  }
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

 private:
  std::vector<std::unique_ptr<TComponent>> owned_;
};

// The sender argument of event handlers.
using TObject = TComponent;
