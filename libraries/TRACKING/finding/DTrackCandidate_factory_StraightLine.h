// DTrackCandidate_factory_StraightLine: track candidates of tag "StraightLine", straight tracks
// for runs with the solenoid off and for cosmic rays.
//
// Per event the central-chamber hits and the forward pseudo-points go to the loop's DTrackFinder;
// each linked central and forward track gets a seed state, a start time and an ordered hit list
// and is fitted by a four-parameter Kalman filter (x, y at a z, tx = dx/dz, ty = dy/dz) without
// material or field. A successful fit gives one candidate at the point of its line closest to the
// beam line, with 10 GeV/c along the line, charge +1 (central) or -1 (forward), its used hits
// associated with their pulls, and the ring and plane patterns of those hits. In cosmic mode
// ("TRKFIND:COSMICS") central tracks are ordered from top to bottom.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_STRAIGHTLINE_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_STRAIGHTLINE_H

#include <CDC/DCDCTrackHit.h>
#include <DMatrixRC.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <deque>
#include <vector>

class DParticleID;
class DTrackFinder;
class TH2F;

bool DTrackCandidate_StraightLine_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);
bool DTrackCandidate_StraightLine_cdc_hit_reverse_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);
bool DTrackCandidate_StraightLine_cdc_hit_radius_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);
bool DTrackCandidate_StraightLine_fdc_hit_cmp(const DFDCPseudo* a, const DFDCPseudo* b);

class DTrackCandidate_factory_StraightLine : public mota::JFactory<DTrackCandidate> {
 public:
  enum state_vector { state_x = 0, state_y, state_tx, state_ty };

  /// One point of a reference trajectory: z (cm), time (ns), state, the transport to the next
  /// point towards the start, and the forward hits there (1-based first index, count).
  struct trajectory_t {
    trajectory_t(double z, double t, const DMatrix4x1& S, const DMatrix4x4& J, unsigned int id,
                 unsigned int numhits)
        : z(z), t(t), S(S), J(J), id(id), numhits(numhits) {}
    double z, t;
    DMatrix4x1 S;
    DMatrix4x4 J;
    unsigned int id, numhits;
  };
  /// The fit result of one hit.
  struct update_t {
    double resi = 0.0, err = 0.0, d = 0.0, tdrift = 0.0, s = 0.0;
  };

  DTrackCandidate_factory_StraightLine() = default;
  ~DTrackCandidate_factory_StraightLine() override = default;
  const char* Tag() override { return "StraightLine"; }

  /// Index of the interval of the monotonic table xx that holds x.
  unsigned int Locate(std::vector<double>& xx, double x);
  /// Central drift distance (cm) for a drift time t (ns) from the drift table.
  double CDCDriftDistance(double t);

  jerror_t SetReferenceTrajectory(double t0, double z, DMatrix4x1& S,
                                  std::deque<trajectory_t>& trajectory,
                                  std::vector<const DFDCPseudo*>& pseudos);
  jerror_t SetReferenceTrajectory(double t0, double z, DMatrix4x1& S,
                                  std::deque<trajectory_t>& trajectory,
                                  const DCDCTrackHit* last_cdc, double dzsign);
  jerror_t KalmanFilter(DMatrix4x1& S, DMatrix4x4& C, std::vector<const DFDCPseudo*>& hits,
                        std::vector<int>& used_hits, std::deque<trajectory_t>& trajectory,
                        std::vector<update_t>& pulls, double& chi2, unsigned int& ndof);
  jerror_t KalmanFilter(DMatrix4x1& S, DMatrix4x4& C, std::vector<const DCDCTrackHit*>& hits,
                        std::vector<int>& used_hits, std::deque<trajectory_t>& trajectory,
                        std::vector<update_t>& pulls, double& chi2, unsigned int& ndof,
                        bool timebased);
  jerror_t DoFilter(double t0, double start_z, DMatrix4x1& S, std::vector<const DFDCPseudo*>& hits);
  jerror_t DoFilter(double t0, double OuterZ, DMatrix4x1& S, std::vector<const DCDCTrackHit*>& hits,
                    double dzsign);

  bool COSMICS = false;
  bool DEBUG_HISTS = false;
  float CHI2CUT = 20.0f;
  int DO_PRUNING = 1;
  DTrackFinder* finder = nullptr;
  /// Source of the ring and plane bit patterns; the event loop's single one, not owned.
  const DParticleID* dParticleID = nullptr;
  std::vector<double> cdc_drift_table;  ///< ns, at drift distances 0.01 i cm
  std::vector<double> fdc_drift_table;
  double CDC_RES_PAR1 = 0.0;
  double CDC_RES_PAR2 = 0.0;
  TH2F* Hvres = nullptr;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  /// The speed of light of this finder's flight times, cm/ns.
  static constexpr double kSpeedOfLight = 29.98;

  /// Walks the trajectory from its far end, propagating S and C; `update` is called at each
  /// point after the propagation and may fail the walk.
  template <class Update>
  jerror_t Propagate(DMatrix4x1& S, DMatrix4x4& C, std::deque<trajectory_t>& trajectory,
                     Update update);
  /// The candidate of a best fit; `forward` selects the forward content.
  template <class Hit>
  void MakeCandidate(double t0, const DMatrix4x1& Sbest, const std::deque<trajectory_t>& trajectory,
                     const std::vector<const Hit*>& hits, const std::vector<int>& used,
                     const std::vector<update_t>& pulls, double chisq, unsigned int ndof,
                     bool forward);
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_STRAIGHTLINE_H
