// DTrajectory: a light trajectory holder beside DReferenceTrajectory: a field map, the geometry
// service, a buffer of plain step records and the energy-loss query for a point of the detector.
// Its swim does nothing; the material query is what it offers.
#ifndef TRACKING_SWIMMING_DTRAJECTORY_H
#define TRACKING_SWIMMING_DTRAJECTORY_H

#include <DVector3.h>

class DGeometry;
class DMagneticFieldMap;

class DTrajectory {
 public:
  struct swim_step_t {
    double x, y, z;     ///< cm
    double px, py, pz;  ///< GeV/c
    double P;           ///< |p|, GeV/c
    double s;           ///< path length, cm
    double t;           ///< ns
    double dP;          ///< momentum lost
    double itheta02, itheta02s, itheta02s2;
  };
  /// Field, local frame and curvature of one step.
  struct RTdirs {
    double B[3], xdir[3], ydir[3], zdir[3], p[3];
    double Ro, sin_theta, cos_theta;
    bool straight_track;
  };

  DTrajectory(const DMagneticFieldMap* bfield, const DGeometry* geom);
  virtual ~DTrajectory();
  DTrajectory(const DTrajectory&) = delete;
  DTrajectory& operator=(const DTrajectory&) = delete;

  /// Does nothing.
  void Swim(const DVector3& pos, const DVector3& mom, double q = -1000.0, double smax = 2000.0);
  /// Momentum loss rate dP_dx (GeV/c per cm) at pos for momentum P, with the radiation length
  /// X0 and, when boundaries are checked, the distance to the next material boundary. Below
  /// 0.45 GeV/c the rate is raised by the factor 1 + exp(-(P / 0.31663529)^2). Returns the
  /// geometry service's code (0 when a material map covers pos); dP_dx is only meaningful then.
  int GetMaterialInfo(double P, const DVector3& pos, const DVector3& mom, double& dP_dx, double& X0,
                      double& s_to_boundary) const;

  unsigned int Nswim_steps = 0;
  swim_step_t* swim_steps = nullptr;

 protected:
  bool own_swim_steps = true;
  unsigned int Max_swim_steps = 10000;
  double mass = 0.1396;  ///< GeV
  double ZMIN = -17.0;   ///< cm
  double ZMAX = 650.0;   ///< cm
  double RMAX = 88.0;    ///< cm
  double R2MAX = 7744.0;
  double BOUNDARY_STEP_FRACTION = 0.8;
  double MIN_STEP_SIZE = 0.05;  ///< cm
  double MAX_STEP_SIZE = 3.0;   ///< cm
  bool check_material_boundaries = true;
  const DMagneticFieldMap* bfield;
  const DGeometry* geom;
};

#endif  // TRACKING_SWIMMING_DTRAJECTORY_H
