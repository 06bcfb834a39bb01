// Whether a track's chamber hits leave no gap: the test that the hit-pattern cut of the analysis
// and the calibration RF bunch share.
//
// Central chamber: when at least two superlayers are hit, every superlayer strictly between the
// innermost and the outermost hit one needs at least `locMinHitRingsPerCDCSuperlayer` hit rings.
// Forward chambers: when any package is hit, every package from 1 up to (not including) the
// outermost hit one needs at least `locMinHitPlanesPerFDCPackage` hit planes. A superlayer or
// package without hits counts 0.
#ifndef PID_DTRACKHITPATTERN_H
#define PID_DTRACKHITPATTERN_H

namespace mota {
class JObject;
}
class DParticleID_PID1;

/// The test on the bit patterns of hit rings (bit ring - 1) and planes (bit plane - 1).
bool Check_TrackHitPattern(const DParticleID_PID1& locParticleID, unsigned int locCDCRings,
                           unsigned int locFDCPlanes, unsigned int locMinHitRingsPerCDCSuperlayer,
                           unsigned int locMinHitPlanesPerFDCPackage);

/// The test on a time-based, wire-based or candidate track; false for any other object.
bool Check_TrackHitPattern(const DParticleID_PID1& locParticleID, const mota::JObject* locTrack,
                           unsigned int locMinHitRingsPerCDCSuperlayer,
                           unsigned int locMinHitPlanesPerFDCPackage);

#endif  // PID_DTRACKHITPATTERN_H
