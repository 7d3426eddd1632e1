// The handler std::terminate calls by default, in place of the runtime's: that one names the
// uncaught exception, which needs the runtime's demangler (44 KiB of the program), and writes it
// to a standard error that a program without a console does not have. A definition of the
// handler's symbol in the program itself keeps the runtime's, and with it the demangler, out of
// the static link. It ends the program as the runtime's does after its text: with abort.

#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler();
void __verbose_terminate_handler() {
  std::abort();
}
}  // namespace __gnu_cxx
