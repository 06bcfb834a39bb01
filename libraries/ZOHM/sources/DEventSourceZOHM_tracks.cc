// The simulated-event source's stored tracks, rebuilt with a reference trajectory swum from
// their stored origin, and the generated beam photons, one per generated reaction under the
// tag "MCGEN".
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_s.hpp>

#include <sstream>

using zohm_sources::Made;

namespace {

/// Path length of the swim of a stored track, cm.
constexpr double kSwimLength = 2000.0;
/// The sizes of the two stored covariances: (px, py, pz, x, y, z, t) and the five track
/// parameters.
constexpr int kErrorMatrixRows = 7;
constexpr int kTrackingMatrixRows = 5;

}  // namespace

void DEventSourceZOHM::StringToDMatrixDSym(std::string& str, DMatrixDSym& mat, int Nrows,
                                           int Ncols) {
  if (Nrows != Ncols || Nrows < 1 || Nrows > kErrorMatrixRows) {
    mat.ResizeTo(0, 0);
    return;
  }
  mat.ResizeTo(Nrows, Ncols);
  mat.Zero();
  std::istringstream numbers(str);
  for (int i = 0; i < mat.GetNrows(); ++i) {
    for (int j = i; j < mat.GetNcols(); ++j) {
      double value = 0.0;
      if (!(numbers >> value)) return;
      mat(i, j) = value;
      mat(j, i) = value;
    }
  }
}

jerror_t DEventSourceZOHM::Extract_DTrackTimeBased(zohm_s::ZOHM* record,
                                                   mota::JFactory<DTrackTimeBased>* factory,
                                                   std::string tag, int32_t runnumber) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  zohm_s::TracktimebasedList stored = record->getTracktimebaseds();
  const size_t n = static_cast<size_t>(stored.size());
  if (n == 0) return OBJECT_NOT_AVAILABLE;

  // Reserve one trajectory a track: the last idle ones first, new ones when none is left.
  std::vector<DReferenceTrajectory*> reserved;
  {
    std::lock_guard<std::mutex> lock(rt_mutex);
    while (reserved.size() < n) {
      if (!rt_pool.empty()) {
        reserved.push_back(rt_pool.back());
        rt_pool.pop_back();
        continue;
      }
      if (dapp) {
        if (!bfield) bfield = dapp->GetBfield(runnumber);
        if (!geom) geom = dapp->GetDGeometry(runnumber);
      }
      rt_owned_.push_back(std::make_unique<DReferenceTrajectory>(bfield, 1.0, nullptr, 0, -1.0));
      reserved.push_back(rt_owned_.back().get());
    }
  }

  Made<DTrackTimeBased> made;
  std::vector<DReferenceTrajectory*> lent;
  for (zohm_s::Tracktimebased& e : stored) {
    DVector3 mom, pos;
    if (!e.getMomenta().empty()) {
      const zohm_s::Momentum& m = e.getMomentum();
      mom.SetXYZ(m.getPx(), m.getPy(), m.getPz());
    }
    if (!e.getOrigins().empty()) {
      const zohm_s::Origin& o = e.getOrigin();
      pos.SetXYZ(o.getVx(), o.getVy(), o.getVz());
    }
    double charge = 0.0, mass = 0.0;
    if (!e.getPropertiesList().empty()) {
      charge = e.getProperties().getCharge();
      mass = e.getProperties().getMass();
    }
    DTrackTimeBased& track = made.Add();
    track.setMomentum(mom);
    track.setPosition(pos);
    track.setCharge(charge);
    track.setMass(mass);
    track.setPID(IDTrack(static_cast<float>(charge), static_cast<float>(mass)));
    track.chisq = e.getChisq();
    track.Ndof = e.getNdof();
    track.FOM = e.getFOM();
    track.candidateid = static_cast<mota::oid_t>(e.getCandidateid());
    track.id = static_cast<mota::oid_t>(e.getId());

    // A stored covariance of another size than the track's has no place on it.
    DMatrixDSym matrix;
    if (!e.getErrorMatrixs().empty()) {
      zohm_s::ErrorMatrix& stored_matrix = e.getErrorMatrix();
      std::string vals = stored_matrix.getVals();
      StringToDMatrixDSym(vals, matrix, stored_matrix.getNrows(), stored_matrix.getNcols());
      if (matrix.GetNrows() == kErrorMatrixRows) track.setErrorMatrix(matrix);
    }
    if (!e.getTrackingErrorMatrixs().empty()) {
      zohm_s::TrackingErrorMatrix& stored_matrix = e.getTrackingErrorMatrix();
      std::string vals = stored_matrix.getVals();
      StringToDMatrixDSym(vals, matrix, stored_matrix.getNrows(), stored_matrix.getNcols());
      if (matrix.GetNrows() == kTrackingMatrixRows) track.setTrackingErrorMatrix(matrix);
    }

    DReferenceTrajectory* rt = reserved.back();
    reserved.pop_back();
    rt->SetMass(mass);
    rt->SetDGeometry(geom);
    // Without a field map (no DApplication) there is nothing to swim through.
    if (bfield) rt->Swim(pos, mom, charge, nullptr, kSwimLength, nullptr);
    lent.push_back(rt);
    track.rt = rt;
  }
  made.HandTo(factory);
  std::lock_guard<std::mutex> lock(rt_mutex);
  std::vector<DReferenceTrajectory*>& loans = rt_by_event[record];
  loans.insert(loans.end(), lent.begin(), lent.end());
  return NOERROR;
}

jerror_t DEventSourceZOHM::Extract_DBeamPhoton(zohm_s::ZOHM* /*record*/,
                                               mota::JFactory<DBeamPhoton>* factory,
                                               std::string tag, mota::JEventLoop* loop) {
  if (!factory || tag != "MCGEN") return OBJECT_NOT_AVAILABLE;
  Made<DBeamPhoton> made;
  if (loop && loop->GetFactory("DMCReaction", "", true)) {
    std::vector<const DMCReaction*> reactions;
    loop->Get(reactions);
    for (const DMCReaction* reaction : reactions) {
      DBeamPhoton& photon = made.Add();
      static_cast<DKinematicData&>(photon) = reaction->beam;
    }
  }
  return made.HandTo(factory);
}
