// DTrackCandidate_factory_CDCCOSMIC: at most one candidate of tag "CDCCOSMIC" per event, a
// straight line fitted to the central-chamber drift distances of a cosmic ray with the solenoid
// off.
//
// The loop's DTrackFinder groups the hits into one track; the drift times, corrected for the
// flight along the track from its top hit, become drift distances through the drift-time table,
// and x = x0 + xslope z, y = y0 + yslope z is fitted by minimising the chi-square of measured
// distances against the line's distances from the wires; hits far from the first fit are dropped
// and the line refitted. The candidate lies at (x0, y0, 0) with "momentum" (xslope, yslope, 1),
// charge +1, mass 0.139 GeV, a pull per kept hit and the factory's reference trajectory; it has
// no associated objects. A pair of barrel showers seeds a second try when the first fit fails.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDCCOSMIC_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDCCOSMIC_H

#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <memory>
#include <vector>

class DMagneticFieldMapNoField;
class DReferenceTrajectory;
class DTrackFinder;

/// Distance of closest approach (cm) of the line par = (x0, y0, xslope, yslope) and the wire.
double fit_function(const DCDCWire* wire, const double* par);
/// The top hit first (larger wire-origin y).
bool DTrackCandidate_CDCCOSMIC_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);

class DTrackCandidate_factory_CDCCOSMIC : public mota::JFactory<DTrackCandidate> {
 public:
  DTrackCandidate_factory_CDCCOSMIC();
  ~DTrackCandidate_factory_CDCCOSMIC() override;
  const char* Tag() override { return "CDCCOSMIC"; }

  unsigned int Locate(std::vector<double>& xx, double x);
  double CDCDriftDistance(double t);
  /// Variance (cm^2) of the drift distance at corrected time t (ns).
  double CDCDriftVariance(double t);
  /// Error (cm) of the fitted line's distance to the wire, from the parameters xs and their 4x4
  /// covariance dxs (row by row).
  double CDCTrackError(const DCDCWire* wire, const double* xs, double* dxs);
  /// Azimuth of the vector from the wire's point of closest approach to the line's.
  double GetDOCAPhi(const DCDCWire* wire, DTrackCandidate* locTrack);
  /// Sum of ((measured - fit_function) / error)^2 over the measurement lists.
  double calc_chi_square(const double* par) const;

  std::unique_ptr<DReferenceTrajectory> rt;
  std::unique_ptr<DMagneticFieldMapNoField> bfield;
  DTrackFinder* finder = nullptr;
  std::vector<const DCDCTrackHit*> hits;
  std::vector<double> cdc_drift_table;  ///< ns at drift distances 0.01 i cm
  double cdc_drift_table_min = 0.0;
  double cdc_drift_table_max = 0.0;
  double CDC_RES_PAR1 = 0.0;
  double CDC_RES_PAR2 = 0.0;
  int EXCLUDERING = 0;

  std::vector<double> Measurements;       ///< cm
  std::vector<double> MeasurementErrors;  ///< cm
  std::vector<const DCDCWire*> Wires;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  bool Find_TrackHits(const std::vector<const DCDCTrackHit*>& cdchits, double* start);
  /// t0 and the top wire of t(h) = tdrift - L / c - t0, L the x-y distance from the top hit's
  /// wire and t0 the earliest tdrift - L / c off the excluded ring.
  void Set_TimeOrigin();
  double FlightCorrected_Time(const DCDCTrackHit* hit) const;
  double Corrected_Time(const DCDCTrackHit* hit) const;
  /// The number of kept hits that are measurements; `kept` gains every kept hit.
  int Keep_Inliers(const double* xs, std::vector<const DCDCTrackHit*>& kept);
  DTrackCandidate* Make_Candidate(const double* xs, double* dxs, double chisq, int count);

  DVector3 dTopWireOrigin;
  double dT0 = 1e6;  ///< ns
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDCCOSMIC_H
