// DTrackWireBased_factory_THROWN and DTrackTimeBased_factory_THROWN: one track (tag "THROWN")
// per charged generated particle, with the generated kinematics as its parameters. Nothing is
// fitted: the trajectory is swum from the vertex, the hits are those the default selector finds
// along it, and the chi-square and pulls are those of the hits against that trajectory (wire
// positions for the wire-based track, drift times for the time-based one).
#ifndef TRACKING_FITTING_DTRACKWIREBASED_FACTORY_THROWN_H
#define TRACKING_FITTING_DTRACKWIREBASED_FACTORY_THROWN_H

#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/ThrownSeeding.h>

class DGeometry;
class DMagneticFieldMap;
class DRootGeom;

/// The twins' common part: the seeding of one track per charged generated particle.
template <class Track>
class DTrackFactory_THROWN : public mota::JFactory<Track> {
 public:
  const char* Tag() override { return "THROWN"; }

 protected:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  /// The class-specific fields of a track once its chi-square is known; `evaluated` is false
  /// without a fitter.
  virtual void Finish(Track* track, const DMCThrown* thrown, bool evaluated) = 0;
  virtual void StartEvent(mota::JEventLoop*) {}
  virtual DTrackFitter::fit_type_t FitType() const = 0;
  virtual ThrownSeeding::Messages Messages() const = 0;

  ThrownSeeding seeding;
  DRootGeom* RootGeom = nullptr;  ///< never set: materials come from the geometry
  DGeometry* geom = nullptr;
  DMagneticFieldMap* bfield = nullptr;
};

class DTrackWireBased_factory_THROWN : public DTrackFactory_THROWN<DTrackWireBased> {
 private:
  void Finish(DTrackWireBased* track, const DMCThrown* thrown, bool evaluated) override;
  DTrackFitter::fit_type_t FitType() const override { return DTrackFitter::kWireBased; }
  ThrownSeeding::Messages Messages() const override {
    return {
        "ERROR: Unable to get a DTrackFitter object! Chisq for DTrackWireBased:THROWN will NOT "
        "be calculated!",
        "ERROR: Unable to get a DTrackHitSelector object! NO DTrackWireBased:THROWN objects will "
        "be created!"};
  }
};

class DTrackTimeBased_factory_THROWN : public DTrackFactory_THROWN<DTrackTimeBased> {
 private:
  void StartEvent(mota::JEventLoop* loop) override;
  void Finish(DTrackTimeBased* track, const DMCThrown* thrown, bool evaluated) override;
  DTrackFitter::fit_type_t FitType() const override { return DTrackFitter::kTimeBased; }
  ThrownSeeding::Messages Messages() const override {
    return {
        "ERROR: Unable to get a DTrackFitter object! Chisq for DTrackTimeBased:THROWN will NOT "
        "be calculated!",
        "ERROR: Unable to get a DTrackHitSelector object! NO DTrackTimeBased:THROWN objects will "
        "be created!"};
  }

  std::vector<const DTrackWireBased*> wirebased_thrown;
};

#endif  // TRACKING_FITTING_DTRACKWIREBASED_FACTORY_THROWN_H
