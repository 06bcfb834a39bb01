// Diagnostics of the Kalman fitter: one line on the standard error stream, preceded by the
// source file, ":", the line number and a blank.
#ifndef TRACKING_KALMAN_KALMANDEBUG_H
#define TRACKING_KALMAN_KALMANDEBUG_H

#include <iostream>

#define KALMAN_DEBUG (std::cerr << __FILE__ << ":" << __LINE__ << " ")

#endif  // TRACKING_KALMAN_KALMANDEBUG_H
