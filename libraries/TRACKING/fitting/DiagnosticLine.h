// Diagnostic lines of the fitting code: each goes to the standard error stream behind the source
// location ("file:line ") of the statement that writes it.
#ifndef TRACKING_FITTING_DIAGNOSTICLINE_H
#define TRACKING_FITTING_DIAGNOSTICLINE_H

#include <iostream>

#define TRKFIT_DIAG (std::cerr << __FILE__ << ":" << __LINE__ << " ")

#endif  // TRACKING_FITTING_DIAGNOSTICLINE_H
