#ifndef ANALYSIS_ANALYSIS_INIT_H
#define ANALYSIS_ANALYSIS_INIT_H

#include <MOTA/jerror.h>

namespace mota {
class JEventLoop;
}

/// Gives the loop its own set of the analysis library's factories, always the same ones in the
/// same order: the generated reaction and combination, the utilities, the blueprints, the
/// per-blueprint ("Combo") objects, the pre-fit combinations, the kinematic fit and its
/// "KinFit" objects, the fitted combinations, the truth matching, the results before and after
/// the fit, and the tree writer. Called once per event loop, under the application's "app"
/// lock. Returns NOERROR.
jerror_t ANALYSIS_init(mota::JEventLoop* loop);

#endif  // ANALYSIS_ANALYSIS_INIT_H
