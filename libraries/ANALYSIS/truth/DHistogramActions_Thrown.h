// The truth histogram actions: histograms of the generated particles of simulated events and of
// their comparison with the reconstructed tracks, showers and combinations.
#ifndef ANALYSIS_TRUTH_DHISTOGRAMACTIONS_THROWN_H
#define ANALYSIS_TRUTH_DHISTOGRAMACTIONS_THROWN_H

#include <ANALYSIS/truth/DHistogramAction_GenReconTrackComparison.h>
#include <ANALYSIS/truth/DHistogramAction_ParticleComboGenReconComparison.h>
#include <ANALYSIS/truth/DHistogramAction_ReconnedThrownKinematics.h>
#include <ANALYSIS/truth/DHistogramAction_TOFHitStudy.h>
#include <ANALYSIS/truth/DHistogramAction_ThrownParticleKinematics.h>
#include <ANALYSIS/truth/DHistogramAction_TruePID.h>

#endif  // ANALYSIS_TRUTH_DHISTOGRAMACTIONS_THROWN_H
