#pragma once

#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "base/component.h"
#include "forms/backend.h"
#include "forms/forms.h"

// The width of the primary screen, read anew at every call.
class TScreen {
 public:
  explicit TScreen(FormBackend& backend) : backend_(backend) {}
  int Width() const { return backend_.ScreenWidth(); }

 private:
  FormBackend& backend_;
};

// The text the error report shows: the message, with "." appended when its last character sorts
// after "." (a letter, an umlaut, a digit, ":" or "?"); a text ending in ".", "!", a blank or a
// line break, and the empty text, stay as they are.
std::string ErrorReportText(const std::string& message);

// Owns the forms; reports errors that reach it in a modal box titled with Title.
class TApplication : public TComponent {
 public:
  explicit TApplication(WindowSystem& windows);
  ~TApplication() override;

  const std::string& Title() const { return title_; }
  void SetTitle(std::string title);

  // Constructs the form, runs its OnCreate and reports an error raised there, then makes its
  // system window (hidden). The first form created is the main form.
  template <class T, class... Args>
  T& CreateForm(Args&&... args) {
    T* form = new T(this, windows_, std::forward<Args>(args)...);
    if (form->OnCreate) {
      try {
        form->OnCreate(form);
      } catch (const std::exception& error) {
        ShowException(error);
      }
    }
    form->CreateWindowHandle();
    if (mainForm_ == nullptr) mainForm_ = form;
    return *form;
  }

  // Shows the main form and dispatches events until it is closed.
  void Run();
  // The error report: the box, after OnReport has been told the error and the box's text.
  void ShowException(const std::exception& error);

  std::function<void(const std::exception& error, const std::string& text)> OnReport;

 private:
  WindowSystem& windows_;
  std::string title_;
  TForm* mainForm_ = nullptr;
};
