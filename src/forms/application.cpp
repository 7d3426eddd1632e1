/*
 * Routes errors raised in window and timer handlers to one report for as long as the application
 * exists. ShowException completes the text and hands it to OnReport before the modal box blocks.
 * Run stays in the backend's loop, or returns at once when no form was created.
 */
#include "forms/application.h"

#include <utility>

std::string ErrorReportText(const std::string& message) {
  constexpr unsigned char kFullStop = '.';
  // Unsigned, so that a UTF-8 byte such as 0xBC counts as 188, above '.' (46), not as negative.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > kFullStop) {
    return message + ".";
  }
  return message;
}

TApplication::TApplication(WindowSystem& windows) : TComponent(nullptr), windows_(windows) {
  windows_.OnHandlerError = [this](const std::exception& error) { ShowException(error); };
}

TApplication::~TApplication() {
  windows_.OnHandlerError = nullptr;
}

void TApplication::SetTitle(std::string title) {
  title_ = std::move(title);
  windows_.Backend().SetApplicationTitle(title_);
}

void TApplication::Run() {
  if (mainForm_ == nullptr) return;
  mainForm_->Show();
  windows_.Backend().RunLoop();
}

void TApplication::ShowException(const std::exception& error) {
  const std::string text = ErrorReportText(error.what());
  if (OnReport) OnReport(error, text);
  windows_.Backend().ShowErrorBox(title_, text);
}
