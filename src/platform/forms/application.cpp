/*
 * Connects the application object to its window system: the title goes to the backend, Run shows
 * the main form and enters the loop, and errors from handlers end in an error box.
 */
#include "platform/forms/application.h"

#include <utility>

std::string ErrorReportText(const std::string& message) {
  constexpr unsigned char kFullStop = '.';
  // The unsigned cast keeps UTF-8 bytes from 0x80 up above the full stop; a last "!" or ")" is
  // below it and adds nothing.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > kFullStop) {
    return message + ".";
  }
  return message;
}

TApplication::TApplication(FormBackend& backend) : TComponent(nullptr), backend_(backend) {
  backend_.OnHandlerError = [this](const std::exception& error) { ShowException(error); };
}

TApplication::~TApplication() {
  // The handler captures this, so it must not outlive the object.
  backend_.OnHandlerError = nullptr;
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  backend_.SetApplicationTitle(title_);
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->Show();
  backend_.RunLoop();
}

void TApplication::ShowException(const std::exception& error) {
  backend_.ShowErrorBox(title_, ErrorReportText(error.what()));
}
