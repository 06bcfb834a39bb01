#ifndef FDC_DFDCSEGMENT_FACTORY_H
#define FDC_DFDCSEGMENT_FACTORY_H

#include <DVector2.h>
#include <FDC/DFDCSegment.h>
#include <MOTA/JFactory.h>

#include <memory>
#include <vector>

/// Links the pseudo-points of each package, plane group by plane group, into track pieces and
/// fits each piece with a helix whose axis is the beam line.
///
/// Search: every free pseudo-point seeds a chain that takes, from every later plane group, the
/// closest point within 2 cm of the chain's last point (when that point is still free); a chain
/// of three or more picks up free points on neighbouring wires of its own planes (y within
/// 0.3 cm) and is fitted. Every point belongs to at most one segment of its package.
///
/// Fit: a Riemann-surface circle fit with the beam line as one more point at the target's z,
/// then z against the arc length along the circle (dip and z at the beam line), the sense of
/// rotation from the azimuth against z; two more passes move the points onto the helix,
/// propagate the errors into new weights and refit, and the chi-squares decide which pass
/// stands. `CR` and `CRPhi` hold the radial and r-phi variances of the fit points (the hits, then
/// the beam-line point); the weight matrices of the method are diagonal, so only their
/// diagonals are kept. The working state below is overwritten by every fit.
class DFDCSegment_factory : public mota::JFactory<DFDCSegment> {
 public:
  /// One fit point.
  struct xyz_t {
    DVector2 xy;           ///< cm, overwritten by the fits
    double z = 0.0;        ///< cm
    double covr = 0.0;     ///< radial variance of the measured hit, cm^2
    double covrphi = 0.0;  ///< r-phi variance of the measured hit, cm^2
  };
  using Variances = std::vector<double>;

  DFDCSegment_factory();
  ~DFDCSegment_factory() override;

  jerror_t FindSegments(std::vector<const DFDCPseudo*> points);
  jerror_t RiemannHelicalFit(std::vector<const DFDCPseudo*> points, Variances& CR,
                             std::vector<xyz_t>& XYZ);
  jerror_t RiemannCircleFit(std::vector<const DFDCPseudo*> points, const Variances& CRPhi);
  jerror_t RiemannLineFit(std::vector<const DFDCPseudo*> points, const Variances& CR,
                          std::vector<xyz_t>& XYZ);
  /// +1 or -1: the sign of the change of the hits' azimuth with z, the azimuth unwrapped across
  /// phi = 0 in either direction.
  double GetRotationSense(unsigned int n, const std::vector<xyz_t>& XYZ, const Variances& CR,
                          const Variances& CRPhi);
  jerror_t UpdatePositionsAndCovariance(unsigned int n, double r1sq, std::vector<xyz_t>& XYZ,
                                        Variances& CRPhi, Variances& CR);
  /// Circle through the origin by linear least squares; UNRECOVERABLE_ERROR, changing nothing,
  /// without hits or with a singular system.
  jerror_t CircleFit(std::vector<const DFDCPseudo*> points);

  std::unique_ptr<mota::JStreamLog> _log;
  double N[3] = {0.0, 0.0, 0.0};
  double dist_to_origin = 0.0;
  double xc = 0.0, yc = 0.0, rc = 0.0;
  double xavg[3] = {0.0, 0.0, 0.0};
  double var_avg = 0.0;
  double tanl = 0.0;
  double zvertex = 0.0;
  double D = 0.0;
  double phi0 = 0.0;
  double var_tanl = 0.0;
  double Phi1 = 0.0;
  double rotation_sense = 1.0;
  unsigned int ref_plane = 0;
  double RotationSenseToCharge = 1.0;
  double chisq = 0.0;
  int Ndof = 0;
  double TARGET_Z = 65.0;      ///< cm
  double BEAM_VARIANCE = 1.0;  ///< cm^2
  int DEBUG_LEVEL = 0;
  std::vector<bool> used;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  struct Solution {
    double rc, xc, yc, tanl, zvertex, Phi1, rotation_sense;
  };
  Solution Current() const { return {rc, xc, yc, tanl, zvertex, Phi1, rotation_sense}; }
  void Restore(const Solution& s);
  /// Propagation of the current helix onto the points and their variances.
  void Propagate(unsigned int n, std::vector<xyz_t>& XYZ, Variances& CR, Variances& CRPhi);
  /// Sum over the hits of the squared distance from the helix at the hit's z, over CR.
  double HitChiSquare(const std::vector<const DFDCPseudo*>& points, const std::vector<xyz_t>& XYZ,
                      const Variances& CR) const;
  DVector2 HelixXY(double z, double z_ref) const;
  jerror_t ReportCircleFailure(jerror_t error, int line) const;
  void SmallCircleRefit(const std::vector<const DFDCPseudo*>& neighbors);
  void LinkPlaneGroups(const std::vector<const DFDCPseudo*>& points,
                       const std::vector<unsigned int>& x_list, unsigned int seed,
                       std::vector<const DFDCPseudo*>& neighbors);
  void PickUpNeighbouringWires(const std::vector<const DFDCPseudo*>& points,
                               std::vector<const DFDCPseudo*>& neighbors);
  void MakeSegment(const std::vector<const DFDCPseudo*>& neighbors);
};

#endif
