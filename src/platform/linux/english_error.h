#pragma once

#include <string>

// The system's text for an errno value in English, whatever the user's language: for lines whose
// other words are English too.
std::string EnglishErrorText(int error);
