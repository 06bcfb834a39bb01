// DTrackFitterRiemann: the helix fit without a reference trajectory (tag "Riemann").
//
// The transverse circle comes from a weighted Riemann-surface fit: the hits are mapped onto the
// paraboloid (x, y, x^2 + y^2) and the plane through them is the eigenvector of the smallest
// eigenvalue of their weighted moment matrix. The dip angle and the vertex z come from a weighted
// straight line between z and the transverse path length. The weights are the inverse of the
// hits' covariance with the multiple scattering of the material along the track added. With
// central-chamber hits the fit is repeated once with drift distances from the drift times.
//
// A caller may rely on: the result is the point of closest approach to the beam line, the
// momentum there and the seed's charge; every input hit is listed as used; no pulls and no error
// matrix. The fit works for both signs of the field: a positive track turns counter-clockwise
// (seen from +z) in a field along -z. Units: cm, GeV/c, ns, tesla.
#ifndef TRACKING_FITTING_DTRACKFITTERRIEMANN_H
#define TRACKING_FITTING_DTRACKFITTERRIEMANN_H

#include <DVector2.h>
#include <DVector3.h>
#include <TRACKING/fitting/DTrackFitter.h>

#include <TMatrixD.h>

#include <memory>
#include <string>
#include <vector>

/// One hit as the Riemann fit sees it.
struct DRiemannHit_t {
  DVector2 XY;                                 ///< transverse position used by the fits, cm
  double covx = 0.0, covy = 0.0, covxy = 0.0;  ///< covariance of XY, cm^2
  double z = 0.0;
  double covz = 0.0;
  const DFDCPseudo* fdc = nullptr;
  const DCDCTrackHit* cdc = nullptr;
};

class DTrackFitterRiemann : public DTrackFitter {
 public:
  explicit DTrackFitterRiemann(mota::JEventLoop* loop);
  ~DTrackFitterRiemann() override;

  using DTrackFitter::FitTrack;
  std::string Name() const override { return "Riemann"; }
  fit_status_t FitTrack() override;
  /// The chi-square of the last fit; fit_type, rt and pulls_ptr are not used.
  double ChiSq(fit_type_t fit_type, DReferenceTrajectory* rt, double* chisq_ptr = nullptr,
               int* dof_ptr = nullptr, std::vector<pull_t>* pulls_ptr = nullptr) override;

 private:
  DRiemannHit_t* New_Record();
  bool Fit_AxialAndForwardHits();
  bool Fit_LineHits();
  bool Refit_WithDriftDistances();
  void Set_StereoDriftPosition(DRiemannHit_t* record, double s_record);
  void Set_FitParameters();
  jerror_t SetSeed(double my_q, const DVector3& pos, const DVector3& mom, double mass);
  jerror_t GetAxialPosition(double& sperp, DVector2& XYold, DRiemannHit_t* hit) const;
  jerror_t GetStereoPosition(double& sperp, DVector2& XYold, DRiemannHit_t* hit) const;
  /// The z of the stereo wire's crossing of the circle, the wire moved by (dx, dy); unclamped.
  double GetStereoZ(double dx, double dy, const DRiemannHit_t* hit) const;
  jerror_t GetFDCPosition(DRiemannHit_t* hit) const;
  DVector2 GetHelicalPosition(double s) const;
  /// Variance of the scattering angle at a point per unit step, 0 where no material is found.
  double GetProcessNoise(const DVector2& XY, double z) const;
  jerror_t ComputeCRPhi();
  jerror_t ComputeCR();
  jerror_t ComputeCz();
  jerror_t FitCircle();
  jerror_t FitLine();
  jerror_t ComputeIntersections();
  double ChiSq();

  /// The sense of rotation: +1 when the track turns counter-clockwise seen from +z.
  double Sense() const { return field_sign < 0.0 ? q : -q; }
  DVector2 ClosestApproach() const { return DVector2(-D * std::sin(phi0), D * std::cos(phi0)); }
  /// Radial variance of a hit's position.
  static double RadialVariance(const DRiemannHit_t& hit);
  /// Fills the line hits' path lengths and fits the line.
  jerror_t FitLineHits();

  std::vector<DRiemannHit_t*> my_circle_hits;
  std::vector<DRiemannHit_t*> my_line_hits;
  double mass2 = 0.0;
  double phi0 = 0.0;
  double z_vertex = 0.0;
  double tanl = 0.0;
  double q = 0.0;
  double rc = 0.0, xc = 0.0, yc = 0.0;
  double D = 0.0;
  double p = 0.0;
  double theta = 0.0;
  double one_over_vcosl = 0.0;
  double B = 0.0;
  TMatrixD CR;
  TMatrixD CRPhi;
  TMatrixD Cz;
  std::vector<DVector2> projections;
  std::vector<double> s;
  DVector3 N;
  double c_origin = 0.0;

  double field_sign = -1.0;                              ///< sign of Bz at the seed
  std::vector<std::unique_ptr<DRiemannHit_t>> records_;  ///< owns the hits of both lists
};

#endif  // TRACKING_FITTING_DTRACKFITTERRIEMANN_H
