// DChargedTrackHypothesis: one fitted track under one particle type, with its best match to each
// outer detector, its start and detector times, and the timing and energy-loss chi-squares that
// make its particle-identification figure of merit.
#ifndef PID_DCHARGEDTRACKHYPOTHESIS_H
#define PID_DCHARGEDTRACKHYPOTHESIS_H

#include <DKinematicData.h>
#include <PID/DDetectorMatches.h>

#include <cstdint>

class DChargedTrackHypothesis : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DChargedTrackHypothesis)

  mota::oid_t candidateid = 0;
  uint32_t dNDF_Track = 0;
  double dChiSq_Track = 0.0;
  uint32_t dNDF_Timing = 0;
  double dChiSq_Timing = 0.0;
  uint32_t dNDF_DCdEdx = 0;
  double dChiSq_DCdEdx = 0.0;
  uint32_t dNDF = 0;
  double dChiSq = 0.0;
  double dFOM = 0.0;
  DSCHitMatchParams dSCHitMatchParams;
  DTOFHitMatchParams dTOFHitMatchParams;
  DBCALShowerMatchParams dBCALShowerMatchParams;
  DFCALShowerMatchParams dFCALShowerMatchParams;

  const DSCHitMatchParams* Get_SCHitMatchParams() const {
    return dSCHitMatchParams.dTrack ? &dSCHitMatchParams : nullptr;
  }
  const DTOFHitMatchParams* Get_TOFHitMatchParams() const {
    return dTOFHitMatchParams.dTrack ? &dTOFHitMatchParams : nullptr;
  }
  const DBCALShowerMatchParams* Get_BCALShowerMatchParams() const {
    return dBCALShowerMatchParams.dTrack ? &dBCALShowerMatchParams : nullptr;
  }
  const DFCALShowerMatchParams* Get_FCALShowerMatchParams() const {
    return dFCALShowerMatchParams.dTrack ? &dFCALShowerMatchParams : nullptr;
  }
  void Set_SCHitMatchParams(const DSCHitMatchParams& params) { dSCHitMatchParams = params; }
  void Set_TOFHitMatchParams(const DTOFHitMatchParams& params) { dTOFHitMatchParams = params; }
  void Set_BCALShowerMatchParams(const DBCALShowerMatchParams& params) {
    dBCALShowerMatchParams = params;
  }
  void Set_FCALShowerMatchParams(const DFCALShowerMatchParams& params) {
    dFCALShowerMatchParams = params;
  }

  void toStrings(Row& rows) const override {
    AddString(rows, "candidate", "%d", static_cast<int>(candidateid));
    DKinematicData::toStrings(rows);
    AddString(rows, "Track_ChiSq", "%f", dChiSq_Track);
    AddString(rows, "dEdx_ChiSq", "%f", dChiSq_DCdEdx);
    AddString(rows, "TOF_ChiSq", "%f", dChiSq_Timing);
    AddString(rows, "PID_ChiSq", "%f", dChiSq);
    AddString(rows, "PID_FOM", "%f", dFOM);
  }
};

#endif  // PID_DCHARGEDTRACKHYPOTHESIS_H
