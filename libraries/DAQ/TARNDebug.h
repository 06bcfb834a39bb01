#ifndef DAQ_TARNDEBUG_H
#define DAQ_TARNDEBUG_H

#include <MOTA/JException.h>

#include <iostream>
#include <string>

/// Starts a debug line of the raw-data source on standard error: its source
/// path, a colon, the line that writes it and a blank.
#define TARN_DEBUG_LINE std::cerr << "libraries/DAQ/JEventSource_TARN:" << __LINE__ << " "

/// A structure of a raw event that contradicts itself, so that nothing of the event can be
/// trusted: the source names the file and block and ends the run with it. Malformed module data
/// that a decoder can step over throws a plain `mota::JException` instead.
class DTARNContradiction : public mota::JException {
 public:
  explicit DTARNContradiction(const std::string& what) : mota::JException(what) {}
};

[[noreturn]] inline void TARNThrowContradiction(const std::string& what) {
  throw DTARNContradiction(what);
}

#endif
