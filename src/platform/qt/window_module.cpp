/*
 * Hands the program the module's table of functions, whose initialisers must keep the order of the
 * fields in QtWindowModule.
 */
#include "platform/qt/window_module.h"

#include "platform/qt/no_display.h"
#include "platform/qt/qt_backend.h"
#include "platform/qt/window_run_end.h"

extern "C" __attribute__((visibility("default"))) const QtWindowModule* chronavo_window_module() {
  static const QtWindowModule module{&WhyNoDisplay, &NoDisplayReasonStream, &MakeQtBackend,
                                     &EndWindowRun};
  return &module;
}
