#ifndef DAQ_TARNDEBUG_H
#define DAQ_TARNDEBUG_H

#include <MOTA/JException.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>

/// Starts a debug line of the raw-data source on standard error: its source
/// path, a colon, the line that writes it and a blank.
#define TARN_DEBUG_LINE std::cerr << "libraries/DAQ/JEventSource_TARN:" << __LINE__ << " "

/// Ends the run after a structure that contradicts itself, whose particulars the
/// caller has just written: every stream is flushed and a mota::JException is
/// thrown, for the application to stop the run and end the process.
[[noreturn]] inline void TARNExitOnContradiction() {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  throw mota::JException("The raw data contradict themselves (see above): the run cannot go on");
}

#endif
