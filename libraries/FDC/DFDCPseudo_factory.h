#ifndef FDC_DFDCPSEUDO_FACTORY_H
#define FDC_DFDCPSEUDO_FACTORY_H

#include <DFDCCathode.h>
#include <DFDCWire.h>
#include <DMatrixRC.h>
#include <FDC/DFDCCathodeCluster.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JFactory.h>

#include <array>
#include <cstdint>
#include <vector>

class DMCTrackHit;
class TH2F;

/// Pseudo-points from the wire hits and the cathode clusters of each layer.
///
/// Every strip of a cluster (three strips or more) that is a strict local maximum of pulse
/// height gives one centroid, fitted from the three strips around it (FindCentroid). Each u
/// centroid is crossed with each v centroid of the layer; a wire hit within 0.5 cm of the
/// crossing, inside the fiducial ring, makes a point when the two centroid times agree within
/// "FDC:STRIP_ANODE_TIME_CUT". The point lies on the wire at the strips' position along it.
/// Events with more than "FDC:MAX_ALLOWED_FDC_HITS" chamber hits are passed over. The factory
/// owns the run's wires and strips, to which its points refer, until the run ends.
class DFDCPseudo_factory : public mota::JFactory<DFDCPseudo> {
 public:
  /// One fitted strip centroid.
  struct centroid_t {
    double pos = 0.0;                  ///< strip coordinate, cm
    double q = 0.0;                    ///< amplitude implied by the strips' integrated charges
    double q_from_pulse_height = 0.0;  ///< fitted pulse-height amplitude
    int numstrips = 0;
    double t = 0.0;  ///< ns, the peak strip's time
    double t_rms = 0.0;
    unsigned int cluster = 0;  ///< index of the source cluster in the layer's u or v list
  };

  DFDCPseudo_factory() = default;
  ~DFDCPseudo_factory() override;

  void makePseudo(const std::vector<const DFDCHit*>& x,
                  const std::vector<const DFDCCathodeCluster*>& u,
                  const std::vector<const DFDCCathodeCluster*>& v, int layer,
                  const std::vector<const DMCTrackHit*>& mctrackhits);

  /// Fits the three strips of `H` around position `peak` with the pulse-height model
  ///   N_i = (A/4) [tanh(k (d_i + 0.4)) - tanh(k (d_i - 0.4))],   d_i = 2 (x0 - X_i),
  /// by damped Newton steps. Appends one centroid and returns NOERROR on convergence;
  /// VALUE_OUT_OF_RANGE for a peak at the edge or below the threshold; INFINITE_RECURSION for a
  /// strip that is no strict maximum, or a fit that does not converge in 100 steps or meets a
  /// singular step. A strip or plane of the cluster that the run's strip table lacks gives
  /// VALUE_OUT_OF_RANGE and a message naming it: one damaged cluster does not stop the run.
  jerror_t FindCentroid(const std::vector<const DFDCHit*>& H, size_t peak,
                        std::vector<centroid_t>& centroids) const;
  /// One Newton step -J^-1 F on the parameters (x0, A, k), shortened by a backtracking line
  /// search on |F|^2 / 2. VALUE_OUT_OF_RANGE, `newpar` untouched, when the residual is zero;
  /// UNRECOVERABLE_ERROR, `newpar` untouched, when J is singular.
  jerror_t FindNewParmVec(const DMatrix3x1& N, const DMatrix3x1& X, const DMatrix3x1& F,
                          const DMatrix3x3& J, const DMatrix3x1& par, DMatrix3x1& newpar) const;
  /// Mean time and spread of the three strips around `peak`.
  void CalcMeanTime(const std::vector<const DFDCHit*>& H, size_t peak, double& t,
                    double& t_rms) const;
  /// Mean time and spread of all of `H`; 0 and 0 when it is empty.
  void CalcMeanTime(const std::vector<const DFDCHit*>& H, double& t, double& t_rms) const;

  std::vector<std::vector<DFDCWire*>> fdcwires;        ///< owned; layer l at l - 1
  std::vector<std::vector<DFDCCathode*>> fdccathodes;  ///< owned; planes 2(L-1), 2(L-1)+1
  std::vector<double> xshifts;                         ///< cm, layer l at l - 1
  std::vector<double> yshifts;
  double ROUT_FIDUCIAL = 48.0;  ///< cm
  double RIN_FIDUCIAL = 1.5;    ///< cm
  double r2_out = 0.0;
  double r2_in = 0.0;
  double STRIP_ANODE_TIME_CUT = 10.0;  ///< ns
  unsigned int MAX_ALLOWED_FDC_HITS = 20000;
  bool DEBUG_HISTS = false;
  bool USE_FDC = false;
  double MIDDLE_STRIP_THRESHOLD = 0.0;
  double FDC_RES_PAR1 = 0.0;
  double FDC_RES_PAR2 = 0.0;

  TH2F* qv_vs_qu = nullptr;
  TH2F* dtv_vs_dtu = nullptr;
  TH2F* uv_dt_vs_u = nullptr;
  TH2F* uv_dt_vs_v = nullptr;
  TH2F* v_wire_dt_vs_wire = nullptr;
  TH2F* tv_vs_tu = nullptr;
  TH2F* u_wire_dt_vs_wire = nullptr;
  std::array<TH2F*, 24> Hxy{};
  TH2F* ut_vs_u = nullptr;
  TH2F* vt_vs_v = nullptr;
  TH2F* v_vs_u = nullptr;
  TH2F* dx_vs_dE = nullptr;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override;

 private:
  void DeleteGeometry();
  void LoadCalibration(mota::JEventLoop* loop);
  void BookHistograms(mota::JEventLoop* loop);
  /// Every centroid of the clusters of one strip plane of a layer.
  std::vector<centroid_t> Centroids(const std::vector<const DFDCCathodeCluster*>& clusters) const;
  void FillLayerOneHistograms(const DFDCHit* wire_hit, const centroid_t& U, const centroid_t& V,
                              const DFDCCathodeCluster* u_cluster,
                              const DFDCCathodeCluster* v_cluster);
  mota::JEventLoop* loop_ = nullptr;
};

#endif
