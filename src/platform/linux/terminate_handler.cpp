// The handler std::terminate calls by default, in place of the runtime's: that one names the
// uncaught exception's type, which needs the runtime's demangler (about 40 KiB of the program,
// which every run maps in). This one says what the exception says, and ends the program as the
// runtime's does after its text: with abort. A definition of the handler's symbol in the program
// itself keeps the runtime's, and with it the demangler, out of the static link.

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() {
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "chronavo: terminated by an uncaught error: %s\n", error.what());
    } catch (...) {
      std::fputs("chronavo: terminated by an uncaught error\n", stderr);
    }
  } else {
    std::fputs("chronavo: terminated\n", stderr);
  }
  std::abort();
}
}  // namespace __gnu_cxx
