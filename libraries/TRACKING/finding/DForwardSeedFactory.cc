#include <TRACKING/finding/DForwardSeedFactory.h>

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <cmath>

#define DFS_LOG std::cerr << __FILE__ << ":" << __LINE__ << " "

namespace {

constexpr double kFieldProbeZ = 65.0;  ///< cm
/// Neighbours of the noise filter lie within this z distance, cm.
constexpr double kNeighbourZ = 12.0;
constexpr int kMaxPasses = 12;
constexpr unsigned int kMinSeedHits = 3;
constexpr double kMinRoughPeak = 10.0;
constexpr double kRoughLimit = 400.0, kMediumHalfWidth = 60.0, kFineHalfWidth = 8.0;  ///< cm
constexpr unsigned int kHoughBins = 100;
/// A hit is on the circle when its bisector passes within this distance of the centre, cm.
constexpr double kOnCircle = 2.0;
/// pt (GeV/c) of a circle of radius r0 (cm), in the field of 2.1 T the seeds assume.
constexpr double kPtPerCm = k_pt_per_tesla_cm * 2.1;
constexpr double kStartVertexZ = 65.0;
/// Theta histogram: 1000 bins over [-pi, pi).
constexpr int kThetaBins = 1000;
constexpr double kThetaBinWidth = 2.0 * M_PI / kThetaBins;
/// Vertex-z histogram: 300 bins of 0.5 cm from 0.
constexpr int kZBins = 300;
constexpr double kZBinWidth = 0.5;
constexpr double kThetaError = 1.0 / 57.3;  ///< rad
/// First package ends at layer 6, the second at 12.
constexpr int kFirstPackageLayer = 6, kSecondPackageLayer = 12;

int ThetaBin(double theta) {
  return static_cast<int>(std::floor((theta + M_PI) / kThetaBinWidth));
}
int ZBin(double z) {
  if (!std::isfinite(z) || z < 0.0) return 0;
  const double bin = std::floor(z / kZBinWidth);
  return bin > 1e9 ? 1000000000 : static_cast<int>(bin);
}
/// Azimuth in [-pi, pi] folded by whole turns.
double Fold(double dphi) {
  while (dphi > M_PI)
    dphi -= 2.0 * M_PI;
  while (dphi < -M_PI)
    dphi += 2.0 * M_PI;
  return dphi;
}

}  // namespace

template <class Hit>
jerror_t DForwardSeedFactory<Hit>::init() {
  TARGET_Z_MIN = 50.0f;
  TARGET_Z_MAX = 80.0f;
  MAX_HIT_DIST = 5.0;
  MAX_HIT_DIST2 = 25.0;
  return NOERROR;
}

/// The seeds measure the sense of rotation; the run's field turns it into a charge.
template <class Hit>
jerror_t DForwardSeedFactory<Hit>::brun(mota::JEventLoop* loop, int32_t runnumber) {
  FactorForSenseOfRotation = 1.0;
  if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication())) {
    const DMagneticFieldMap* field = app->GetBfield(static_cast<unsigned int>(runnumber));
    if (field && field->GetBz(0.0, 0.0, kFieldProbeZ) > 0.0) FactorForSenseOfRotation = -1.0;
  }
  return NOERROR;
}

template <class Hit>
void DForwardSeedFactory<Hit>::ClearHits() {
  for (DFDCTrkHit* h : fdctrkhits)
    delete h;
  fdctrkhits.clear();
}

template <class Hit>
void DForwardSeedFactory<Hit>::GetTrkHits(mota::JEventLoop* loop) {
  ClearHits();
  std::vector<const Hit*> hits;
  loop->Get(hits);
  for (const Hit* hit : hits) {
    auto* record = new DFDCTrkHit;
    record->hit = hit;
    record->flags = NOISE;
    fdctrkhits.push_back(record);
  }
  for (size_t i = 0; i < fdctrkhits.size(); ++i) {
    for (size_t j = i + 1; j < fdctrkhits.size(); ++j) {
      if (!(fdctrkhits[j]->flags & NOISE)) continue;
      const double dr2 = (XY(fdctrkhits[j]) - XY(fdctrkhits[i])).Mod2();
      const double dz = std::fabs(Z(fdctrkhits[i]) - Z(fdctrkhits[j]));
      if (debug_level > 4)
        DFS_LOG << " -- Dist hits " << i << " and " << j << " : deltaR=" << std::sqrt(dr2)
                << "  deltaZ=" << dz << std::endl;
      if (dr2 < MAX_HIT_DIST2 && dz < kNeighbourZ) {
        fdctrkhits[i]->flags &= ~static_cast<unsigned int>(NOISE);
        fdctrkhits[j]->flags &= ~static_cast<unsigned int>(NOISE);
      }
    }
  }
}

template <class Hit>
unsigned int DForwardSeedFactory<Hit>::NumAvailableHits() const {
  unsigned int n = 0;
  for (const DFDCTrkHit* h : fdctrkhits) {
    if (!(h->flags & (NOISE | USED | CANT_BE_IN_SEED | OUT_OF_TIME))) ++n;
  }
  return n;
}

template <class Hit>
DVector2 DForwardSeedFactory<Hit>::HoughSearch(double x, double y, double half_width,
                                               const char* label) {
  hough.SetLimits(x - half_width, x + half_width, y - half_width, y + half_width, kHoughBins,
                  kHoughBins);
  const DVector2 Ro = hough.Find();
  if (debug_level > 3)
    DFS_LOG << label << hough.GetMaxBinContent() << "  x0=" << Ro.X() << "  y0=" << Ro.Y()
            << std::endl;
  return Ro;
}

template <class Hit>
void DForwardSeedFactory<Hit>::FindSeeds(std::vector<DFDCSeed>& seeds) {
  unsigned int last_available_hits = 0;
  for (int pass = 0; pass < kMaxPasses; ++pass) {
    const unsigned int Navailable_hits = NumAvailableHits();
    if (debug_level > 3)
      DFS_LOG << "Navailable_hits=" << Navailable_hits
              << "  last_available_hits=" << last_available_hits << std::endl;
    if (Navailable_hits < kMinSeedHits || Navailable_hits == last_available_hits) break;

    hough.ClearPoints();
    for (const DFDCTrkHit* h : fdctrkhits) {
      if (Available(h)) hough.AddPoint(XY(h).X(), XY(h).Y());
    }
    DVector2 Ro = HoughSearch(0.0, 0.0, kRoughLimit, "Rough: GetMaxBinContent=");
    if (debug_level > 6) hough.PrintHist();
    if (hough.GetMaxBinContent() < kMinRoughPeak) {
      last_available_hits = Navailable_hits;
      continue;
    }
    Ro = HoughSearch(Ro.X(), Ro.Y(), kMediumHalfWidth, "Medium: GetMaxBinContent=");
    if (debug_level > 5) hough.PrintHist();
    Ro = HoughSearch(Ro.X(), Ro.Y(), kFineHalfWidth, "Fine: GetMaxBinContent=");
    if (debug_level > 5) hough.PrintHist();

    DFDCSeed seed;
    seed.valid = true;
    seed.x0 = Ro.X();
    seed.y0 = Ro.Y();
    seed.r0 = Ro.Mod();
    seed.p_trans = kPtPerCm * seed.r0;
    seed.theta = M_PI_2;
    seed.z_vertex = kStartVertexZ;
    seed.q = 1.0;
    FillSeedHits(seed);
    if (seed.hits.size() >= kMinSeedHits) {
      seed.phi = Ro.Phi() - seed.q * M_PI_2;
      FindThetaZ(seed);
      seeds.push_back(seed);
    }
    last_available_hits = Navailable_hits;
  }
}

template <class Hit>
void DForwardSeedFactory<Hit>::FillSeedHits(DFDCSeed& seed) {
  const DVector2 Ro(seed.x0, seed.y0);
  seed.hits.clear();
  for (DFDCTrkHit* h : fdctrkhits) {
    h->flags &= ~static_cast<unsigned int>(ON_CIRCLE);
    if (!Available(h)) continue;
    // The centres of the circles through the origin and the hit lie on the hit's bisector.
    const DVector2 half = 0.5 * XY(h);
    const DVector2 g = DVector2(half.Y(), -half.X()) * (1.0 / half.Mod());
    const double dist = std::fabs(g.X() * (Ro.Y() - half.Y()) - g.Y() * (Ro.X() - half.X()));
    if (debug_level > 3) DFS_LOG << "dist=" << dist << std::endl;
    if (dist > kOnCircle) {
      h->flags &= ~static_cast<unsigned int>(VALID_HIT);
    } else {
      h->flags |= ON_CIRCLE | VALID_HIT;
      seed.hits.push_back(h);
    }
  }
  std::sort(seed.hits.begin(), seed.hits.end(), FDCSortByZincreasing<DFDCTrkHit>);

  DVector2 last_dir = -1.0 * Ro * (1.0 / Ro.Mod());
  double last_phi = 0.0;
  int Nq = 0;
  auto vote = [&Nq](const DFDCTrkHit* h) { Nq += h->phi_hit > 0.0 ? 1 : -1; };
  for (DFDCTrkHit* h : seed.hits) {
    const DVector2 diff = XY(h) - Ro;
    const DVector2 p_minus_Ro = diff * (1.0 / diff.Mod());
    const double delta_phi = Fold(p_minus_Ro.Phi() - last_dir.Phi());
    h->phi_hit = last_phi + delta_phi;
    last_phi = h->phi_hit;
    last_dir = p_minus_Ro;
    if (debug_level > 3)
      DFS_LOG << "phi_hit=" << h->phi_hit << " z=" << Z(h)
              << "  phi_hit/z=" << h->phi_hit / (Z(h) - kStartVertexZ) << " delta_phi=" << delta_phi
              << std::endl;
    if (HitTraits<Hit>::Layer(h->hit) <= kFirstPackageLayer) vote(h);
  }
  if (Nq >= -1 && Nq <= 1 && !seed.hits.empty()) {
    for (const DFDCTrkHit* h : seed.hits) {
      if (HitTraits<Hit>::Layer(h->hit) <= kSecondPackageLayer) vote(h);
    }
  }
  if (Nq < 0) seed.q = -seed.q;
}

template <class Hit>
void DForwardSeedFactory<Hit>::FindTheta(DFDCSeed& seed, double target_z_min, double target_z_max) {
  std::vector<unsigned int> hist(kThetaBins, 0);
  for (DFDCTrkHit* h : seed.hits) {
    // Transverse path from the origin.
    double alpha = seed.r0 * h->phi_hit;
    if (seed.q < 0.0) alpha = -alpha;
    const double z_hit = Z(h);
    const double t1 = std::atan2(alpha, z_hit - target_z_min);
    const double t2 = std::atan2(alpha, z_hit - target_z_max);
    h->theta_min = std::min(t1, t2);
    h->theta_max = std::max(t1, t2);
    if (debug_level > 3) {
      DFS_LOG << " -- phi_hit=" << h->phi_hit << " z_hit=" << z_hit << std::endl;
      DFS_LOG << " -- tmin=" << h->theta_min << "  tmax=" << h->theta_max << std::endl;
    }
    const int imin = ThetaBin(h->theta_min);
    int imax = ThetaBin(h->theta_max);
    if (imin <= kThetaBins - 1) {
      imax = std::min(imax, kThetaBins - 1);
      for (int i = std::max(imin, 0); i <= imax; ++i)
        ++hist[static_cast<size_t>(i)];
    }
  }
  unsigned int max = hist[0];
  int istart = 0, iend = 0;
  for (int i = 1; i < kThetaBins; ++i) {
    const unsigned int count = hist[static_cast<size_t>(i)];
    if (count > max) {
      if (debug_level > 3)
        DFS_LOG << " -- istart=" << i << " (theta=" << -M_PI + (i + 0.5) * kThetaBinWidth
                << " , N=" << count << ")" << std::endl;
      istart = iend = i;
      max = count;
    } else if (count == max) {
      iend = i;
    }
  }
  if (max == 0) {
    if (debug_level > 3) DFS_LOG << " - No entries in theta hist. Seed aborted." << std::endl;
    seed.valid = false;
  }
  seed.theta_min = -M_PI + (istart + 0.5) * kThetaBinWidth;
  seed.theta_max = -M_PI + (iend + 0.5) * kThetaBinWidth;
  seed.theta = 0.5 * (seed.theta_min + seed.theta_max);
  if (debug_level > 3)
    DFS_LOG << "istart=" << istart << " iend=" << iend << " theta_min=" << seed.theta_min
            << " theta_max=" << seed.theta_max << std::endl;
  for (DFDCTrkHit* h : seed.hits) {
    h->flags &= ~static_cast<unsigned int>(IN_THETA_RANGE);
    if (!(h->theta_min > seed.theta || seed.theta > h->theta_max)) h->flags |= IN_THETA_RANGE;
  }
  // A negative angle: the track runs the other way round the circle.
  if (seed.theta < 0.0) {
    seed.theta_min = -seed.theta_min;
    seed.theta_max = -seed.theta_max;
    seed.theta = -seed.theta;
    seed.q = -seed.q;
    seed.phi += M_PI;
    if (seed.phi > 2.0 * M_PI) seed.phi -= 2.0 * M_PI;
  }
}

template <class Hit>
void DForwardSeedFactory<Hit>::FindZ(DFDCSeed& seed, double theta_min, double theta_max) {
  std::vector<unsigned int> hist(kZBins, 0);
  const double tan_max = std::tan(theta_max + kThetaError) / seed.r0;
  double tan_min = std::tan(theta_min - kThetaError) / seed.r0;
  if (tan_min < 0.0) tan_min = 0.0;
  const double q_sign = seed.q > 0.0 ? 1.0 : -1.0;
  for (DFDCTrkHit* h : seed.hits) {
    const double z_hit = Z(h);
    double zmin = z_hit - q_sign * h->phi_hit / tan_min;
    double zmax = z_hit - q_sign * h->phi_hit / tan_max;
    if (zmin > zmax) std::swap(zmin, zmax);
    h->zmin = zmin;
    h->zmax = zmax;
    const int imin = ZBin(zmin);
    int imax = ZBin(zmax);
    if (debug_level > 3) {
      DFS_LOG << " -- phi_hit=" << h->phi_hit << " z_hit=" << z_hit << std::endl;
      DFS_LOG << " -- zmin=" << zmin << "  zmax=" << zmax << std::endl;
      DFS_LOG << " -- imin=" << imin << "  imax=" << imax << std::endl;
    }
    if (imax != 0 && imin <= kZBins - 1) {
      imax = std::min(imax, kZBins - 1);
      for (int i = imin; i <= imax; ++i)
        ++hist[static_cast<size_t>(i)];
    }
  }
  int istart = ZBin(TARGET_Z_MIN);
  unsigned int max = hist[static_cast<size_t>(std::min(istart, kZBins - 1))];
  int iend = 0;
  for (int i = 1; i < kZBins; ++i) {
    const double z_i = (i + 0.5) * kZBinWidth;
    if (z_i < TARGET_Z_MIN || z_i > TARGET_Z_MAX) continue;
    const unsigned int count = hist[static_cast<size_t>(i)];
    if (count > max) {
      if (debug_level > 3)
        DFS_LOG << " -- istart=" << i << " (z=" << z_i << " , N=" << count << ")" << std::endl;
      istart = iend = i;
      max = count;
    } else if (count == max) {
      iend = i;
    }
  }
  if (max == 0) {
    if (debug_level > 3) DFS_LOG << " - No entries in z-vertex hist. Seed aborted." << std::endl;
    seed.valid = false;
  }
  seed.z_min = (istart + 0.5) * kZBinWidth;
  seed.z_max = (iend + 0.5) * kZBinWidth;
  seed.z_vertex = 0.5 * (seed.z_min + seed.z_max);
  if (debug_level > 3)
    DFS_LOG << "istart=" << istart << " iend=" << iend << " z_min=" << seed.z_min
            << " z_max=" << seed.z_max << " hits[istart]=" << max << std::endl;
  for (DFDCTrkHit* h : seed.hits) {
    h->flags &= ~static_cast<unsigned int>(IN_Z_RANGE);
    if (!(h->zmin > seed.z_vertex || seed.z_vertex > h->zmax)) h->flags |= IN_Z_RANGE;
  }
}

template <class Hit>
void DForwardSeedFactory<Hit>::FindThetaZ(DFDCSeed& seed) {
  FindTheta(seed, TARGET_Z_MIN, TARGET_Z_MAX);
  FindZ(seed, seed.theta_min, seed.theta_max);
  if (seed.z_vertex < TARGET_Z_MIN || seed.z_vertex > TARGET_Z_MAX) {
    if (debug_level > 3)
      DFS_LOG << "Seed z-vertex outside of target range (z=" << seed.z_vertex
              << " TARGET_Z_MIN=" << TARGET_Z_MIN << " TARGET_Z_MAX=" << TARGET_Z_MAX << std::endl;
    seed.valid = false;
  }
  for (DFDCTrkHit* h : seed.hits) {
    if (seed.valid && (h->flags & IN_Z_RANGE)) h->flags |= USED;
    if (!seed.valid && (h->flags & ON_CIRCLE)) h->flags |= CANT_BE_IN_SEED;
  }
}

template <class Hit>
jerror_t DForwardSeedFactory<Hit>::evnt(mota::JEventLoop* loop, int) {
  GetTrkHits(loop);
  std::vector<DFDCSeed> seeds;
  FindSeeds(seeds);
  for (size_t i = 0; i < seeds.size(); ++i) {
    const DFDCSeed& seed = seeds[i];
    if (debug_level > 3) DFS_LOG << "----- Seed " << i << " ------" << std::endl;
    if (!seed.valid) continue;
    const double p = seed.p_trans / std::sin(seed.theta);
    if (debug_level > 3)
      DFS_LOG << "p_trans=" << seed.p_trans << " phi=" << seed.phi << " theta=" << seed.theta
              << " p=" << p << std::endl;
    auto* can = new DTrackCandidate;
    can->setPosition(DVector3(0.0, 0.0, seed.z_vertex));
    DVector3 mom;
    mom.SetMagThetaPhi(p, seed.theta, seed.phi);
    can->setMomentum(mom);
    // The seed's q is its sense of rotation.
    can->setCharge(seed.q * FactorForSenseOfRotation);
    _data.push_back(can);
  }
  return NOERROR;
}

template class DForwardSeedFactory<DFDCIntersection>;
template class DForwardSeedFactory<DFDCPseudo>;
