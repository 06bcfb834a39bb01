#include <MOTA/JFatalError.h>
#include <TRACKING/finding/DTrackCandidate_factory_CDCCOSMIC.h>

#include <BCAL/DBCALShower.h>
#include <DLineApproach.h>
#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/jerror.h>
#include <TRACKING/finding/DFinderServices.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>

#include <Math/Factory.h>
#include <Math/Functor.h>
#include <Math/Minimizer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <string>

namespace {

constexpr double kSpeedOfLight = 29.98;          ///< cm/ns, the flight-time correction
constexpr double kBeyondTableVariance = 0.0507;  ///< cm^2
constexpr double kOutlierChi2 = 20.0;
constexpr int kMinFittedHits = 5;
constexpr double kMinFittedFraction = 0.5;
constexpr unsigned int kMaxFunctionCalls = 1000000;
constexpr double kTolerance = 0.001;
constexpr double kStep = 0.01;
constexpr double kPionMass = 0.139;  ///< GeV
constexpr double kMaxSwim = 2000.0;  ///< cm
constexpr size_t kMinHits = 5;
constexpr int kFullCovariance = 3;
const char* const kParameterNames[4] = {"x0", "y0", "xslope", "yslope"};

/// The line's point P0 = (x0, y0, 0), direction T = (xslope, yslope, 1), and n = T x U.
struct LineToWire {
  DVector3 P0, T, n, D;
  double g;  ///< n . (W0 - P0)
  LineToWire(const DCDCWire* wire, const double* par)
      : P0(par[0], par[1], 0.0),
        T(par[2], par[3], 1.0),
        n(T.Cross(wire->udir)),
        D(wire->origin - P0),
        g(n.Dot(D)) {}
  double Distance() const { return std::fabs(g) / n.Mag(); }
};

/// A line through two barrel showers of more than one cell each, as the fit's parameters
/// (x0, y0, xslope, yslope); the last such pair wins. False without one.
bool LineThroughShowers(const std::vector<const DBCALShower*>& showers, double* guess) {
  bool have_guess = false;
  for (size_t i = 0; i < showers.size(); ++i) {
    for (size_t j = i + 1; j < showers.size(); ++j) {
      const DBCALShower& s1 = *showers[i];
      const DBCALShower& s2 = *showers[j];
      if (!(s1.N_cell > 1 && s2.N_cell > 1 && s1.E + s2.E > 0.0f)) continue;
      const double dz = s2.z - s1.z;
      guess[2] = (s2.x - s1.x) / dz;
      guess[3] = (s2.y - s1.y) / dz;
      guess[0] = s1.x - guess[2] * s1.z;
      guess[1] = s1.y - guess[3] * s1.z;
      have_guess = true;
    }
  }
  return have_guess;
}

}  // namespace

/// |(W0 - P0) . (T x U)| / |T x U|.
double fit_function(const DCDCWire* wire, const double* par) {
  return LineToWire(wire, par).Distance();
}

bool DTrackCandidate_CDCCOSMIC_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  return a->wire->origin.Y() > b->wire->origin.Y();
}

DTrackCandidate_factory_CDCCOSMIC::DTrackCandidate_factory_CDCCOSMIC() = default;
DTrackCandidate_factory_CDCCOSMIC::~DTrackCandidate_factory_CDCCOSMIC() = default;

jerror_t DTrackCandidate_factory_CDCCOSMIC::init() {
  bfield = std::make_unique<DMagneticFieldMapNoField>(nullptr, "");
  rt = std::make_unique<DReferenceTrajectory>(bfield.get(), 1.0, nullptr, 0, -1.0);
  EXCLUDERING = 0;
  if (gPARMS)
    gPARMS->SetDefaultParameter("CDCCOSMIC:EXCLUDERING", EXCLUDERING,
                                "Ring to exclude in CDC Cosmic Tracking");
  return NOERROR;
}

jerror_t DTrackCandidate_factory_CDCCOSMIC::brun(mota::JEventLoop* loop, int32_t runnumber) {
  std::vector<const DTrackFinder*> finders;
  loop->Get(finders);
  if (finders.empty()) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Unable to get a DTrackFinder object!" << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  // The finder is the loop's working object, reset and filled by its users every event.
  finder = const_cast<DTrackFinder*>(finders[0]);

  mota::JCalibration* calibration =
      loop->GetJApplication()->GetJCalibration(static_cast<unsigned int>(runnumber));
  std::vector<std::map<std::string, double>> rows;
  cdc_drift_table.clear();
  if (calibration && !calibration->Get("CDC/cdc_drift_table", rows)) {
    for (auto& row : rows)
      cdc_drift_table.push_back(1000.0 * row["t"]);
  }
  if (cdc_drift_table.empty()) {
    throw mota::JFatalError(
        "\n No values found for \"CDC/cdc_drift_table\"!\n\n"
        " This probably means you'r using an old calibration DB.\n"
        " Check your MOTA_CALIB_URL environment variable.");
  }
  cdc_drift_table_min = cdc_drift_table.front();
  cdc_drift_table_max = cdc_drift_table.back();

  std::map<std::string, double> resolution;
  if (calibration) calibration->Get("CDC/cdc_resolution_parms", resolution);
  CDC_RES_PAR1 = resolution.count("res_par1") ? resolution["res_par1"] : 0.0;
  CDC_RES_PAR2 = resolution.count("res_par2") ? resolution["res_par2"] : 0.0;
  return NOERROR;
}

unsigned int DTrackCandidate_factory_CDCCOSMIC::Locate(std::vector<double>& xx, double x) {
  return finder_services::Locate(xx, x);
}

double DTrackCandidate_factory_CDCCOSMIC::CDCDriftDistance(double t) {
  return finder_services::DriftDistance(cdc_drift_table, t);
}

/// sigma = CDC_RES_PAR1 / (1 + t) + CDC_RES_PAR2 (cm, t in ns); for t <= 0 its straight
/// continuation from t = 5 ns at t = 0.
double DTrackCandidate_factory_CDCCOSMIC::CDCDriftVariance(double t) {
  if (t > 0.0) {
    if (t > cdc_drift_table_max) return kBeyondTableVariance;
    const double sigma = CDC_RES_PAR1 / (1.0 + t) + CDC_RES_PAR2;
    return sigma * sigma;
  }
  const double sigma = CDC_RES_PAR1 / 6.0 + CDC_RES_PAR2 + 5.0 * CDC_RES_PAR1 / 36.0;
  return sigma * sigma;
}

/// With f = |g| / |n|, g = n . (W0 - P0), n = T x U:
///   df/dx0 = -sign(g) n_x / |n|,  df/dy0 = -sign(g) n_y / |n|,
///   df/dslope = sign(g) (dn . D) / |n| - |g| (n . dn) / |n|^3,  dn = e x U.
double DTrackCandidate_factory_CDCCOSMIC::CDCTrackError(const DCDCWire* wire, const double* xs,
                                                        double* dxs) {
  const LineToWire line(wire, xs);
  const double n_mag = line.n.Mag();
  const double sign = line.g >= 0.0 ? 1.0 : -1.0;
  double J[4];
  J[0] = -sign * line.n.X() / n_mag;
  J[1] = -sign * line.n.Y() / n_mag;
  const DVector3 unit[2] = {DVector3(1, 0, 0), DVector3(0, 1, 0)};
  for (int i = 0; i < 2; ++i) {
    const DVector3 dn = unit[i].Cross(wire->udir);
    J[2 + i] = sign * dn.Dot(line.D) / n_mag -
               std::fabs(line.g) * line.n.Dot(dn) / (n_mag * n_mag * n_mag);
  }
  double variance = 0.0;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      variance += J[i] * dxs[4 * i + j] * J[j];
  }
  return std::sqrt(variance);
}

double DTrackCandidate_factory_CDCCOSMIC::GetDOCAPhi(const DCDCWire* wire,
                                                     DTrackCandidate* locTrack) {
  const DVector3 P = locTrack->position();
  const DVector3 u = locTrack->momentum();
  const DVector3& v = wire->udir;
  // Every denominator divides, in single precision; only one that is not a number leaves the
  // lines without closest points, and the azimuth undefined.
  const DLineApproach approach =
      ClosestApproach<float>(P, u, wire->origin, v, -std::numeric_limits<double>::infinity());
  if (approach.parallel) return std::numeric_limits<double>::quiet_NaN();
  const DVector3 between = (P - wire->origin) + approach.s * u - approach.t * v;
  return std::atan2(between.Y(), between.X());
}

double DTrackCandidate_factory_CDCCOSMIC::calc_chi_square(const double* par) const {
  double chi2 = 0.0;
  for (size_t i = 0; i < Measurements.size(); ++i) {
    const double pull = (Measurements[i] - fit_function(Wires[i], par)) / MeasurementErrors[i];
    chi2 += pull * pull;
  }
  return chi2;
}

jerror_t DTrackCandidate_factory_CDCCOSMIC::evnt(mota::JEventLoop* loop, int) {
  if (!finder) return NOERROR;

  // A line through two barrel showers seeds the second try.
  std::vector<const DBCALShower*> showers;
  loop->Get(showers);
  double guess[4] = {0.0, 0.0, 0.0, 0.0};
  const bool have_guess = LineThroughShowers(showers, guess);

  std::vector<const DCDCTrackHit*> cdchits;
  loop->Get(cdchits);
  finder->Reset();
  if (cdchits.size() < kMinHits) return NOERROR;
  double start[4];
  if (!Find_TrackHits(cdchits, start)) return NOERROR;
  Set_TimeOrigin();
  Measurements.clear();
  MeasurementErrors.clear();
  Wires.clear();
  for (const DCDCTrackHit* hit : hits) {
    const double t = Corrected_Time(hit);
    Measurements.push_back(CDCDriftDistance(t));
    MeasurementErrors.push_back(std::sqrt(CDCDriftVariance(t)));
    Wires.push_back(hit->wire);
  }

  std::unique_ptr<ROOT::Math::Minimizer> minimizer(ROOT::Math::Factory::CreateMinimizer("", ""));
  if (!minimizer) {
    std::cout << "Error creating minimizer " << std::endl;
    return NOERROR;
  }
  minimizer->SetMaxFunctionCalls(kMaxFunctionCalls);
  minimizer->SetTolerance(kTolerance);
  minimizer->SetPrintLevel(-1);
  ROOT::Math::Functor chi2([this](const double* par) { return calc_chi_square(par); }, 4);
  minimizer->SetFunction(chi2);
  auto set_start = [&minimizer](const double* start) {
    for (unsigned int k = 0; k < 4; ++k)
      minimizer->SetVariable(k, kParameterNames[k], start[k], kStep);
  };

  set_start(start);
  if (!minimizer->Minimize()) {
    if (!have_guess) return NOERROR;
    set_start(guess);
    if (!minimizer->Minimize()) return NOERROR;
  }
  double xs[4];
  std::copy(minimizer->X(), minimizer->X() + 4, xs);

  std::vector<const DCDCTrackHit*> kept;
  const int count = Keep_Inliers(xs, kept);
  if (count < kMinFittedHits ||
      static_cast<double>(count) / static_cast<double>(hits.size()) < kMinFittedFraction)
    return NOERROR;
  hits = kept;

  set_start(xs);
  if (!minimizer->Minimize() || minimizer->CovMatrixStatus() != kFullCovariance) return NOERROR;
  std::copy(minimizer->X(), minimizer->X() + 4, xs);
  double dxs[16];
  for (unsigned int i = 0; i < 4; ++i) {
    for (unsigned int j = 0; j < 4; ++j)
      dxs[4 * i + j] = minimizer->CovMatrix(i, j);
  }
  _data.push_back(Make_Candidate(xs, dxs, minimizer->MinValue(), count));
  return NOERROR;
}

// The finder's hits of the event's one track, sorted from the top; the finder's state is the
// line at track.z, `start` the same line at z = 0. False without exactly one track.
bool DTrackCandidate_factory_CDCCOSMIC::Find_TrackHits(
    const std::vector<const DCDCTrackHit*>& cdchits, double* start) {
  for (const DCDCTrackHit* hit : cdchits)
    finder->AddHit(hit);
  finder->FindAxialSegments();
  finder->LinkCDCSegments();
  const std::vector<DTrackFinder::cdc_track_t> tracks = finder->GetCDCTracks();
  if (tracks.size() != 1) return false;
  const DTrackFinder::cdc_track_t& track = tracks[0];
  hits = track.axial_hits;
  hits.insert(hits.end(), track.stereo_hits.begin(), track.stereo_hits.end());
  std::sort(hits.begin(), hits.end(), DTrackCandidate_CDCCOSMIC_cdc_hit_cmp);
  start[0] = track.S[0] - track.S[2] * track.z;
  start[1] = track.S[1] - track.S[3] * track.z;
  start[2] = track.S[2];
  start[3] = track.S[3];
  return true;
}

void DTrackCandidate_factory_CDCCOSMIC::Set_TimeOrigin() {
  dTopWireOrigin = hits[0]->wire->origin;
  dT0 = 1e6;
  for (const DCDCTrackHit* hit : hits) {
    if (hit->wire->ring != EXCLUDERING) dT0 = std::min(dT0, FlightCorrected_Time(hit));
  }
}

double DTrackCandidate_factory_CDCCOSMIC::FlightCorrected_Time(const DCDCTrackHit* hit) const {
  return hit->tdrift - (hit->wire->origin - dTopWireOrigin).Perp() / kSpeedOfLight;
}

double DTrackCandidate_factory_CDCCOSMIC::Corrected_Time(const DCDCTrackHit* hit) const {
  return FlightCorrected_Time(hit) - dT0;
}

// A hit whose drift distance lies more than sqrt(kOutlierChi2) errors from the line is dropped;
// the kept hits off the excluded ring are the measurements of the refit.
int DTrackCandidate_factory_CDCCOSMIC::Keep_Inliers(const double* xs,
                                                    std::vector<const DCDCTrackHit*>& kept) {
  Measurements.clear();
  MeasurementErrors.clear();
  Wires.clear();
  int count = 0;
  for (const DCDCTrackHit* hit : hits) {
    const double t = Corrected_Time(hit);
    const double d = CDCDriftDistance(t);
    const double f = fit_function(hit->wire, xs);
    const double V = CDCDriftVariance(t);
    if ((d - f) * (d - f) / V > kOutlierChi2) continue;
    kept.push_back(hit);
    if (hit->wire->ring == EXCLUDERING) continue;
    ++count;
    Measurements.push_back(d);
    MeasurementErrors.push_back(std::sqrt(V));
    Wires.push_back(hit->wire);
  }
  return count;
}

// The fitted line as a pion candidate with one pull per hit, the line's own error added.
DTrackCandidate* DTrackCandidate_factory_CDCCOSMIC::Make_Candidate(const double* xs, double* dxs,
                                                                   double chisq, int count) {
  const DVector3 pos(xs[0], xs[1], 0.0);
  const DVector3 mom(xs[2], xs[3], 1.0);
  auto* can = new DTrackCandidate;
  can->setMomentum(mom);
  can->setPosition(pos);
  can->setCharge(1.0);
  can->setMass(kPionMass);
  can->setPID(PiPlus);
  can->chisq = static_cast<float>(chisq);
  can->Ndof = count - 4;
  can->rt = rt.get();
  rt->Swim(pos, mom, 1.0, nullptr, kMaxSwim, nullptr);
  for (const DCDCTrackHit* hit : hits) {
    const double t = Corrected_Time(hit);
    const double d = CDCDriftDistance(t);
    const double f = fit_function(hit->wire, xs);
    const double sigma2 = CDCDriftVariance(t);
    const double sigma_track = CDCTrackError(hit->wire, xs, dxs);
    can->pulls.emplace_back(d - f, std::sqrt(sigma2 + sigma_track * sigma_track), 0.0, t, d, hit,
                            nullptr, GetDOCAPhi(hit->wire, can));
  }
  return can;
}
