// DForwardSeedFactory<Hit>: the forward seed finders on wire intersections (DFDCIntersection,
// tag "FDC") and on pseudo-points (DFDCPseudo, tag "FDCpseudo"), one algorithm for both.
//
// Every track is taken to come from the beam line, so in x-y it is a circle through the origin:
// a Hough search over circle centres (rough, medium, fine) finds the densest circle, the hits
// whose bisectors pass within 2 cm of its centre form a seed, their turning angles about the
// centre give the sense of rotation, and two histograms give the polar angle (for a vertex in
// the target, 50-80 cm) and then the vertex z. Each valid seed becomes a candidate at
// (0, 0, z_vertex) without hits, with p = 0.0063 r0 / sin(theta) (GeV/c, r0 in cm) and the
// charge of its sense of rotation in the run's field. Messages print at the factory's
// debug_level ("DEBUG_DTrackCandidate").
//
// Hit records know a hit's z, x-y position and wire layer through HitTraits<Hit>.
#ifndef TRACKING_FINDING_DFORWARDSEEDFACTORY_H
#define TRACKING_FINDING_DFORWARDSEEDFACTORY_H

#include <DVector2.h>
#include <FDC/DFDCIntersection.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DHoughFind.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

template <class Hit>
struct HitTraits;

template <>
struct HitTraits<DFDCIntersection> {
  static double Z(const DFDCIntersection* hit) { return hit->pos.Z(); }
  static DVector2 XY(const DFDCIntersection* hit) { return DVector2(hit->pos.X(), hit->pos.Y()); }
  static int Layer(const DFDCIntersection* hit) { return hit->wire2->layer; }
};

template <>
struct HitTraits<DFDCPseudo> {
  static double Z(const DFDCPseudo* hit) { return hit->wire->origin.Z(); }
  static DVector2 XY(const DFDCPseudo* hit) { return hit->xy; }
  static int Layer(const DFDCPseudo* hit) { return hit->wire->layer; }
};

template <class Hit>
class DForwardSeedFactory : public mota::JFactory<DTrackCandidate> {
 public:
  enum trk_flags_t {
    NONE = 0,
    NOISE = 1,
    USED = 2,
    CANT_BE_IN_SEED = 8,
    ON_CIRCLE = 16,
    IN_THETA_RANGE = 32,
    IN_Z_RANGE = 64,
    VALID_HIT = 128,
    OUT_OF_TIME = 256
  };

  struct DFDCTrkHit {
    const Hit* hit = nullptr;
    double phi_hit = 0.0;  ///< turning angle about the seed's centre from the origin, rad
    unsigned int flags = NOISE;
    double theta_min = 0.0, theta_max = 0.0;
    double zmin = 0.0, zmax = 0.0;  ///< cm
  };

  struct DFDCSeed {
    std::vector<DFDCTrkHit*> hits;  ///< by increasing z; not owned
    double p_trans = 0.0;           ///< GeV/c
    double tdrift_avg = 0.0;
    bool valid = true;
    double r0 = 0.0, x0 = 0.0, y0 = 0.0;  ///< cm
    double phi = 0.0, theta = 0.0;
    double z_vertex = 0.0;  ///< cm
    double q = 1.0;         ///< the sense of rotation, +1 counterclockwise seen from +z
    double theta_min = 0.0, theta_max = 0.0;
    double z_min = 0.0, z_max = 0.0;
  };

  ~DForwardSeedFactory() override { ClearHits(); }

  void GetTrkHits(mota::JEventLoop* loop);
  void FindSeeds(std::vector<DFDCSeed>& seeds);
  void FillSeedHits(DFDCSeed& seed);
  unsigned int NumAvailableHits() const;
  void FindThetaZ(DFDCSeed& seed);
  void FindTheta(DFDCSeed& seed, double target_z_min, double target_z_max);
  void FindZ(DFDCSeed& seed, double theta_min, double theta_max);

  DHoughFind hough;
  std::vector<DFDCTrkHit*> fdctrkhits;
  float TARGET_Z_MIN = 50.0f;  ///< cm
  float TARGET_Z_MAX = 80.0f;  ///< cm
  double MAX_HIT_DIST = 5.0;   ///< cm
  double MAX_HIT_DIST2 = 25.0;
  /// -1 when the field's Bz at (0, 0, 65 cm) is positive, else +1: sense of rotation to charge.
  double FactorForSenseOfRotation = 1.0;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t fini() override { return NOERROR; }

 private:
  static double Z(const DFDCTrkHit* h) { return HitTraits<Hit>::Z(h->hit); }
  static DVector2 XY(const DFDCTrkHit* h) { return HitTraits<Hit>::XY(h->hit); }
  bool Available(const DFDCTrkHit* h) const { return !(h->flags & (USED | NOISE | OUT_OF_TIME)); }
  void ClearHits();
  DVector2 HoughSearch(double x, double y, double half_width, const char* label);
};

/// Smaller hit z first.
template <class TrkHit>
bool FDCSortByZincreasing(TrkHit* const& a, TrkHit* const& b) {
  using HitType = std::remove_const_t<std::remove_pointer_t<decltype(a->hit)>>;
  return HitTraits<HitType>::Z(a->hit) < HitTraits<HitType>::Z(b->hit);
}

#endif  // TRACKING_FINDING_DFORWARDSEEDFACTORY_H
