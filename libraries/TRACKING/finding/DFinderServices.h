// Look-ups that the candidate factories share at run start.
#ifndef TRACKING_FINDING_DFINDERSERVICES_H
#define TRACKING_FINDING_DFINDERSERVICES_H

#include <vector>

class DApplication;
class DParticleID;
class DTrackCandidate;
class TH2F;

namespace finder_services {

/// z of the target centre (cm): "TARGET_Z_POSITION" of the run's "TARGET/target_parms" table,
/// 0 when the table lacks the key, and the geometry's target z when the table cannot be read.
double ReadTargetZ(DApplication& app, unsigned int run);

/// The histogram of that name in ROOT's registry, or a new one with these binnings and axis
/// titles (titles may be null). The caller holds the application's "app" lock.
TH2F* FindOrMakeHistogram(const char* name, const char* title, int nx, double x1, double x2, int ny,
                          double y1, double y2, const char* xtitle, const char* ytitle);

/// Sets dCDCRings (bit ring - 1) and dFDCPlanes (bit layer - 1) through the particle
/// identification's patterns of every DCDCTrackHit and DFDCPseudo reachable through the
/// candidate's associations.
void SetHitPatterns(const DParticleID& pid, DTrackCandidate* can);

/// Bisection index of the interval of the monotonic table xx that holds x: 0 for x = xx[0],
/// n - 2 for x = xx[n - 1] (n entries).
unsigned int Locate(const std::vector<double>& xx, double x);

/// Drift distance (cm) for a corrected time t (ns) from a table of the times (ns) at distances
/// 0.01 i cm: 0.78 beyond the last entry, 0 for t <= 0 (and below the first entry, where no
/// interval holds t), else linear between the entries.
double DriftDistance(const std::vector<double>& table, double t);

}  // namespace finder_services

#endif  // TRACKING_FINDING_DFINDERSERVICES_H
