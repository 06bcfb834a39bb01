// DRiemannFit: helix fit to 3-D points with x-y covariances by the Riemann method.
//
// Points are mapped onto the paraboloid z' = x^2 + y^2 and a plane is fitted through them,
// weighted by the inverse of their azimuthal variances; the plane gives the circle
// (DRiemannCircleSolver). A weighted line of z against arc length gives the dip and the vertex,
// and a fit of azimuth against z the charge sign.
//
// What a caller may rely on: the fit orders its points by decreasing z. Each point's azimuthal
// and radial variances are cached when first needed and travel with the point through every
// sort; `FitCircle(rc)` and `GetCharge(rc)` correct the cached azimuthal ones in place (a second
// call corrects them again); `DoFit` starts from fresh variances. Points added after the cache
// was made get theirs when it is next read. No operation throws.
#ifndef TRACKING_FINDING_DRIEMANNFIT_H
#define TRACKING_FINDING_DRIEMANNFIT_H

#include <DVector3.h>
#include <MOTA/jerror.h>

#include <memory>
#include <vector>

struct DRiemannHit_t {
  double x, y, z;
  double covx, covy, covxy;
};

/// Decreasing z.
bool DRiemannFit_hit_cmp(const DRiemannHit_t* a, const DRiemannHit_t* b);

class DRiemannFit {
 public:
  jerror_t AddHitXYZ(double x, double y, double z);
  jerror_t AddHit(double r, double phi, double z);
  jerror_t AddHit(double x, double y, double z, double covx, double covy, double covxy);

  jerror_t FitCircle();
  /// Corrects the azimuthal variances with the radius estimate rc, then `FitCircle()`.
  jerror_t FitCircle(double rc);
  jerror_t FitLine();
  /// +1 or -1 from the sign of d(phi)/dz.
  double GetCharge();
  double GetCharge(double rc_input);
  /// Fresh variances, the circle with the radius correction, the line and the charge.
  jerror_t DoFit(double rc_input);
  void GetPlaneParameters(double& c, DVector3& n) const;

  double xc = 0.0, yc = 0.0;
  double rc = 0.0;
  double tanl = 0.0;
  double zvertex = 0.0;
  double z0 = 0.0;
  double var_tanl = 0.0;
  double p_trans = 0.0;
  double phi = 0.0;
  double q = 0.0;

 private:
  /// A point with its cached variances.
  struct Point {
    DRiemannHit_t hit;
    bool cached = false;
    double cov_rphi = 0.0;
    double cov_r = 0.0;
  };

  void CacheVariances();
  void SortByDecreasingZ();
  void CorrectAzimuthalVariances(double rc_estimate);

  std::vector<Point> hits;
  std::vector<DRiemannHit_t> projections;
  double N[3] = {0.0, 0.0, 0.0};
  double dist_to_origin = 0.0;
};

#endif  // TRACKING_FINDING_DRIEMANNFIT_H
