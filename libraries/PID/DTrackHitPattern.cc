#include <PID/DParticleID_PID1.h>
#include <PID/DTrackHitPattern.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>

#include <map>

namespace {

int CountOf(const std::map<int, int>& counts, int group) {
  const auto found = counts.find(group);
  return found == counts.end() ? 0 : found->second;
}

/// Every group in [first, last) holds at least `minimum` hit layers.
bool NoGap(const std::map<int, int>& counts, int first, int last, unsigned int minimum) {
  for (int group = first; group < last; ++group) {
    if (CountOf(counts, group) < static_cast<int>(minimum)) return false;
  }
  return true;
}

template <class Track>
bool TestPatternOf(const DParticleID_PID1& pid, const mota::JObject* object, unsigned int rings,
                   unsigned int planes, bool& result) {
  const auto* track = dynamic_cast<const Track*>(object);
  if (!track) return false;
  result = Check_TrackHitPattern(pid, track->dCDCRings, track->dFDCPlanes, rings, planes);
  return true;
}

}  // namespace

bool Check_TrackHitPattern(const DParticleID_PID1& locParticleID, unsigned int locCDCRings,
                           unsigned int locFDCPlanes, unsigned int locMinHitRingsPerCDCSuperlayer,
                           unsigned int locMinHitPlanesPerFDCPackage) {
  std::map<int, int> superlayers;
  locParticleID.Get_CDCNumHitRingsPerSuperlayer(static_cast<int>(locCDCRings), superlayers);
  if (superlayers.size() >= 2) {
    const int innermost = superlayers.begin()->first;
    const int outermost = superlayers.rbegin()->first;
    if (!NoGap(superlayers, innermost + 1, outermost, locMinHitRingsPerCDCSuperlayer)) return false;
  }
  std::map<int, int> packages;
  locParticleID.Get_FDCNumHitPlanesPerPackage(static_cast<int>(locFDCPlanes), packages);
  if (!packages.empty()) {
    const int outermost = packages.rbegin()->first;
    if (!NoGap(packages, 1, outermost, locMinHitPlanesPerFDCPackage)) return false;
  }
  return true;
}

bool Check_TrackHitPattern(const DParticleID_PID1& locParticleID, const mota::JObject* locTrack,
                           unsigned int locMinHitRingsPerCDCSuperlayer,
                           unsigned int locMinHitPlanesPerFDCPackage) {
  bool result = false;
  const unsigned int rings = locMinHitRingsPerCDCSuperlayer;
  const unsigned int planes = locMinHitPlanesPerFDCPackage;
  if (TestPatternOf<DTrackTimeBased>(locParticleID, locTrack, rings, planes, result) ||
      TestPatternOf<DTrackWireBased>(locParticleID, locTrack, rings, planes, result) ||
      TestPatternOf<DTrackCandidate>(locParticleID, locTrack, rings, planes, result))
    return result;
  return false;
}
