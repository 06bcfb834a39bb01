// What the reaction-independent actions share: the once-per-event rule, the event's best
// particle hypotheses, whether the event comes from a summary file, and the histograms' names
// for charge signs.
#ifndef ANALYSIS_HISTOGRAMS_INDEPENDENTACTIONTOOLS_H
#define ANALYSIS_HISTOGRAMS_INDEPENDENTACTIONTOOLS_H

#include <MOTA/JEventLoop.h>
#include <MOTA/JEventSource.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle.h>

#include <cstring>
#include <string>
#include <vector>

namespace independent_actions {

/// Fit confidence level of a good track: five sigma.
constexpr double kMinTrackingFOM = 5.73303e-7;

/// Whether the current event was read from a summary file, which holds no hit-level objects.
inline bool IsSummaryFile(mota::JEventLoop* locEventLoop) {
  mota::JEventSource* locSource = locEventLoop->GetJEvent().GetJEventSource();
  return locSource != nullptr && std::strcmp(locSource->className(), "DEventSourceREST") == 0;
}

/// The best-figure-of-merit hypothesis of each of the event's charged tracks of `locTag`.
inline std::vector<const DChargedTrackHypothesis*> BestChargedHypotheses(
    mota::JEventLoop* locEventLoop, const char* locTag = "") {
  std::vector<const DChargedTrack*> locTracks;
  locEventLoop->Get(locTracks, locTag);
  std::vector<const DChargedTrackHypothesis*> locHypotheses;
  for (const DChargedTrack* locTrack : locTracks) {
    if (const DChargedTrackHypothesis* locBest = locTrack->Get_BestFOM())
      locHypotheses.push_back(locBest);
  }
  return locHypotheses;
}

/// The same for the event's neutral particles.
inline std::vector<const DNeutralParticleHypothesis*> BestNeutralHypotheses(
    mota::JEventLoop* locEventLoop, const char* locTag = "") {
  std::vector<const DNeutralParticle*> locParticles;
  locEventLoop->Get(locParticles, locTag);
  std::vector<const DNeutralParticleHypothesis*> locHypotheses;
  for (const DNeutralParticle* locParticle : locParticles) {
    if (const DNeutralParticleHypothesis* locBest = locParticle->Get_BestFOM())
      locHypotheses.push_back(locBest);
  }
  return locHypotheses;
}

/// "q+" or "q-", and the ROOT labels "q^{+}", "q^{-}", of a charge sign.
inline std::string ChargeName(int locSign) {
  return locSign > 0 ? "q+" : "q-";
}
inline std::string ChargeLabel(int locSign) {
  return locSign > 0 ? "q^{+}" : "q^{-}";
}

/// Radians to degrees.
inline double Degrees(double locRadians) {
  return locRadians * 180.0 / M_PI;
}

}  // namespace independent_actions

#endif  // ANALYSIS_HISTOGRAMS_INDEPENDENTACTIONTOOLS_H
