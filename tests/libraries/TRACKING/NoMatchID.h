// Identification without detectors for the track-factory tests: the bit patterns and the type
// choice of the interface, no matches.
#ifndef TESTS_TRACKING_NOMATCHID_H
#define TESTS_TRACKING_NOMATCHID_H

#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DParticleID.h>

namespace fit_test {

/// Identification without detectors: only the bit patterns and the type choice of the base.
class NoMatchID : public DParticleID {
 public:
  bool MatchToSC(const DReferenceTrajectory*, const std::vector<const DSCHit*>&, double&, double&,
                 bool) const override {
    return false;
  }
  bool MatchToTOF(const DReferenceTrajectory*, const std::vector<const DTOFPoint*>&, double&,
                  double&) const override {
    return false;
  }
  bool MatchToBCAL(const DReferenceTrajectory*, const std::vector<const DBCALShower*>&, double&,
                   double&) const override {
    return false;
  }
  bool MatchToFCAL(const DReferenceTrajectory*, const std::vector<const DFCALShower*>&, double&,
                   double&) const override {
    return false;
  }
  jerror_t CalcDCdEdx(const DTrackTimeBased*, double&, double&, double&, double&, unsigned int&,
                      unsigned int&) const override {
    return NOERROR;
  }
};

class NoMatchIDFactory : public mota::JFactory<DParticleID> {
  jerror_t evnt(mota::JEventLoop*, int) override {
    _data.push_back(new NoMatchID);
    SetFactoryFlag(PERSISTANT);
    return NOERROR;
  }
};

}  // namespace fit_test

#endif  // TESTS_TRACKING_NOMATCHID_H
