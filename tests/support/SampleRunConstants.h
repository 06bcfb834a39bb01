// SampleRunConstants: the constants of a run that the sample generator's detector response
// takes from the calibration, so that its hits are those that the reconstruction's tables turn
// back: the RF period, the endpoint energy and the tagger's bands, the barrel's readout and the
// time-of-flight bars' light transport.
#ifndef TESTS_SUPPORT_SAMPLERUNCONSTANTS_H
#define TESTS_SUPPORT_SAMPLERUNCONSTANTS_H

#include "SampleDetector.h"

namespace mota {
class JCalibration;
}

namespace sample {

/// Fills `options` from the run's tables; a missing table leaves the nominal values. Throws
/// std::runtime_error naming a table whose values cannot be used.
void ReadRunConstants(mota::JCalibration& calibration, DetectorOptions& options);

}  // namespace sample

#endif
