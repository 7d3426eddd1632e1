#pragma once

#include <exception>
#include <string>
#include <utility>

// Base of every error the program raises. Nothing in the program's own code catches it; it
// travels up to the application's error report, which shows Message.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : Message(std::move(message)) {}
  const char* what() const noexcept override { return Message.c_str(); }

  std::string Message;
};
