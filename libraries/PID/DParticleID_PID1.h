// DParticleID_PID1: the particle-identification service of an event loop. It holds the detector
// constants the identification algorithms need (chamber-gas and scintillator material, matching
// cuts, start-counter and time-of-flight geometry and calibration), read once for the run of the
// loop's first event, and offers the algorithms as const operations: does a swum track point at
// a start-counter hit, time-of-flight point or calorimeter shower, with which flight time, path
// length, corrected hit time and residual; which counter or block it crosses; the chamber dE/dx.
//
// Every failure (no crossing, out of time, outside a cut, missing geometry or calibration, a
// null trajectory, a counter number outside the tables) is a false, 0 or null result, and a
// match record is written only by a successful match. Nothing is owned: the geometry objects
// belong to their factories. Units: cm, ns, rad, GeV.
#ifndef PID_DPARTICLEID_PID1_H
#define PID_DPARTICLEID_PID1_H

#include <DVector3.h>
#include <PID/DDetectorMatches.h>
#include <TRACKING/fitting/DParticleID.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace mota {
class JEventLoop;
}
class DApplication;
class DChargedTrackHypothesis;
class DEventRFBunch;
class DFCALGeometry;
class DGeometry;
class DKinematicData;
class DReferenceTrajectory;
class DRootGeom;
class DTOFGeometry;
class DTOFPaddleHit;
class DTrackFinder;
class DSwimExtent;
class DTrackTimeBased;

class DParticleID_PID1 : public DParticleID {
 public:
  /// Energy loss of one chamber hit.
  struct dedx_t {
    dedx_t(double dE_, double dx_, double p_) : dE(dE_), dx(dx_), dEdx(dE_ / dx_), p(p_) {}
    double dE;    ///< GeV
    double dx;    ///< cm
    double dEdx;  ///< GeV/cm
    double p;     ///< GeV/c
  };
  enum sc_region_t { SC_STRAIGHT = 0, SC_BEND = 1, SC_NOSE = 2 };
  enum sc_region_attn { SC_STRAIGHT_ATTN = 0, SC_BENDNOSE_ATTN = 1 };

  /// Reads the constants for the loop's current run; a null loop leaves every constant empty.
  explicit DParticleID_PID1(mota::JEventLoop* loop);
  ~DParticleID_PID1() override;
  /// The loop's one service; throws, naming `requester`, when it is not of this class (and, as
  /// every single-object request, when the loop does not hold exactly one).
  static const DParticleID_PID1* Of(mota::JEventLoop* loop, const char* requester);
  DParticleID_PID1(const DParticleID_PID1&) = delete;
  DParticleID_PID1& operator=(const DParticleID_PID1&) = delete;

  // Start counter.
  bool MatchToSC(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                 const DSCHit* locSCHit, double locInputStartTime,
                 DSCHitMatchParams& locSCHitMatchParams, bool locIsTimeBased = false,
                 DVector3* IntersectionPoint = nullptr, DVector3* IntersectionDir = nullptr) const;
  /// As above, with `box` the extent of rt's swim: a caller that matches one trajectory to many
  /// hits finds the extent once.
  bool MatchToSC(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                 const DSwimExtent& box, const DSCHit* locSCHit, double locInputStartTime,
                 DSCHitMatchParams& locSCHitMatchParams, bool locIsTimeBased = false,
                 DVector3* IntersectionPoint = nullptr, DVector3* IntersectionDir = nullptr) const;
  bool MatchToSC(const DReferenceTrajectory* rt, const std::vector<const DSCHit*>& locSCHits,
                 double& locStartTime, double& locTimeVariance, bool locIsTimeBased) const override;
  unsigned int PredictSCSector(const DReferenceTrajectory* rt, double dphi_cut,
                               DVector3* locProjPos = nullptr,
                               bool* locProjBarrelRegion = nullptr) const;
  bool Distance_ToTrack(const DSCHit* locSCHit, const DReferenceTrajectory* rt,
                        double locInputStartTime, double& locDeltaPhi) const;
  const DSCHit* Get_ClosestToTrack_SC(const DKinematicData* locTrack,
                                      const std::vector<const DSCHit*>& locSCHits,
                                      double& locBestDeltaPhi) const;
  void Get_BestSCMatchParams(const std::vector<DSCHitMatchParams>& locSCHitMatchParams,
                             DSCHitMatchParams& locBestMatchParams) const;
  bool Get_BestSCMatchParams(const DKinematicData* locTrack,
                             const DDetectorMatches* locDetectorMatches,
                             DSCHitMatchParams& locBestMatchParams) const;
  double Calc_SCFlightTimePCorrelation(const DKinematicData* locTrack,
                                       const DDetectorMatches* locDetectorMatches) const;

  // Time of flight.
  bool MatchToTOF(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                  const DTOFPoint* locTOFPoint, double locInputStartTime,
                  DTOFHitMatchParams& locTOFHitMatchParams) const;
  bool MatchToTOF(const DReferenceTrajectory* rt, const std::vector<const DTOFPoint*>& locTOFPoints,
                  double& locStartTime, double& locTimeVariance) const override;
  bool PredictTOFPaddles(const DReferenceTrajectory* rt, unsigned int& hbar, unsigned int& vbar,
                         DVector3* intersection = nullptr) const;
  bool Distance_ToTrack(const DTOFPoint* locTOFPoint, const DReferenceTrajectory* rt,
                        double locInputStartTime, double& locDeltaX, double& locDeltaY) const;
  const DTOFPoint* Get_ClosestToTrack_TOFPoint(const DKinematicData* locTrack,
                                               const std::vector<const DTOFPoint*>& locTOFPoints,
                                               double& locBestDeltaX, double& locBestDeltaY) const;
  std::pair<const DTOFPaddleHit*, const DTOFPaddleHit*> Get_ClosestToTrack_TOFPaddles(
      const DKinematicData* locTrack, const std::vector<const DTOFPaddleHit*>& locTOFPaddleHits,
      double& locBestDeltaX, double& locBestDeltaY) const;
  void Get_BestTOFMatchParams(const std::vector<DTOFHitMatchParams>& locTOFHitMatchParams,
                              DTOFHitMatchParams& locBestMatchParams) const;
  bool Get_BestTOFMatchParams(const DKinematicData* locTrack,
                              const DDetectorMatches* locDetectorMatches,
                              DTOFHitMatchParams& locBestMatchParams) const;
  double Calc_TOFFlightTimePCorrelation(const DKinematicData* locTrack,
                                        DDetectorMatches* locDetectorMatches) const;

  // Barrel calorimeter.
  bool MatchToBCAL(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                   const DBCALShower* locBCALShower, double locInputStartTime,
                   DBCALShowerMatchParams& locShowerMatchParams) const;
  bool MatchToBCAL(const DReferenceTrajectory* rt,
                   const std::vector<const DBCALShower*>& locBCALShowers, double& locStartTime,
                   double& locTimeVariance) const override;
  bool PredictBCALWedge(const DReferenceTrajectory* rt, unsigned int& module, unsigned int& sector,
                        DVector3* intersection = nullptr) const;
  bool Distance_ToTrack(const DBCALShower* locBCALShower, const DReferenceTrajectory* rt,
                        double locInputStartTime, double& locDistance, double& locDeltaPhi,
                        double& locDeltaZ) const;
  const DBCALShower* Get_ClosestToTrack_BCAL(const DKinematicData* locTrack,
                                             const std::vector<const DBCALShower*>& locBCALShowers,
                                             double& locBestMatchDeltaPhi,
                                             double& locBestMatchDeltaZ) const;
  void Get_BestBCALMatchParams(const DVector3& locMomentum,
                               const std::vector<DBCALShowerMatchParams>& locShowerMatchParams,
                               DBCALShowerMatchParams& locBestMatchParams) const;
  bool Get_BestBCALMatchParams(const DKinematicData* locTrack,
                               const DDetectorMatches* locDetectorMatches,
                               DBCALShowerMatchParams& locBestMatchParams) const;
  double Calc_BCALFlightTimePCorrelation(const DKinematicData* locTrack,
                                         DDetectorMatches* locDetectorMatches) const;

  // Forward calorimeter.
  bool MatchToFCAL(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                   const DFCALShower* locFCALShower, double locInputStartTime,
                   DFCALShowerMatchParams& locShowerMatchParams) const;
  bool MatchToFCAL(const DReferenceTrajectory* rt,
                   const std::vector<const DFCALShower*>& locFCALShowers, double& locStartTime,
                   double& locTimeVariance) const override;
  bool PredictFCALHit(const DReferenceTrajectory* rt, unsigned int& row, unsigned int& col,
                      DVector3* intersection = nullptr) const;
  bool Distance_ToTrack(const DFCALShower* locFCALShower, const DReferenceTrajectory* rt,
                        double locInputStartTime, double& locDistance) const;
  const DFCALShower* Get_ClosestToTrack_FCAL(const DKinematicData* locTrack,
                                             const std::vector<const DFCALShower*>& locFCALShowers,
                                             double& locBestDistance) const;
  void Get_BestFCALMatchParams(const std::vector<DFCALShowerMatchParams>& locShowerMatchParams,
                               DFCALShowerMatchParams& locBestMatchParams) const;
  bool Get_BestFCALMatchParams(const DKinematicData* locTrack,
                               const DDetectorMatches* locDetectorMatches,
                               DFCALShowerMatchParams& locBestMatchParams) const;
  double Calc_FCALFlightTimePCorrelation(const DKinematicData* locTrack,
                                         DDetectorMatches* locDetectorMatches) const;

  // Chamber energy loss.
  jerror_t GetDCdEdxHits(const DTrackTimeBased* track, std::vector<dedx_t>& dEdxHits_CDC,
                         std::vector<dedx_t>& dEdxHits_FDC) const;
  jerror_t CalcdEdxHit(const DVector3& mom, const DVector3& pos, const DCDCTrackHit* hit,
                       std::pair<double, double>& dedx) const;
  jerror_t CalcDCdEdx(const DTrackTimeBased* track, const std::vector<dedx_t>& locdEdxHits_CDC,
                      const std::vector<dedx_t>& locdEdxHits_FDC, double& locdEdx_FDC,
                      double& locdx_FDC, double& locdEdx_CDC, double& locdx_CDC,
                      unsigned int& locNumHitsUsedFordEdx_FDC,
                      unsigned int& locNumHitsUsedFordEdx_CDC) const;
  jerror_t CalcDCdEdx(const DTrackTimeBased* track, double& dEdx_FDC, double& dx_FDC,
                      double& dEdx_CDC, double& dx_CDC, unsigned int& nHits_FDC,
                      unsigned int& nHits_CDC) const override;

  /// Most probable dE/dx in the chamber gas (GeV/cm) of a particle of momentum p and mass m
  /// crossing dx cm, central chamber when `locIsCDC`.
  double GetMostProbabledEdx_DC(double p, double mass, double dx, bool locIsCDC) const;
  /// Width of the truncated-mean dE/dx of `num_hits` hits of mean path `mean_path_length`.
  double GetdEdxSigma_DC(double num_hits, double p, double mass, double mean_path_length,
                         bool locIsCDC) const;
  /// Most probable energy loss and its width in scintillator of thickness x cm, GeV.
  void GetScintMPdEandSigma(double p, double M, double x, double& most_prob_dE,
                            double& sigma_dE) const;

  // Hit patterns: central rings 1 to 28 (bit ring - 1), forward planes 1 to 24.
  void Get_CDCRings(int pattern, std::set<int>& rings) const;
  void Get_FDCPlanes(int pattern, std::set<int>& planes) const;
  void Get_CDCNumHitRingsPerSuperlayer(int pattern, std::map<int, int>& counts) const;
  void Get_CDCNumHitRingsPerSuperlayer(const std::set<int>& rings,
                                       std::map<int, int>& counts) const;
  void Get_FDCNumHitPlanesPerPackage(int pattern, std::map<int, int>& counts) const;
  void Get_FDCNumHitPlanesPerPackage(const std::set<int>& planes, std::map<int, int>& counts) const;

  /// Timing chi-square (t0 - t)^2 / (sigma_t0^2 + C_tt); NDF 0 and chi-square 0 without both
  /// a start and an end detector.
  double Calc_TimingChiSq(const DKinematicData* locKinematicData, unsigned int& locNDF,
                          double& locTimingPull) const;
  /// The bunch time carried from the target centre to the particle's vertex, ns.
  double Calc_PropagatedRFTime(const DKinematicData* locKinematicData,
                               const DEventRFBunch* locEventRFBunch) const;

  /// The chamber dE/dx chi-square of a hypothesis against the calibrated mean and width, both
  /// taken at the momentum the track has at the samples of its truncated means (ExpecteddEdx),
  /// with the fitted momentum's error as a nuisance parameter (ProfiledEnergyLossChiSq).
  jerror_t CalcDCdEdxChiSq(DChargedTrackHypothesis* locChargedTrackHypothesis) const;
  /// Expected truncated-mean dE/dx and its width (GeV/cm) for a particle of the given type and
  /// mass whose `used` samples made the measurement at the mean momentum `samples_p` (GeV/c). A
  /// slow particle loses energy in the material before the chamber, so its vertex beta would
  /// place the curve too low; without a finite `samples_p` the curves are taken at
  /// `vertex_beta`. The calibrated widths are those of a track through the whole chamber; the
  /// width of `used` samples is theirs times sqrt(samples in that truncated mean / used).
  /// Momenta (GeV/c) of a hypothesis in the chambers: where its path, swum from its vertex with
  /// its own mass through the material maps as the time-based fit swims it, crosses the mean
  /// radius of the straw rings the track hit and the mean z of the forward planes it hit. A track
  /// read from a summary file carries the same vertex state and hit patterns, so it gets the same
  /// momenta. NaN for a chamber without a hit or a crossing, or without a field.
  void ChamberMomenta(const DKinematicData& hypothesis, const DTrackTimeBased& track, double& p_CDC,
                      double& p_FDC) const;
  jerror_t ExpecteddEdx(double samples_p, unsigned int used, double mass, double vertex_beta,
                        bool is_cdc, Particle_t type, double& mean, double& sigma) const;
  /// Chamber momenta (ChamberMomenta) of a hypothesis if its momentum were `shift` of its errors
  /// higher (lower for a negative shift); false without a momentum error or where the shift
  /// reverses the momentum.
  bool ShiftedChamberMomenta(const DKinematicData& hypothesis, const DTrackTimeBased& track,
                             double shift, double& p_CDC, double& p_FDC) const;
  /// Expected truncated mean and width (GeV/cm) of a hypothesis in one chamber if its momentum were
  /// `shift` of its errors higher (lower for a negative shift): the curve at the chamber momentum
  /// of the hypothesis swum so. False without a momentum error or where that swim misses the
  /// chamber.
  bool ExpecteddEdxAtShiftedMomentum(const DKinematicData& hypothesis, const DTrackTimeBased& track,
                                     bool is_cdc, double shift, double& mean, double& sigma) const;
  /// One chamber's truncated mean (GeV/cm) from `used` samples against the curve and width at
  /// the fitted chamber momentum.
  struct LossTerm {
    bool is_cdc = true;
    unsigned int used = 0;
    double measured = 0.0, mean = 0.0, sigma = 0.0;
  };
  /// Energy-loss chi-square of one or both chambers with the fitted momentum's error as a
  /// constrained nuisance parameter, common to both:
  ///   chi^2 = min over d of sum (dEdx - mean(d))^2 / sigma(d)^2 + d^2,
  /// d the momentum's shift in its errors (up to 3 to each side a measurement asks for). A slow
  /// track's momentum reaches the chamber through the loss on the way, which grows as it slows:
  /// a per cent at the vertex can be ten in the chamber, as much as the samples spread. Where the
  /// curve is linear in the momentum this is (dEdx - mean)^2 / (sigma^2 + sigma_mean^2); near the
  /// end of a range (a proton fit of a slow pion) the curve's tangent would call any loss possible.
  double ProfiledEnergyLossChiSq(const DKinematicData& hypothesis, const DTrackTimeBased& track,
                                 const std::vector<LossTerm>& terms) const;
  /// Probability of a fit's tracking chi-square and its chambers' energy-loss chi-square under
  /// the fit's own mass, together: which of a candidate's fits has the right mass, before any
  /// time is known. The tracking figure alone hardly tells a slow pion from a slow kaon, whose
  /// flight times differ by several RF periods; their energy loss does. The tracking figure of
  /// merit where the chambers give no energy-loss term.
  double Calc_TrackingAndEnergyLossFOM(const DTrackTimeBased* track) const;
  /// The chi-square and degrees of freedom of that figure: the tracking's (where it has degrees
  /// of freedom and a finite figure of merit) and the chambers' energy loss's (where formed).
  void Calc_TrackingAndEnergyLossChiSq(const DTrackTimeBased* track, double& chisq,
                                       unsigned int& ndf) const;
  /// Energy-loss and timing chi-squares, their sums and the figure of merit of a hypothesis.
  void Calc_ChargedPIDFOM(DChargedTrackHypothesis* locChargedTrackHypothesis,
                          const DEventRFBunch* locEventRFBunch) const;
  /// p0/(bg)^2 + p1/(bg) + p2 + p3 bg, keV/cm.
  static double Function_dEdx(double beta_gamma, const std::vector<float>& params);
  /// p0/(bg)^2 + p1/(bg) + p2, keV/cm.
  static double Function_dEdxSigma(double beta_gamma, const std::vector<float>& params);
  jerror_t GetdEdxMean_CDC(double locBeta, unsigned int locNumHitsUsed, double& locMeandEdx,
                           Particle_t locPIDHypothesis) const;
  jerror_t GetdEdxSigma_CDC(double locBeta, unsigned int locNumHitsUsed, double& locSigmadEdx,
                            Particle_t locPIDHypothesis) const;
  jerror_t GetdEdxMean_FDC(double locBeta, unsigned int locNumHitsUsed, double& locMeandEdx,
                           Particle_t locPIDHypothesis) const;
  jerror_t GetdEdxSigma_FDC(double locBeta, unsigned int locNumHitsUsed, double& locSigmadEdx,
                            Particle_t locPIDHypothesis) const;

  // dE/dx parametrisations per chamber and family, keV/cm, in table-row order.
  std::vector<float> ddEdxMeanParams_FDC_Proton, ddEdxMeanParams_FDC_KPlus,
      ddEdxMeanParams_FDC_PiPlus;
  std::vector<float> ddEdxMeanParams_CDC_Proton, ddEdxMeanParams_CDC_KPlus,
      ddEdxMeanParams_CDC_PiPlus;
  std::vector<float> ddEdxSigmaParams_FDC_Proton, ddEdxSigmaParams_FDC_KPlus,
      ddEdxSigmaParams_FDC_PiPlus;
  std::vector<float> ddEdxSigmaParams_CDC_Proton, ddEdxSigmaParams_CDC_KPlus,
      ddEdxSigmaParams_CDC_PiPlus;

  /// Runs of consecutive tracks of one candidate, each sorted by descending figure of merit;
  /// RESOURCE_UNAVAILABLE for no tracks.
  jerror_t GroupTracks(std::vector<const DTrackTimeBased*>& tracks,
                       std::vector<std::vector<const DTrackTimeBased*>>& grouped_tracks) const;

  // Material constants: K rho Z/A (GeV/cm), rho Z/A (mol/cm^3), ln I (ln GeV).
  double dKRhoZoverA_FDC = 0.0, dRhoZoverA_FDC = 0.0, dLnI_FDC = 0.0;
  double dKRhoZoverA_Scint = 0.0, dRhoZoverA_Scint = 0.0, dLnI_Scint = 0.0;
  double dKRhoZoverA_CDC = 0.0, dRhoZoverA_CDC = 0.0, dLnI_CDC = 0.0;

  // Matching cuts.
  double BCAL_Z_CUT = 0.0;         ///< cm
  double BCAL_PHI_CUT_PAR1 = 0.0;  ///< rad
  double BCAL_PHI_CUT_PAR2 = 0.0;  ///< rad (GeV/c)^2
  double FCAL_CUT_PAR1 = 0.0;      ///< cm
  double FCAL_CUT_PAR2 = 0.0;      ///< cm GeV/c
  double DELTA_R_FCAL = 0.0;       ///< cm
  double OUT_OF_TIME_CUT = 0.0;    ///< ns
  double SC_DPHI_CUT = 0.0;        ///< rad, time-based tracks
  double SC_DPHI_CUT_WB = 0.0;     ///< rad, otherwise and in sector prediction

  // Start counter: per sector the paddle's plane points and normals, hall frame.
  std::vector<std::vector<DVector3>> sc_pos;
  std::vector<std::vector<DVector3>> sc_norm;
  double sc_angle_cor = 0.0;           ///< path stretch beyond the straight section
  double dSCdphi = 0.0;                ///< one sector's azimuthal width
  double dSCphi0 = 0.0;                ///< azimuth of point 0 of sector 1
  std::vector<double> sc_pt_yint[3];   ///< propagation-time intercept per region and sector, ns
  std::vector<double> sc_pt_slope[3];  ///< propagation-time slope per region and sector, ns/cm
  std::vector<double> sc_attn_A[2];
  std::vector<double> sc_attn_B[2];  ///< 1/cm
  std::vector<double> sc_attn_C[2];

  // Calorimeters and time of flight.
  double dFCALz = 0.0;
  /// The barrel modules from the detector description, cm (their nominal values without one):
  /// the face of the modules' inner plate and the fibres' downstream end. A track at rest
  /// beyond the face and upstream of the end stopped in the calorimeter.
  double dBCALModuleFace = 64.2485;
  double dBCALFibreZEnd = 407.0;
  const DFCALGeometry* dFCALGeometry = nullptr;
  const DTOFGeometry* dTOFGeometry = nullptr;
  std::vector<double> propagation_speed;  ///< cm/ns, vertical bars first, then horizontal
  double TOF_ATTEN_LENGTH = 0.0;          ///< cm
  double ONESIDED_PADDLE_MIDPOINT_MAG = 0.0;
  double dTargetZCenter = 0.0;
  const DTrackFinder* finder = nullptr;
  /// Straw ring radii (ring 1 first) and forward wire-plane z (plane 1 first), cm.
  std::vector<double> dCDCRingRadii;
  std::vector<double> dFDCPlaneZ;
  /// The application and run whose field ChamberMomenta takes, when it first needs it.
  DApplication* dApplication = nullptr;
  unsigned int dRun = 0;
  const DGeometry* dGeometry = nullptr;
  /// Scratch path of ChamberMomenta; this service belongs to one event loop.
  mutable std::unique_ptr<DReferenceTrajectory> dChamberSwim;
  /// The radius beyond which a swim of its own ends, cm.
  mutable double dChamberSwimOuterRadius = 0.0;

  /// Everything the chamber energy-loss chi-square of a hypothesis reads, bit for bit: its type,
  /// mass, charge, vertex, momentum and momentum variance, and its fit's truncated means, their
  /// samples and its hit patterns.
  using EnergyLossInputs = std::array<uint64_t, 16>;
  struct EnergyLossAnswer {
    EnergyLossInputs inputs{};
    jerror_t status = NOERROR;
    double chisq = 0.0;
    unsigned int ndf = 0;
  };
  /// The latest answers of CalcDCdEdxChiSq. In one event the beam bunch's vote, the hypotheses
  /// and every combination's hypotheses ask it of the same fit, and an answer costs up to seven
  /// swims; an answer is taken again only for the very same inputs, so it is the one that
  /// computing it would give. The oldest answer makes room for a new one.
  static constexpr size_t kRememberedEnergyLosses = 32;
  mutable std::array<EnergyLossAnswer, kRememberedEnergyLosses> dEnergyLossAnswers{};
  mutable size_t dEnergyLossAnswersHeld = 0;
  mutable size_t dEnergyLossAnswerNext = 0;

 private:
  /// Whether the geometry holds sector `sector` (1-based) with its straight section and a plane.
  bool HasSCSector(int sector) const;
  bool SCTimeAndEnergy(int sector, int region, double L, double& t, double& E) const;
  double TOFWallFront() const;
  bool CorrectOneEndedTOFBar(const DTOFPoint& point, const DVector3& crossing, double& t,
                             double& E) const;
  double BCALPhiCut(double p) const;
  double FCALDistanceCut(double p) const;
  void ReadConstants(mota::JEventLoop* loop);
  void ReadMaterials(const DRootGeom& root_geom);
  void ReadDetectorPositions(const DGeometry& geometry);
  void ReadChamberLayout(const DGeometry& geometry);
  void ReadPhotonTrackMatching(mota::JEventLoop* loop);
  void DefineMatchingCuts();
  void ReadTOFConstants(mota::JEventLoop* loop);
  void ReadSCPropagation(mota::JEventLoop* loop);
  void ReadSCAttenuation(mota::JEventLoop* loop);
  void ReadEnergyLossTables(mota::JEventLoop* loop);
  /// The chamber energy-loss chi-square of a hypothesis and its fit, computed.
  EnergyLossAnswer ComputeDCdEdxChiSq(const DChargedTrackHypothesis& hypothesis,
                                      const DTrackTimeBased& track) const;
  /// The list of the family of `type` (proton, kaon, pion) among three; null for other types.
  static const std::vector<float>* Family(Particle_t type, const std::vector<float>& proton,
                                          const std::vector<float>& kaon,
                                          const std::vector<float>& pion);
};

#endif  // PID_DPARTICLEID_PID1_H
