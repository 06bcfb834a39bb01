// DHelicalFit: the small helix fitter of every track-candidate finder.
//
// A finder fills it with 3-D points (wire positions, stereo-wire crossings, pseudo-points, a
// beam-line point), asks for a circle in the x-y plane, for the sense of rotation, and for a
// line of z along the circle, and reads the helix back from the public fields.
//
// Helix convention: `phi` is the azimuth of the track direction at the origin in [0, 2 pi); the
// circle centre lies at the azimuth phi + h pi/2 seen from the origin, h = +1 turning
// counterclockwise seen from +z; `tanl` = tan(pi/2 - theta). Units: cm, cm^2, rad.
//
// What a caller may rely on: a plain value object that owns its points (copies copy them); no
// operation throws or touches shared state. The circle sums and the stored results are single
// precision, the covariances double. A failed fit leaves the fields it had not reached unchanged.
#ifndef TRACKING_FINDING_DHELICALFIT_H
#define TRACKING_FINDING_DHELICALFIT_H

#include <DVector2.h>
#include <DVector3.h>
#include <MOTA/jerror.h>

#include <vector>

class DFDCPseudo;
class DCDCWire;
class DMagneticFieldMap;

/// One point of a helix fit.
struct DHFHit_t {
  float x, y, z;
  double covx, covy, covxy;
  double covrphi;           ///< variance in the azimuthal direction at the point
  double covr;              ///< variance in the radial direction at the point
  float phi_circle = 0.0f;  ///< turning angle along the fitted circle
  float chisq = 0.0f;       ///< contribution to the circle chi-square
  bool is_axial = false;    ///< axial wire: no z information
};

/// A point projected onto the fitted circle (Riemann line fit).
struct DHFProjection_t {
  DVector2 xy;
  float covR;
  float z;
};

bool DHFHitLessThanZ_C(DHFHit_t* const& a, DHFHit_t* const& b);
bool RiemannFit_hit_cmp(DHFHit_t* a, DHFHit_t* b);
/// Increasing z; at equal z the projection farther from the origin first.
bool DHFProjection_cmp(const DHFProjection_t& a, const DHFProjection_t& b);

class DHelicalFit {
 public:
  enum ChiSqSourceType_t { NOFIT = 0, CIRCLE = 1, TRACK = 2 };

  DHelicalFit();
  DHelicalFit(const DHelicalFit& other);
  DHelicalFit& operator=(const DHelicalFit& other);
  ~DHelicalFit();

  /// Copies the helix and appends copies of the other fit's points to this one's.
  void Copy(const DHelicalFit& other);
  jerror_t Clear();
  void Reset();

  jerror_t AddHit(float r, float phi, float z);
  jerror_t AddHitXYZ(float x, float y, float z);
  jerror_t AddHitXYZ(float x, float y, float z, float covx, float covy, float covxy,
                     bool is_axial = false);
  jerror_t AddHit(const DFDCPseudo* fdchit);
  /// Crossing of a stereo wire with the current circle.
  jerror_t AddStereoHit(const DCDCWire* wire);
  jerror_t PruneHit(int idx);

  std::vector<DHFHit_t*> GetHits() const { return hits; }
  int GetNhits() const { return static_cast<int>(hits.size()); }
  const DMagneticFieldMap* GetMagneticFieldMap() const { return bfield; }
  void SetMagneticFieldMap(const DMagneticFieldMap* map) { bfield = map; }
  float GetBzAvg() const { return Bz_avg; }
  float GetZMean() const { return z_mean; }
  float GetPhiMean() const { return phi_mean; }
  void GetPlaneParameters(double& c, DVector3& n) const {
    c = c_origin;
    n = normal;
  }

  jerror_t FitCircle();
  double ChisqCircle();
  jerror_t FitCircleStraightTrack();
  void SearchPtrans(double ptrans_max = 9.0, double ptrans_step = 0.5);
  jerror_t Fill_phi_circle(std::vector<DHFHit_t*> hits, float x0, float y0);
  jerror_t GuessChargeFromCircleFit();
  void FindSenseOfRotation();

  jerror_t FitCircleRiemann(float rc = 0.0f);
  jerror_t FitCircleRiemann(float z_vertex, float BeamRMS);
  jerror_t FitLineRiemann();
  jerror_t FitCircleAndLineRiemann(float rc_input = 0.0f);
  jerror_t FitTrackRiemann(float rc_input);
  jerror_t FitTrack();
  jerror_t FitLine_FixedZvertex(float z_vertex);
  jerror_t FitTrack_FixedZvertex(float z_vertex);

  jerror_t Print() const;
  jerror_t Dump() const;
  jerror_t PrintChiSqVector() const;

  float x0, y0, r0;
  float h;
  float phi;
  float theta;
  float tanl;
  float z_vertex;
  float chisq;
  int ndof;
  float dzdphi;
  ChiSqSourceType_t chisq_source;
  DVector3 normal;
  double c_origin;

 protected:
  jerror_t FillTrackParams();

  std::vector<DHFHit_t*> hits;
  const DMagneticFieldMap* bfield;
  float Bz_avg;
  float z_mean;
  float phi_mean;

 private:
  DHFHit_t* NewPoint(float x, float y, float z, double covx, double covy, double covxy,
                     bool is_axial) const;

  double N[3];
  double xavg[3];
  double var_avg;
};

#endif  // TRACKING_FINDING_DHELICALFIT_H
