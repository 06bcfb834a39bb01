#ifndef FCAL_DFCALSHOWER_FACTORY_H
#define FCAL_DFCALSHOWER_FACTORY_H

#include <DVector3.h>
#include <FCAL/DFCALShower.h>
#include <MOTA/JFactory.h>

class DFCALCluster;

/// Turns each forward-calorimeter cluster into a shower:
/// - the energy is corrected for the non-linear response: E_gamma solves
///     E_cluster / A = E_gamma + E_gamma^(1 + alfa) / (C E_gamma + B),
///   found by fixed-point iteration to a relative step of 0.001;
/// - x and y are the cluster centroid's, z is moved to the shower maximum
///     zMax = X0 (ln(E_gamma / E_c) + offset)
///   measured along the line from the target centre through the centroid;
/// - the time is the cluster's minus the light's travel from the shower maximum to the back of
///   the blocks, (45 cm + z_face - z) / c_effective;
/// - the errors of x and y are those of the centroid, that of z follows from the energy's
///   through the depth (fcal::CentroidError, DepthError).
/// A cluster whose corrected energy is not above 0 gives no shower. The coefficients come from
/// "FCAL/shower_calib" unless "FCAL:LOAD_NONLIN_KESTO" is 0.1 or less.
class DFCALShower_factory : public mota::JFactory<DFCALShower> {
 public:
  DFCALShower_factory();

  /// Corrected energy and position of one cluster seen from `vertex` (not null); `errZ` is
  /// the last change of the depth iteration, written only for a positive energy.
  void GetCorrectedEnergyAndPosition(const DFCALCluster* cluster, double& Ecorrected,
                                     DVector3& pos_corrected, double& errZ,
                                     const DVector3* vertex) const;
  /// Error of the z of a shower of energy E (GeV) at `fromVertex` (cm) from its vertex, cm.
  double DepthError(double E, const DVector3& fromVertex) const;

  // Nominal target centre and face until a run's geometry gives them, cm.
  double m_zTarget = 65.0;
  double m_FCALfront = 625.0;
  double LOAD_KESTO_CONSTANTS = 1.0;
  double SHOWER_ENERGY_THRESHOLD = 0.05;  ///< GeV; registered, not applied
  double NON_LIN_COEF_A = 0;
  double NON_LIN_COEF_B = 0;
  double NON_LIN_COEF_C = 0;
  double NON_LIN_COEF_alfa = 0;
  /// Lead glass: radiation length and critical energy. A photon's shower has its maximum at
  /// t_max = ln(E / E_c) + 1/2 radiation lengths, where the cluster's centroid lies.
  double FCAL_RADIATION_LENGTH = 3.1;    ///< cm
  double FCAL_CRITICAL_ENERGY = 0.0155;  ///< GeV
  double FCAL_SHOWER_OFFSET = 0.5;       ///< radiation lengths
  /// cm/ns; the nominal speed in the lead glass until a run's "FCAL/fcal_parms" gives it.
  double FCAL_C_EFFECTIVE = 15.0;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
