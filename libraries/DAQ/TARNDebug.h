#ifndef DAQ_TARNDEBUG_H
#define DAQ_TARNDEBUG_H

#include <iostream>

/// Starts a debug line of the raw-data source on standard error: its source
/// path, a colon, the line that writes it and a blank.
#define TARN_DEBUG_LINE std::cerr << "libraries/DAQ/JEventSource_TARN:" << __LINE__ << " "

#endif
