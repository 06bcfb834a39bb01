// The histogram actions of one reaction's combinations, for the code that builds reactions:
// invariant mass, missing mass and transverse momentum, combination kinematics, particle
// identification, kinematic-fit results, and track and vertex comparison.
#ifndef ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_REACTION_H
#define ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_REACTION_H

#include <ANALYSIS/histograms/DHistogramAction_InvariantMass.h>
#include <ANALYSIS/histograms/DHistogramAction_KinFitResults.h>
#include <ANALYSIS/histograms/DHistogramAction_MissingMass.h>
#include <ANALYSIS/histograms/DHistogramAction_PID.h>
#include <ANALYSIS/histograms/DHistogramAction_ParticleComboKinematics.h>
#include <ANALYSIS/histograms/DHistogramAction_TrackVertexComparison.h>

#endif  // ANALYSIS_HISTOGRAMS_DHISTOGRAMACTIONS_REACTION_H
