// DQuickFit: the older, simpler helix fitter beside DHelicalFit, for points without covariances.
//
// An algebraic circle through the origin, a transverse-momentum scan for straight tracks, a
// three-point momentum estimate, a Riemann circle fit through DRiemannFit, and the lines of z
// against turning angle. It turns the circle into a charge sign and a momentum with a fixed
// field of -2 T: p_t (GeV/c) = k_pt_per_tesla_cm |Bz| (T) R (cm). Conventions and units as
// DHelicalFit's, with the charge `q` in the place of the sense `h`.
//
// What a caller may rely on: a plain value object owning its points; no operation throws.
#ifndef TRACKING_FINDING_DQUICKFIT_H
#define TRACKING_FINDING_DQUICKFIT_H

#include <DVector3.h>
#include <MOTA/jerror.h>

#include <vector>

class DMagneticFieldMap;

struct DQFHit_t {
  float x, y, z;
  float phi_circle = 0.0f;
  float chisq = 0.0f;
};

bool DQFHitLessThanZ_C(DQFHit_t* const& a, DQFHit_t* const& b);

class DQuickFit {
 public:
  enum ChiSqSourceType_t { NOFIT = 0, CIRCLE = 1, TRACK = 2 };

  DQuickFit();
  DQuickFit(const DQuickFit& other);
  DQuickFit& operator=(const DQuickFit& other);
  ~DQuickFit();

  void Copy(const DQuickFit& other);
  jerror_t Clear();
  jerror_t AddHitXYZ(float x, float y, float z);
  jerror_t AddHit(float r, float phi, float z);
  jerror_t PruneHit(int idx);
  std::vector<DQFHit_t*> GetHits() const { return hits; }
  int GetNhits() const { return static_cast<int>(hits.size()); }
  const DMagneticFieldMap* GetMagneticFieldMap() const { return bfield; }
  void SetMagneticFieldMap(const DMagneticFieldMap* map) { bfield = map; }
  float GetBzAvg() const { return Bz_avg; }
  float GetZMean() const { return z_mean; }
  float GetPhiMean() const { return phi_mean; }

  jerror_t FitCircle();
  /// Unweighted: the sum of squared distances of the points from the circle, cm^2.
  double ChisqCircle();
  jerror_t FitCircleStraightTrack();
  void SearchPtrans(double ptrans_max = 9.0, double ptrans_step = 0.5);
  /// The circle through the origin, the outermost point and the point nearest half its radius.
  void QuickPtrans();
  jerror_t FitCircleRiemann(double BeamRMS);
  jerror_t GuessChargeFromCircleFit();
  jerror_t FitTrack();
  jerror_t FitLine_FixedZvertex(float z_vertex);
  jerror_t FitTrack_FixedZvertex(float z_vertex);

  jerror_t Print() const;
  jerror_t Dump() const;
  jerror_t PrintChiSqVector() const;

  float x0, y0, r0;
  float q;
  float p;
  float p_trans;
  float phi;
  float theta;
  float z_vertex;
  float chisq;
  float dzdphi;
  ChiSqSourceType_t chisq_source;
  DVector3 normal;
  double c_origin;

 protected:
  jerror_t FillTrackParams();

  std::vector<DQFHit_t*> hits;
  const DMagneticFieldMap* bfield;
  float Bz_avg;
  float z_mean;
  float phi_mean;
};

#endif  // TRACKING_FINDING_DQUICKFIT_H
