#ifndef DAQ_TARNDEBUG_H
#define DAQ_TARNDEBUG_H

#include <cstdio>
#include <cstdlib>
#include <iostream>

/// Starts a debug line of the raw-data source on standard error: its source
/// path, a colon, the line that writes it and a blank.
#define TARN_DEBUG_LINE std::cerr << "libraries/DAQ/JEventSource_TARN:" << __LINE__ << " "

/// Ends the process with status -1 after a structure that contradicts itself.
/// Every stream is flushed first; static destructors are not run, since
/// processing threads may still be using what they would destroy.
[[noreturn]] inline void TARNExitOnContradiction() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(-1);
}

#endif
