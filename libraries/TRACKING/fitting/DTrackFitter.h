// DTrackFitter: the interface of every track fitter, and what all fitters share.
//
// One fitter exists per event loop and is reused for every track: a caller calls Reset, gives it
// starting parameters and hits (directly with AddHit(s), or through a hit selector with
// FindHitsAndFitTrack), lets it fit and reads the results back before the next track. The hit
// lists point into the current event's factories and must not be used after the event; the fitter
// owns none of the hits, services or trajectories it points to.
//
// An implementation's FitTrack() fits `input_params` to `cdchits` and `fdchits` for `fit_type`
// and fills `fit_params`, `chisq`, `Ndof`, `pulls` and the used-hit lists. The services (field,
// geometry, Lorentz table) are those of the run current when the fitter was made; they are null
// when the loop's application is not a DApplication.
#ifndef TRACKING_FITTING_DTRACKFITTER_H
#define TRACKING_FITTING_DTRACKFITTER_H

#include <DKinematicData.h>
#include <DVector3.h>
#include <DetectorSystem.h>
#include <MOTA/JObject.h>
#include <MOTA/jerror.h>
#include <TRACKING/swimming/DMeasuredState.h>

#include <limits>
#include <string>
#include <vector>

namespace mota {
class JEventLoop;
}
class DCDCTrackHit;
class DCoordinateSystem;
class DFDCPseudo;
class DGeometry;
class DLorentzDeflections;
class DMagneticFieldMap;
class DReferenceTrajectory;
class DRootGeom;

class DTrackFitter : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTrackFitter)

  /// Wire positions only, or drift times as well.
  enum fit_type_t { kWireBased = 0, kTimeBased = 1 };
  /// The track factories take kFitSuccess and kFitNoImprovement as a usable fit.
  enum fit_status_t { kFitNotDone = 0, kFitSuccess = 1, kFitFailed = 2, kFitNoImprovement = 3 };

  /// ns: the drift time of 0.21 cm, of a quarter of the straws a track crosses. A pulse that
  /// came before the track (noise, or another particle's pulse that the straw kept as its
  /// earliest) can lead the track's own hits by 100 ns and more; taken for the track's earliest
  /// hit it sets the start time that far off, and the fit fails or keeps half of its hits. A
  /// track's own earliest hit leads the next by this much in about 1% of tracks of 20 straws, 10%
  /// of 10, so where a hit leads by more, the fit that describes all of the hits better decides.
  static constexpr double kEarliestHitLead = 50.0;

  /// One residual of a fit: measured minus predicted value, with its error, where it lies along
  /// the track (cm), the drift time (ns), the predicted distance to the wire (cm), the hit it
  /// belongs to (exactly one pointer set) and the azimuth at the closest approach.
  class pull_t {
   public:
    pull_t() = default;
    pull_t(double resi, double err, double s, double tdrift, double d, const DCDCTrackHit* cdc_hit,
           const DFDCPseudo* fdc_hit, double docaphi)
        : resi(resi),
          err(err),
          s(s),
          tdrift(tdrift),
          d(d),
          cdc_hit(cdc_hit),
          fdc_hit(fdc_hit),
          docaphi(docaphi) {}

    double resi = 0.0;
    double err = 0.0;
    double s = 0.0;
    double tdrift = 0.0;
    double d = 0.0;
    const DCDCTrackHit* cdc_hit = nullptr;
    const DFDCPseudo* fdc_hit = nullptr;
    double docaphi = 0.0;
  };

  /// The smoothed state of a time-based fit at its most downstream forward point: z (cm), the
  /// momentum magnitude there (GeV/c) and its variance ((GeV/c)^2). The chambers measure the
  /// momentum where they are; the error at the beam line also holds the straggling of the matter
  /// before them, which the momentum a track carries on beyond them does not share. NaN where the
  /// fit smoothed no forward point. `state` is the whole smoothed state there with its
  /// covariance, from which the track's trajectory goes on past the chambers.
  struct measured_end_t {
    double z = std::numeric_limits<double>::quiet_NaN();
    double p = std::numeric_limits<double>::quiet_NaN();
    double p_variance = std::numeric_limits<double>::quiet_NaN();
    DMeasuredState state;
  };

  /// Takes the services of the loop's current run; see the class comment.
  explicit DTrackFitter(mota::JEventLoop* loop);
  ~DTrackFitter() override;

  /// The implementation's name: "ALT1", "Riemann", "KalmanSIMD", "KalmanSIMD_ALT1".
  virtual std::string Name() const = 0;
  /// Fits input_params to the current hits; see the class comment.
  virtual fit_status_t FitTrack() = 0;
  /// Chi-square of the trajectory rt against the current hits for fit_type; chi-square and
  /// degrees of freedom are stored through the pointers, the pulls copied when pulls_ptr is set.
  virtual double ChiSq(fit_type_t fit_type, DReferenceTrajectory* rt, double* chisq_ptr = nullptr,
                       int* dof_ptr = nullptr, std::vector<pull_t>* pulls_ptr = nullptr) = 0;

  /// Ready for the next fit: wire-based, no hits, chi-square 1e6 and no degrees of freedom, not
  /// fitted, no latest start time, no measured end. The pulls, the parameters and the potential-hit
  /// counts stay.
  void Reset();
  void AddHit(const DCDCTrackHit* cdchit);
  void AddHit(const DFDCPseudo* fdchit);
  void AddHits(std::vector<const DCDCTrackHit*> cdchits);
  void AddHits(std::vector<const DFDCPseudo*> fdchits);

  const std::vector<const DCDCTrackHit*>& GetCDCInputHits() const { return cdchits; }
  const std::vector<const DFDCPseudo*>& GetFDCInputHits() const { return fdchits; }
  const std::vector<const DCDCTrackHit*>& GetCDCFitHits() const { return cdchits_used_in_fit; }
  const std::vector<const DFDCPseudo*>& GetFDCFitHits() const { return fdchits_used_in_fit; }
  const DKinematicData& GetInputParameters() const { return input_params; }
  const DKinematicData& GetFitParameters() const { return fit_params; }
  double GetChisq() const { return chisq; }
  int GetNdof() const { return Ndof; }
  unsigned int GetNumPotentialFDCHits() const { return potential_fdc_hits_on_track; }
  unsigned int GetNumPotentialCDCHits() const { return potential_cdc_hits_on_track; }
  const std::vector<pull_t>& GetPulls() const { return pulls; }
  const measured_end_t& GetMeasuredEnd() const { return measured_end; }
  fit_type_t GetFitType() const { return fit_type; }
  const DMagneticFieldMap* GetDMagneticFieldMap() const { return bfield; }
  /// Whether the fit slows the track down in the material it crosses
  /// ("TRKFIT:CORRECT_FOR_ELOSS"): the trajectories that search the hits for it must follow the
  /// same track.
  bool CorrectsForEnergyLoss() const { return CORRECT_FOR_ELOSS; }
  fit_status_t GetFitStatus() const { return fit_status; }
  /// The latest start time (ns) that the hits of the last time-based fit allow: the least of
  /// their times less their flight times along the fit, after which a drift time would be
  /// negative. Infinity where the fitter does not tell, and after wire-based fits.
  double GetLatestStartTime() const { return latest_start_time; }

  void SetFitType(fit_type_t type) { fit_type = type; }
  void SetInputParameters(const DKinematicData& starting_params) { input_params = starting_params; }

  /// Fits from these starting parameters. The status is returned, not stored.
  fit_status_t FitTrack(const DKinematicData& starting_params);
  /// Fits from a position, momentum, charge, mass and start time (error 0) of detector t0_det.
  fit_status_t FitTrack(const DVector3& pos, const DVector3& mom, double q, double mass,
                        double t0 = kNaN, DetectorSystem_t t0_det = SYS_NULL);
  /// Asks the default hit selector for the hits near rt (or, when there are none, near its
  /// mirror: opposite charge, momentum turned by pi in azimuth) and fits them. A mass below 0
  /// takes that of starting_params; N is handed to the selector. The status is stored and
  /// returned: kFitNotDone without a selector or without hits.
  fit_status_t FindHitsAndFitTrack(const DKinematicData& starting_params,
                                   const DReferenceTrajectory* rt, mota::JEventLoop* loop,
                                   double mass = -1.0, int N = 0, double t0 = kNaN,
                                   DetectorSystem_t t0_det = SYS_NULL);
  /// Momentum at the beam line corrected for the energy lost on the way to the chambers: swims
  /// from starting_params to the middle one of its associated hits, then back with energy loss
  /// to the beam line (the z axis around z = 65 cm). RESOURCE_UNAVAILABLE, pos and mom untouched,
  /// when starting_params has no associated hit.
  jerror_t CorrectForELoss(const DKinematicData& starting_params, DReferenceTrajectory* rt,
                           DVector3& pos, DVector3& mom, double mass);
  /// The momentum magnitude (GeV/c) that a particle of `mass` needs at the position of `state`,
  /// along its direction, to arrive at the middle one of the state's associated hits with the
  /// momentum the state arrives there with as a particle of `state_mass`; with `state_mass` 0,
  /// without energy loss: with the momentum of the state itself, which the hits measured. The
  /// state's own momentum when energy loss is not corrected for or the state has no hits.
  double MomentumForMass(const DKinematicData& state, double state_mass, DReferenceTrajectory* rt,
                         double mass);

  /// The density-effect correction delta of the Bethe-Bloch formula (Sternheimer's
  /// parametrisation): rho_Z_over_A = density x Z/A, LnI = ln(I / GeV).
  double CalcDensityEffect(double betagamma, double rho_Z_over_A, double LnI) const;
  /// The same at betagamma = p / mass.
  double CalcDensityEffect(double p, double mass, double rho_Z_over_A, double LnI) const;
  /// The same from the density (g/cm^3), Z/A and the mean excitation energy I (GeV).
  double CalcDensityEffect(double p, double mass, double density, double Z_over_A, double I) const;

 protected:
  static constexpr double kNaN = __builtin_nan("");

  /// The wire of the middle one of the track's associated straws by ring, or else of its
  /// forward points by layer; null without either.
  static const DCoordinateSystem* MiddleHitWire(const DKinematicData& track);

  std::vector<const DCDCTrackHit*> cdchits;
  std::vector<const DFDCPseudo*> fdchits;
  DKinematicData input_params;
  fit_type_t fit_type = kWireBased;
  const DMagneticFieldMap* bfield = nullptr;
  const DLorentzDeflections* lorentz_def = nullptr;
  const DGeometry* geom = nullptr;
  const DRootGeom* RootGeom = nullptr;
  mota::JEventLoop* loop = nullptr;

  DKinematicData fit_params;
  double chisq = 1.0e6;
  int Ndof = 0;
  std::vector<pull_t> pulls;
  measured_end_t measured_end;
  fit_status_t fit_status = kFitNotDone;
  std::vector<const DCDCTrackHit*> cdchits_used_in_fit;
  std::vector<const DFDCPseudo*> fdchits_used_in_fit;
  unsigned int potential_fdc_hits_on_track = 0;
  unsigned int potential_cdc_hits_on_track = 0;
  double latest_start_time = std::numeric_limits<double>::infinity();

  bool CORRECT_FOR_ELOSS = true;
  int DEBUG_LEVEL = 0;
  std::string MATERIAL_MAP_MODEL;
  /// Chamber-gas constants for derived fitters: K rho Z/A (GeV/cm), rho Z/A, ln(I / GeV).
  double mKRhoZoverAGas = 0.0;
  double mRhoZoverAGas = 0.0;
  double mLnIGas = 0.0;
};

#endif  // TRACKING_FITTING_DTRACKFITTER_H
