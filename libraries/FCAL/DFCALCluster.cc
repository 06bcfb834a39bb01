#include "DFCALCluster.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iostream>

namespace {

// Corrupted cluster hits met in the whole process; the first 99 are reported, the 100th says
// that the rest are not.
std::atomic<long long> Nwarns{0};
constexpr long long kReportedCorruptHits = 99;

// Shower profile, cm and cm^2: the core's transverse variance (3.696 cm)^2 and the spread of
// the profile beyond which a block is taken to see nothing of the shower.
constexpr double kCoreVariance = 13.660416;
constexpr double kProfileReach = 25.0;
// Within this distance of the centroid a block may always hold the seed's full energy, cm.
constexpr double kSeedReach = 4.0;
// Depth of the blocks' middle behind the face: half the 45 cm block length.
constexpr double kHalfBlockLength = 22.5;
// Changes of energy (GeV) and centroid (cm) that count as a change of the cluster.
constexpr double kEnergyTolerance = 0.001;
constexpr double kCentroidTolerance = 0.1;

/// sqrt of a second moment that rounding can leave just below zero.
double SpreadOf(double variance) {
  return std::sqrt(std::max(variance, 0.0));
}

}  // namespace

DFCALCluster::DFCALCluster(int nhits) : m_nFcalHits(nhits) {
  fCentroid.SetXYZ(0, 0, 0);
  if (nhits > 0) {
    fHit.assign(nhits, 0);
    fHitf.assign(nhits, 0.0);
    fEexpected.assign(nhits, 0.0);
    fEallowed.assign(nhits, 0.0);
  }
}

int DFCALCluster::addHit(int ihit, double frac) {
  if (ihit < 0 || fNhits >= m_nFcalHits) return 1;
  fHit[fNhits] = ihit;
  fHitf[fNhits] = frac;
  ++fNhits;
  return 0;
}

double DFCALCluster::getEexpected(int i) const {
  return (i >= 0 && i < m_nFcalHits) ? fEexpected[i] : 0.0;
}

double DFCALCluster::getEallowed(int i) const {
  return (i >= 0 && i < m_nFcalHits) ? fEallowed[i] : 0.0;
}

bool DFCALCluster::update(const userhits_t& hitList, double fcalFaceZ) {
  // Energy-weighted sums over the cluster's shares of its hits, with u along and v across the
  // direction from the beam line to the new centroid.
  double energy = 0;
  double tSum = 0;
  double t2Sum = 0;
  double MOM1x = 0, MOM2x = 0, MOM1y = 0, MOM2y = 0;
  double eMax = 0;
  double timeMax = 0;
  if (fNhits > 0) {
    eMax = hitList.hit[fHit[0]].E;
    timeMax = hitList.hit[fHit[0]].t;
  }
  for (int k = 0; k < fNhits; ++k) {
    const userhit_t& h = hitList.hit[fHit[k]];
    const double e = h.E * fHitf[k];
    energy += e;
    tSum += e * h.t;
    t2Sum += e * h.t * h.t;
    MOM1x += e * h.x;
    MOM2x += e * h.x * h.x;
    MOM1y += e * h.y;
    MOM2y += e * h.y * h.y;
  }
  const double tEWeight = tSum / energy;
  const double t2EWeight = t2Sum / energy;
  const double xc = MOM1x / energy;
  const double yc = MOM1y / energy;
  const double phi = std::atan2(yc, xc);
  const double cosPhi = std::cos(phi);
  const double sinPhi = std::sin(phi);
  double MOM1u = 0, MOM2u = 0, MOM1v = 0, MOM2v = 0;
  for (int k = 0; k < fNhits; ++k) {
    const userhit_t& h = hitList.hit[fHit[k]];
    const double e = h.E * fHitf[k];
    const double u = h.x * cosPhi + h.y * sinPhi;
    const double v = -h.x * sinPhi + h.y * cosPhi;
    MOM1u += e * u;
    MOM2u += e * u * u;
    MOM1v += e * v;
    MOM2v += e * v * v;
  }

  // A comparison with a value that is not a number replaces nothing.
  bool something_changed = false;
  if (std::fabs(energy - fEnergy) > kEnergyTolerance) {
    fEnergy = energy;
    something_changed = true;
  }
  if (std::fabs(eMax - fEmax) > kEnergyTolerance) {
    fEmax = eMax;
    fTimeMaxE = timeMax;
    something_changed = true;
  }
  if (std::fabs(xc - fCentroid.X()) > kCentroidTolerance ||
      std::fabs(yc - fCentroid.Y()) > kCentroidTolerance) {
    fCentroid.SetXYZ(xc, yc, fcalFaceZ);
    something_changed = true;
  }
  if (!something_changed) return false;

  fTime = timeMax;
  fTimeEWeight = tEWeight;
  fRMS_t = SpreadOf(t2EWeight - tEWeight * tEWeight);
  fRMS = SpreadOf((MOM2x + MOM2y) * energy - MOM1x * MOM1x - MOM1y * MOM1y) / energy;
  fRMS_x = SpreadOf(MOM2x * energy - MOM1x * MOM1x) / energy;
  fRMS_y = SpreadOf(MOM2y * energy - MOM1y * MOM1y) / energy;
  fRMS_u = SpreadOf(MOM2u * energy - MOM1u * MOM1u) / energy;
  fRMS_v = SpreadOf(MOM2v * energy - MOM1v * MOM1v) / energy;

  // The profile at every hit of the list, from the middle of the blocks.
  const int nhits = std::min(hitList.nhits, m_nFcalHits);
  if (fEnergy == 0) {
    std::fill(fEallowed.begin(), fEallowed.begin() + nhits, 0.0);
    std::fill(fEexpected.begin(), fEexpected.begin() + nhits, 0.0);
    return true;
  }
  const Profile profile = ProfileAt(fcalFaceZ + kHalfBlockLength);
  for (int ihit = 0; ihit < nhits; ++ihit)
    Evaluate(profile, hitList.hit[ihit], fEallowed[ihit], fEexpected[ihit]);
  return true;
}

/// Expected energy E_cl core(s) and allowed energy 2 E_max core + (0.2 + 0.5 ln(1 + E_max)) tail,
/// GeV, at a block (u, v) from the centroid, u along the radial direction:
///   s = u^2 / uVar + v^2 / vVar,  core = exp(-s^2 / 2),
///   tail = exp(-sqrt((u / uTail)^2 + (v / vTail)^2)),
/// with vVar = 3.696^2 cm^2, uVar = vVar + (8 theta)^4, vTail = 4.5 + 0.9 ln(E_cl + 0.05) cm and
/// uTail = vTail + (10 theta)^2, theta the polar angle of the centroid at the blocks' middle.
void DFCALCluster::shower_profile(const userhits_t& hitList, int ihit, double& Eallowed,
                                  double& Eexpected, double fcalMidplaneZ) const {
  Eallowed = 0;
  Eexpected = 0;
  if (fEnergy == 0) return;
  Evaluate(ProfileAt(fcalMidplaneZ), hitList.hit[ihit], Eallowed, Eexpected);
}

DFCALCluster::Profile DFCALCluster::ProfileAt(double fcalMidplaneZ) const {
  Profile profile;
  profile.X = fCentroid.X();
  profile.Y = fCentroid.Y();
  profile.u0 = std::sqrt(profile.X * profile.X + profile.Y * profile.Y);
  const double theta = std::atan2(profile.u0, fcalMidplaneZ);
  const double phi = std::atan2(profile.Y, profile.X);
  profile.cosPhi = std::cos(phi);
  profile.sinPhi = std::sin(phi);
  profile.vVar = kCoreVariance;
  profile.uVar = profile.vVar + std::pow(8 * theta, 4);
  profile.vTail = 4.5 + 0.9 * std::log(fEnergy + 0.05);
  profile.uTail = profile.vTail + std::pow(10 * theta, 2);
  return profile;
}

void DFCALCluster::Evaluate(const Profile& profile, const userhit_t& hit, double& Eallowed,
                            double& Eexpected) const {
  Eallowed = 0;
  Eexpected = 0;
  const double x = hit.x;
  const double y = hit.y;
  const double dx = x - profile.X;
  const double dy = y - profile.Y;
  const double dist = std::sqrt(dx * dx + dy * dy);
  if (dist > kProfileReach) return;

  const double u = x * profile.cosPhi + y * profile.sinPhi - profile.u0;
  const double v = -x * profile.sinPhi + y * profile.cosPhi;
  const double s = u * u / profile.uVar + v * v / profile.vVar;
  const double core = std::exp(-0.5 * s * s);
  const double uScaled = u / profile.uTail;
  const double vScaled = v / profile.vTail;
  const double tail = std::exp(-std::sqrt(uScaled * uScaled + vScaled * vScaled));

  Eexpected = fEnergy * core;
  Eallowed = 2 * fEmax * core + (0.2 + 0.5 * std::log(1 + fEmax)) * tail;
  if (dist <= kSeedReach && Eallowed < fEmax) {
    std::cerr << "Warning: FCAL cluster Eallowed value out of range!" << std::endl;
    Eallowed = fEmax;
  }
}

void DFCALCluster::saveHits(const userhits_t& hits) {
  for (int i = 0; i < fNhits; ++i) {
    const mota::oid_t id = getHitID(&hits, i);
    if (id == 0) {
      const long long count = ++Nwarns;
      if (count <= kReportedCorruptHits) {
        std::cout << "Warning: DFCALCluster : corrupted cluster hit " << i << std::endl;
      } else if (count == kReportedCorruptHits + 1) {
        std::cout << "Last warning!!! (further warnings supressed)" << std::endl;
      }
      continue;
    }
    const userhit_t& h = hits.hit[fHit[i]];
    DFCALClusterHit_t saved;
    saved.id = id;
    saved.ch = h.ch;
    saved.x = h.x;
    saved.y = h.y;
    saved.E = static_cast<float>(h.E * fHitf[i]);
    saved.t = h.t;
    saved.intOverPeak = h.intOverPeak;
    my_hits.push_back(saved);
  }
}

mota::oid_t DFCALCluster::getHitID(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].id : 0;
}

int DFCALCluster::getHitCh(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].ch : 0;
}

double DFCALCluster::getHitX(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].x : 0;
}

double DFCALCluster::getHitY(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].y : 0;
}

double DFCALCluster::getHitT(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].t : 0;
}

double DFCALCluster::getHitIntOverPeak(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].intOverPeak : 0;
}

double DFCALCluster::getHitE(const userhits_t* hitList, int i) const {
  return HitInRange(hitList, i) ? hitList->hit[fHit[i]].E * fHitf[i] : -1;
}

void DFCALCluster::toStrings(Row& rows) const {
  AddString(rows, "x(cm)", "%3.1f", fCentroid.X());
  AddString(rows, "y(cm)", "%3.1f", fCentroid.Y());
  AddString(rows, "z(cm)", "%3.1f", fCentroid.Z());
  AddString(rows, "E(GeV)", "%2.3f", fEnergy);
  AddString(rows, "t(ns)", "%2.3f", fTime);
}
