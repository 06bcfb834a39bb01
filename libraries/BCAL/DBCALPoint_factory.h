#ifndef BCAL_DBCALPOINT_FACTORY_H
#define BCAL_DBCALPOINT_FACTORY_H

#include <BCAL/DBCALPoint.h>
#include <MOTA/JFactory.h>

#include <vector>

class DBCALUnifiedHit;

/// Makes one point in every barrel cell with unified hits at both ends, from the most
/// energetic hit of each end (the first among equals). A pair whose time difference puts the
/// light more than 60 cm beyond either fibre end, at the cell's calibrated light velocity, gives
/// no point. The point energy uses the cell's attenuation length; its z the compiled-in
/// velocity. Points come out by module, layer, sector and carry the two hits as associated
/// objects.
class DBCALPoint_factory : public mota::JFactory<DBCALPoint> {
 public:
  DBCALPoint_factory();

  struct cellHits {
    std::vector<const DBCALUnifiedHit*> uphits;
    std::vector<const DBCALUnifiedHit*> dnhits;
  };
  using attenuation_parms_t = std::vector<std::vector<double>>;
  using effective_vel_t = std::vector<double>;

  static const int BCAL_NUM_MODULES = 48;
  static const int BCAL_NUM_LAYERS = 4;
  static const int BCAL_NUM_SECTORS = 4;

  static int GetCalibIndex(int module, int layer, int sector) {
    return BCAL_NUM_LAYERS * BCAL_NUM_SECTORS * (module - 1) + BCAL_NUM_SECTORS * (layer - 1) +
           (sector - 1);
  }
  /// The velocity of cell `id`, cm/ns; throws a JException naming the table when it is short.
  double GetEffectiveVelocity(int id) const;
  /// Row `id` of the attenuation table into the three values; throws a JException naming the
  /// table when it has no such row or the row has fewer than three values. Returns true.
  bool GetAttenuationParameters(int id, double& attenuation_length, double& attenuation_L1,
                                double& attenuation_L2) const;

  double m_z_target_center = 0.0;
  attenuation_parms_t attenuation_parameters;
  effective_vel_t effective_velocities;
  bool PRINTCALIBRATION = false;

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif
