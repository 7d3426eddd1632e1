#pragma once

// The right to set the clock (CAP_SYS_TIME), held where the program runs as root or as a copy
// with that file capability, is in force only around the set itself: never while the window
// system starts or a TLS library reads what a server sent.

// Takes the right out of the process's effective set, keeping it permitted. Called first thing.
void LowerClockRight();

// The right in force for as long as this lives, where it is permitted.
class ClockRightRaised {
 public:
  ClockRightRaised();
  ~ClockRightRaised();
  ClockRightRaised(const ClockRightRaised&) = delete;
  ClockRightRaised& operator=(const ClockRightRaised&) = delete;

 private:
  bool raised_ = false;
};
