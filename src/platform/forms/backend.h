#pragma once

#include <exception>
#include <functional>
#include <string>

class TForm;
class TLabel;
class TTimer;

// What a window system does for the portable form classes. The classes hold the state; the
// backend is told what changed and reports clicks and ticks back to them.
class FormBackend {
 public:
  virtual ~FormBackend() = default;

  // The application's title: the caption of its windows and of its taskbar entry.
  virtual void SetApplicationTitle(const std::string& title) = 0;
  // The system window behind form, at its bounds, hidden: frameless, topmost, translucent at its
  // AlphaBlendValue, with its labels.
  virtual void CreateFormWindow(TForm& form) = 0;
  virtual void ShowFormWindow(TForm& form) = 0;
  // The form is going: its system window goes with it, and from now on no message of the
  // window system reaches the form.
  virtual void DestroyFormWindow(TForm& form) = 0;
  // Left or Top changed: move without activating and without changing the stacking order.
  virtual void MoveFormWindow(TForm& form) = 0;
  virtual void ApplyOpacity(TForm& form) = 0;
  virtual void LabelTextChanged(TLabel& label) = 0;
  // False when the system has no timer left.
  virtual bool StartTimer(TTimer& timer) = 0;
  virtual void StopTimer(TTimer& timer) = 0;
  // Modal; returns when the user has closed the box.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text) = 0;
  // The width of the primary screen in pixels, as it is now.
  virtual int ScreenWidth() = 0;
  // The screen's pixels per inch, and the text height in pixels of the form's font at a
  // character height of fontHeight pixels.
  virtual int PixelsPerInch() = 0;
  virtual int TextHeight(const TForm& form, int fontHeight) = 0;
  // Dispatches events one at a time until Terminate.
  virtual void RunLoop() = 0;
  // Asks the loop to end; returns at once.
  virtual void Terminate() = 0;

  // Runs one click or tick handler for the loop: an error it raises goes to the application's
  // report, and the loop goes on.
  void Dispatch(const std::function<void()>& handler) {
    try {
      handler();
    } catch (const std::exception& error) {
      if (OnHandlerError) OnHandlerError(error);
    }
  }
  std::function<void(const std::exception&)> OnHandlerError;
};
