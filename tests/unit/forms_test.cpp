// The forms layer's ownership: what a component leaves behind when its constructor fails, and a
// form's system window, which lives exactly as long as the form.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "fake_backend.h"
#include "forms/application.h"
#include "forms/forms.h"

namespace {

struct ConstructionFails : std::runtime_error {
  ConstructionFails() : std::runtime_error("construction fails") {}
};

// Each fails after its base has joined the owner.
struct FailingLabel : TLabel {
  explicit FailingLabel(TForm* owner) : TLabel(owner) { throw ConstructionFails(); }
};
struct FailingTimer : TTimer {
  FailingTimer(TComponent* owner, WindowSystem& windows) : TTimer(owner, windows) {
    throw ConstructionFails();
  }
};
struct FailingForm : TForm {
  FailingForm(TComponent* owner, WindowSystem& windows) : TForm(owner, windows) {
    new TLabel(this);
    new TTimer(this, windows);
    throw ConstructionFails();
  }
};

TEST(Ownership, AComponentWhoseConstructorFailsLeavesItsOwner) {
  FakeBackend backend;
  WindowSystem windows(backend);
  {
    auto application = std::make_unique<TApplication>(windows);
    TForm* form = new TForm(application.get(), windows);
    new TLabel(form);

    EXPECT_THROW(new FailingLabel(form), ConstructionFails);
    EXPECT_THROW(new FailingTimer(form, windows), ConstructionFails);
    EXPECT_THROW(application->CreateForm<FailingForm>(), ConstructionFails);

    EXPECT_EQ(form->ComponentCount(), 1u);
    EXPECT_EQ(form->Labels().size(), 1u);
    EXPECT_EQ(application->ComponentCount(), 1u);
    // The owners go with what they hold now and nothing else: no second delete.
  }
  EXPECT_EQ(backend.windows, 0);
}

TEST(Ownership, AFormsSystemWindowGoesWithTheForm) {
  FakeBackend backend;
  WindowSystem windows(backend);
  auto application = std::make_unique<TApplication>(windows);
  TForm& form = application->CreateForm<TForm>();
  new TLabel(&form);
  TTimer* timer = new TTimer(&form, windows);
  timer->Interval = 10;
  timer->SetEnabled(true);
  form.Show();
  EXPECT_EQ(backend.windows, 1);

  application.reset();
  EXPECT_EQ(backend.windows, 0);
  EXPECT_EQ(backend.callsOnGoneWindows, 0);
  backend.RunUntil(100);  // the timer went with the form: nothing ticks
  EXPECT_EQ(backend.callsOnGoneWindows, 0);
}

// A timer ticks one interval after it was enabled, then once per interval; stopped, it ticks no
// more, and enabled again it starts its count afresh.
TEST(Timer, TicksWhileEnabledAndNoMoreOnceStopped) {
  FakeBackend backend;
  WindowSystem windows(backend);
  TComponent owner(nullptr);
  auto* timer = new TTimer(&owner, windows);
  timer->Interval = 10;
  std::vector<long long> ticks;
  timer->OnTimer = [&](TObject*) { ticks.push_back(backend.now); };
  timer->SetEnabled(true);
  backend.RunUntil(25);
  EXPECT_EQ(ticks, (std::vector<long long>{10, 20}));
  timer->SetEnabled(false);
  backend.RunUntil(100);
  EXPECT_EQ(ticks.size(), 2u);
  timer->SetEnabled(true);
  backend.RunUntil(115);
  EXPECT_EQ(ticks, (std::vector<long long>{10, 20, 110}));
}

}  // namespace
