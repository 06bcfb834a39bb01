// The summary source: reading records past the markers, the per-run values, the dispatch, and
// the extractors that turn the summary's elements back into objects.
#include "DEventSourceREST.h"
#include "ExtractorSupport.h"

#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DBeamPhoton_factory.h>
#include <PID/DDetectorMatches.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHGeometry.h>
#include <TAGGER/DTAGMGeometry.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRIGGER/DMCTrigger.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZOHM/zohm_r.hpp>

#include <TMath.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <utility>
#include <vector>

using zohm_sources::Made;

namespace {

/// A detector system (a set of system bits) as a file holds it; a number with a bit beyond every
/// system's (a damaged file) is no system.
DetectorSystem_t SystemOfNumber(int32_t number) {
  constexpr int32_t kEverySystem = 2 * SYS_PSC - 1;
  return (number & ~kEverySystem) == 0 ? static_cast<DetectorSystem_t>(number) : SYS_NULL;
}

constexpr double kSpeedOfLight = 29.9792458;  ///< cm/ns
constexpr const char* kGenerated = "MCGEN";
constexpr const char* kTruth = "TRUTH";
/// Start-time errors of beam photons tagged in the microscope and the hodoscope, ns.
constexpr double kMicroscopeTimeError = 0.2, kHodoscopeTimeError = 0.35;
/// Time-of-flight bar numbers and statuses packed in one word:
///   status = 8100 vertical-bar status + 2025 horizontal-bar status + 45 vertical bar + horizontal.
constexpr int kVerticalStatusUnit = 8100, kHorizontalStatusUnit = 2025, kBarUnit = 45;
/// The status of a bar that a point without packed bars did not report.
constexpr int kNoBarStatus = 3;

template <class T>
mota::JFactory<T>* As(mota::JFactory_base* factory) {
  return dynamic_cast<mota::JFactory<T>*>(factory);
}

using Extractor = jerror_t (*)(DEventSourceREST& source, zohm_r::ZOHM* record,
                               mota::JFactory_base* factory, mota::JEventLoop* loop);
struct Dispatch {
  const char* data_class;
  Extractor extract;
};
const Dispatch kDispatch[] = {
    {"DMCReaction",
     [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f, mota::JEventLoop* l) {
       return s.Extract_DMCReaction(r, As<DMCReaction>(f), l);
     }},
    {"DRFTime", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                   mota::JEventLoop* l) { return s.Extract_DRFTime(r, As<DRFTime>(f), l); }},
    {"DBeamPhoton",
     [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f, mota::JEventLoop* l) {
       return s.Extract_DBeamPhoton(r, As<DBeamPhoton>(f), l);
     }},
    {"DMCThrown", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                     mota::JEventLoop*) { return s.Extract_DMCThrown(r, As<DMCThrown>(f)); }},
    {"DTOFPoint", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                     mota::JEventLoop*) { return s.Extract_DTOFPoint(r, As<DTOFPoint>(f)); }},
    {"DSCHit", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                  mota::JEventLoop*) { return s.Extract_DSCHit(r, As<DSCHit>(f)); }},
    {"DFCALShower", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                       mota::JEventLoop*) { return s.Extract_DFCALShower(r, As<DFCALShower>(f)); }},
    {"DBCALShower", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                       mota::JEventLoop*) { return s.Extract_DBCALShower(r, As<DBCALShower>(f)); }},
    {"DTrackTimeBased",
     [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f, mota::JEventLoop*) {
       return s.Extract_DTrackTimeBased(r, As<DTrackTimeBased>(f));
     }},
    {"DMCTrigger", [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f,
                      mota::JEventLoop*) { return s.Extract_DMCTrigger(r, As<DMCTrigger>(f)); }},
    {"DDetectorMatches",
     [](DEventSourceREST& s, zohm_r::ZOHM* r, mota::JFactory_base* f, mota::JEventLoop* l) {
       return s.Extract_DDetectorMatches(l, r, As<DDetectorMatches>(f));
     }},
};

template <class T>
std::string TagOf(mota::JFactory<T>* factory) {
  return factory->TagText();
}

/// Objects of `factory`'s type from the elements of `list` whose jtag is the factory's tag.
template <class T, class List, class Fill>
jerror_t MatchingTo(mota::JFactory<T>* factory, List list, Fill fill) {
  if (!factory) return OBJECT_NOT_AVAILABLE;
  const std::string tag = TagOf(factory);
  Made<T> made;
  for (auto& element : list) {
    if (element.getJtag() == tag) fill(made.Add(), element);
  }
  return made.HandTo(factory);
}

/// Fill values of what a record written without the later quantities lacks: delta phi (rad)
/// and the distances along z, x and y (cm).
constexpr double kNoDeltaPhi = 3.141592653589793, kNoDistance = 999.9;

template <class T>
std::vector<const T*> Fetch(mota::JEventLoop* loop) {
  std::vector<const T*> objects;
  loop->Get(objects);
  return objects;
}

/// The object at a written position, or null when the position lies outside the event's list
/// (a record whose lists are not those the writer counted): such an entry is skipped.
template <class T>
const T* At(const std::vector<const T*>& list, int index) {
  return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : nullptr;
}

/// Fills the quantities that barrel records of both versions share.
template <class Element>
DBCALShowerMatchParams BarrelMatch(const DKinematicData* track, const DBCALShower* shower,
                                   Element& e) {
  DBCALShowerMatchParams m;
  m.dTrack = track;
  m.dBCALShower = shower;
  m.dx = e.getDx();
  m.dFlightTime = e.getTflight();
  m.dFlightTimeVariance = e.getTflightvar();
  // The summary keeps the shower's whole time error and not the share its match left.
  m.dShowerTimeVariance = double(shower->tErr) * shower->tErr;
  m.dPathLength = e.getPathlength();
  return m;
}

/// Fills the quantities that time-of-flight records of both versions share.
template <class Element>
DTOFHitMatchParams TimeOfFlightMatch(const DKinematicData* track, const DTOFPoint* point,
                                     Element& e) {
  DTOFHitMatchParams m;
  m.dTrack = track;
  m.dTOFPoint = point;
  m.dEdx = e.getDEdx();
  m.dFlightTime = e.getTflight();
  m.dFlightTimeVariance = e.getTflightvar();
  m.dPathLength = e.getPathlength();
  return m;
}

}  // namespace

DEventSourceREST::DEventSourceREST(const char* source_name) : mota::JEventSource(source_name) {
  ifs = std::make_unique<std::ifstream>(source_name);
  if (ifs->is_open()) fin = std::make_unique<zohm_r::istream>(*ifs);
}

DEventSourceREST::~DEventSourceREST() {
  fin.reset();
  ifs.reset();
}

jerror_t DEventSourceREST::GetEvent(mota::JEvent& event) {
  for (;;) {
    if (!fin) return EVENT_SOURCE_NOT_OPEN;
    if (ifs->eof()) {
      fin.reset();
      ifs.reset();
      return NO_MORE_EVENTS_IN_SOURCE;
    }
    auto record = std::make_unique<zohm_r::ZOHM>();
    try {
      *fin >> *record;
    } catch (const std::runtime_error& e) {
      fin.reset();
      ifs.reset();
      // A file that ends after its marker has nothing more to read: a clean end.
      if (zohm_sources::IsEndOfInput(e)) return NO_MORE_EVENTS_IN_SOURCE;
      std::cerr << "Exception caught while trying to read REST file!" << std::endl
                << e.what() << std::endl
                << __FILE__ << ":" << __LINE__ << std::endl;
      throw mota::JException(source_name + ": " + e.what(), UNRECOVERABLE_ERROR, __FILE__,
                             __LINE__);
    }
    zohm_r::ReconstructedPhysicsEventList events = record->getReconstructedPhysicsEvents();
    if (events.empty()) continue;  // nothing to hand out
    zohm_r::ReconstructedPhysicsEvent& physics = events.front();
    if (physics.getEventNo() == 0 && physics.getRunNo() == 0) {
      for (zohm_r::Comment& comment : physics.getComments())
        std::cout << "   | " << comment.getText() << std::endl;
      continue;
    }
    event.SetEventNumber(static_cast<uint64_t>(static_cast<int64_t>(physics.getEventNo())));
    event.SetJEventSource(this);
    event.SetRunNumber(physics.getRunNo());
    event.SetRef(record.release());
    ++Nevents_read;
    return NOERROR;
  }
}

void DEventSourceREST::FreeEvent(mota::JEvent& event) {
  delete static_cast<zohm_r::ZOHM*>(event.GetRef());
  event.SetRef(nullptr);
}

void DEventSourceREST::PrepareRun(mota::JEvent& event) {
  const uint32_t run = static_cast<uint32_t>(event.GetRunNumber());
  {
    std::lock_guard<std::mutex> lock(read_mutex);
    if (dTargetCenterZMap.count(run)) return;
  }
  mota::JEventLoop* loop = event.GetJEventLoop();
  double target_z = 0.0;
  std::vector<double> period;
  if (loop) {
    if (auto* app = dynamic_cast<DApplication*>(loop->GetJApplication())) {
      app->GetDGeometry(loop->GetJEvent().GetRunNumber())->GetTargetZ(target_z);
    }
    loop->GetCalib("PHOTON_BEAM/RF/rf_period", period);
  }
  std::lock_guard<std::mutex> lock(read_mutex);
  dTargetCenterZMap[run] = target_z;
  // A run without a period reads 0, which the RF extractor refuses to fold with.
  dRFBunchPeriodMap[run] = period.empty() ? 0.0 : period.front();
}

double DEventSourceREST::RunValue(std::map<uint32_t, double>& map, mota::JEventLoop* loop) {
  const uint32_t run = static_cast<uint32_t>(loop->GetJEvent().GetRunNumber());
  std::lock_guard<std::mutex> lock(read_mutex);
  return map[run];
}

jerror_t DEventSourceREST::GetObjects(mota::JEvent& event, mota::JFactory_base* factory) {
  auto* record = static_cast<zohm_r::ZOHM*>(event.GetRef());
  if (!factory || !record) throw RESOURCE_UNAVAILABLE;
  PrepareRun(event);
  const char* name = factory->GetDataClassName();
  for (const Dispatch& entry : kDispatch) {
    if (std::strcmp(name, entry.data_class) == 0) {
      return entry.extract(*this, record, factory, event.GetJEventLoop());
    }
  }
  return OBJECT_NOT_AVAILABLE;
}

jerror_t DEventSourceREST::Extract_DMCTrigger(zohm_r::ZOHM* record,
                                              mota::JFactory<DMCTrigger>* factory) {
  return MatchingTo(factory, record->getTriggers(), [](DMCTrigger& t, zohm_r::Trigger& e) {
    t.L1a_fired = e.getL1a() != 0;
    t.L1b_fired = e.getL1b() != 0;
    t.L1c_fired = e.getL1c() != 0;
  });
}

jerror_t DEventSourceREST::Extract_DTOFPoint(zohm_r::ZOHM* record,
                                             mota::JFactory<DTOFPoint>* factory) {
  return MatchingTo(factory, record->getTofPoints(), [](DTOFPoint& p, zohm_r::TofPoint& e) {
    p.pos.SetXYZ(e.getX(), e.getY(), e.getZ());
    p.t = e.getT();
    p.dE = e.getDE();
    p.tErr = e.getTerr();
    if (e.getTofStatuses().empty()) {
      p.dHorizontalBar = p.dVerticalBar = 0;
      p.dHorizontalBarStatus = p.dVerticalBarStatus = kNoBarStatus;
      return;
    }
    int status = e.getTofStatus().getStatus();
    p.dVerticalBarStatus = status / kVerticalStatusUnit;
    status %= kVerticalStatusUnit;
    p.dHorizontalBarStatus = status / kHorizontalStatusUnit;
    status %= kHorizontalStatusUnit;
    p.dVerticalBar = status / kBarUnit;
    p.dHorizontalBar = status % kBarUnit;
  });
}

jerror_t DEventSourceREST::Extract_DSCHit(zohm_r::ZOHM* record, mota::JFactory<DSCHit>* factory) {
  return MatchingTo(factory, record->getStartHits(), [](DSCHit& h, zohm_r::StartHit& e) {
    h.sector = e.getSector();
    h.dE = e.getDE();
    h.t = e.getT();
    h.t_TDC = h.t_fADC = h.pulse_height = 0.0f;
    h.has_fADC = h.has_TDC = false;
  });
}

jerror_t DEventSourceREST::Extract_DFCALShower(zohm_r::ZOHM* record,
                                               mota::JFactory<DFCALShower>* factory) {
  return MatchingTo(factory, record->getFcalShowers(), [](DFCALShower& s, zohm_r::FcalShower& e) {
    s.setPosition(DVector3(e.getX(), e.getY(), e.getZ()));
    s.setPosError(e.getXerr(), e.getYerr(), e.getZerr());
    s.setEnergy(e.getE());
    s.setTime(e.getT());
  });
}

jerror_t DEventSourceREST::Extract_DBCALShower(zohm_r::ZOHM* record,
                                               mota::JFactory<DBCALShower>* factory) {
  return MatchingTo(factory, record->getBcalShowers(), [](DBCALShower& s, zohm_r::BcalShower& e) {
    s.E = e.getE();
    s.E_raw = -1.0f;
    s.x = e.getX();
    s.y = e.getY();
    s.z = e.getZ();
    s.t = e.getT();
    s.xErr = e.getXerr();
    s.yErr = e.getYerr();
    s.zErr = e.getZerr();
    s.tErr = e.getTerr();
    s.N_cell = e.getBcalClusters().empty() ? -1 : e.getBcalCluster().getNcell();
  });
}

DMatrixDSym DEventSourceREST::Get7x7ErrorMatrix(double locTrackingStateVector[5],
                                                const DMatrixDSym& loc5x5ErrorMatrix) const {
  const double q_over_pt = locTrackingStateVector[0];
  const double phi = locTrackingStateVector[1];
  const double tanl = locTrackingStateVector[2];
  const double D = locTrackingStateVector[3];
  const double s = q_over_pt > 0 ? 1.0 : -1.0;
  const double pt = 1.0 / std::fabs(q_over_pt);
  const double a = -s * pt * pt;
  const double c = std::cos(phi), sn = std::sin(phi);
  // Rows px, py, pz, x, y, z, t; columns q/pt, phi, tan(lambda), D, z.
  TMatrixD J(7, 5);
  J(0, 0) = a * c;
  J(0, 1) = -pt * sn;
  J(1, 0) = a * sn;
  J(1, 1) = pt * c;
  J(2, 0) = a * tanl;
  J(2, 2) = pt;
  J(3, 1) = -D * c;
  J(3, 3) = -sn;
  J(4, 1) = -D * sn;
  J(4, 3) = c;
  J(5, 4) = 1.0;
  DMatrixDSym result(loc5x5ErrorMatrix);
  return result.Similarity(J);
}

jerror_t DEventSourceREST::Extract_DTrackTimeBased(zohm_r::ZOHM* record,
                                                   mota::JFactory<DTrackTimeBased>* factory) {
  return MatchingTo(
      factory, record->getChargedTracks(), [this](DTrackTimeBased& t, zohm_r::ChargedTrack& e) {
        t.candidateid = static_cast<mota::oid_t>(static_cast<int64_t>(e.getCandidateId()));
        const Particle_t type = e.getPtype();
        t.setMass(ParticleMass(type));
        t.setCharge(ParticleCharge(type));
        t.setPID(type);
        if (e.getTrackFits().empty()) return;  // a track without its fit keeps the defaults
        zohm_r::TrackFit& fit = e.getTrackFit();
        t.Ndof = fit.getNdof();
        t.chisq = fit.getChisq();
        t.FOM = TMath::Prob(t.chisq, t.Ndof);
        t.setT0(fit.getT0(), fit.getT0err(), SystemOfNumber(fit.getT0det()));
        t.setTime(fit.getT0());
        const DVector3 pos(fit.getX0(), fit.getY0(), fit.getZ0());
        const DVector3 mom(fit.getPx(), fit.getPy(), fit.getPz());
        t.setPosition(pos);
        t.setMomentum(mom);

        const float e_ij[5][5] = {
            {fit.getE11(), fit.getE12(), fit.getE13(), fit.getE14(), fit.getE15()},
            {0, fit.getE22(), fit.getE23(), fit.getE24(), fit.getE25()},
            {0, 0, fit.getE33(), fit.getE34(), fit.getE35()},
            {0, 0, 0, fit.getE44(), fit.getE45()},
            {0, 0, 0, 0, fit.getE55()}};
        DMatrixDSym tracking(5);
        for (int i = 0; i < 5; ++i) {
          for (int j = i; j < 5; ++j)
            tracking(i, j) = tracking(j, i) = e_ij[i][j];
        }
        t.setTrackingErrorMatrix(tracking);

        // (q/pt, phi, tan(lambda), D, z); D is negative when the point lies to the track's
        // left as the momentum turns.
        const double phi = mom.Phi();
        double D = std::hypot(pos.X(), pos.Y());
        if ((pos.X() > 0 && std::sin(phi) > 0) || (pos.Y() < 0 && std::cos(phi) > 0) ||
            (pos.Y() > 0 && std::cos(phi) < 0) || (pos.X() < 0 && std::sin(phi) < 0)) {
          D = -D;
        }
        double state[5] = {t.charge() / mom.Perp(), phi, std::tan(M_PI / 2 - mom.Theta()), D,
                           pos.Z()};
        t.setTrackingStateVector(state[0], state[1], state[2], state[3], state[4]);
        t.setErrorMatrix(Get7x7ErrorMatrix(state, tracking));

        if (!e.getHitlayerses().empty()) {
          t.dCDCRings = static_cast<unsigned>(e.getHitlayers().getCDCrings());
          t.dFDCPlanes = static_cast<unsigned>(e.getHitlayers().getFDCplanes());
        }
        t.dMCThrownMatchMyID = 0;
        t.dNumHitsMatchedToThrown = 0;
        if (!e.getMcmatchs().empty()) {
          t.dMCThrownMatchMyID = e.getMcmatch().getIthrown();
          t.dNumHitsMatchedToThrown = e.getMcmatch().getNumhitsmatch();
        }
        if (!e.getDEdxDCs().empty()) {
          zohm_r::DEdxDC& dedx = e.getDEdxDC();
          t.dNumHitsUsedFordEdx_CDC = static_cast<unsigned>(dedx.getNsampleCDC());
          t.dNumHitsUsedFordEdx_FDC = static_cast<unsigned>(dedx.getNsampleFDC());
          t.ddEdx_CDC = dedx.getDEdxCDC();
          t.ddEdx_FDC = dedx.getDEdxFDC();
          t.ddx_CDC = dedx.getDxCDC();
          t.ddx_FDC = dedx.getDxFDC();
        }
        t.setdEdx(t.dNumHitsUsedFordEdx_CDC < t.dNumHitsUsedFordEdx_FDC ? t.ddEdx_FDC
                                                                        : t.ddEdx_CDC);
      });
}

jerror_t DEventSourceREST::Extract_DMCReaction(zohm_r::ZOHM* record,
                                               mota::JFactory<DMCReaction>* factory,
                                               mota::JEventLoop* loop) {
  if (!factory) return OBJECT_NOT_AVAILABLE;
  const double zc = RunValue(dTargetCenterZMap, loop);
  return MatchingTo(factory, record->getReactions(), [zc](DMCReaction& mc, zohm_r::Reaction& e) {
    mc.type = e.getType();
    mc.weight = e.getWeight();
    // A reaction written without a vertex has no time to carry: 0 at the target centre.
    double t0 = 0.0, vz = zc;
    zohm_r::VertexList vertices = e.getVertices();
    if (!vertices.empty() && !vertices.front().getOrigins().empty()) {
      t0 = vertices.front().getOrigin().getT();
      vz = vertices.front().getOrigin().getVz();
    }
    const double tau = t0 + (zc - vz) / kSpeedOfLight;
    const DVector3 centre(0.0, 0.0, zc);
    for (DKinematicData* particle : {&mc.beam, &mc.target}) {
      particle->setPosition(centre);
      particle->clearErrorMatrix();
      particle->setT0(0.0, 0.0, SYS_NULL);
      particle->setT1(0.0, 0.0, SYS_NULL);
      particle->setTime(tau);
    }
    mc.beam.setMomentum(DVector3(0.0, 0.0, e.getEbeam()));
    mc.beam.setMass(0.0);
    mc.beam.setCharge(0.0);
    mc.beam.setPID(Gamma);
    // The writer gives a reaction without target the type Unknown: no mass, no charge.
    const Particle_t target = e.getTargetType();
    mc.target.setMomentum(DVector3(0.0, 0.0, 0.0));
    mc.target.setPID(target);
    mc.target.setMass(target == Unknown ? 0.0 : ParticleMass(target));
    mc.target.setCharge(target == Unknown ? 0.0 : ParticleCharge(target));
  });
}

jerror_t DEventSourceREST::Extract_DMCThrown(zohm_r::ZOHM* record,
                                             mota::JFactory<DMCThrown>* factory) {
  // The thrown particles are the empty tag's; the selections of other tags are made by their
  // own factories from these.
  if (!factory || !factory->TagText().empty()) return OBJECT_NOT_AVAILABLE;
  Made<DMCThrown> made;
  for (zohm_r::Vertex& vertex : record->getVertices()) {
    if (vertex.getJtag() != "") continue;
    double t = 0, vx = 0, vy = 0, vz = 0;
    if (!vertex.getOrigins().empty()) {
      const zohm_r::Origin& origin = vertex.getOrigin();
      t = origin.getT();
      vx = origin.getVx();
      vy = origin.getVy();
      vz = origin.getVz();
    }
    for (zohm_r::Product& product : vertex.getProducts()) {
      double E = 0, px = 0, py = 0, pz = 0;
      if (!product.getMomenta().empty()) {
        const zohm_r::Momentum& m = product.getMomentum();
        E = m.getE();
        px = m.getPx();
        py = m.getPy();
        pz = m.getPz();
      }
      double mass = std::sqrt(E * E - (px * px + py * py + pz * pz));
      if (!std::isfinite(mass)) mass = 0.0;
      DMCThrown& thrown = made.Add();
      const Particle_t type = PDGtoPType(product.getPdgtype());
      thrown.type = type;
      thrown.pdgtype = product.getPdgtype();
      thrown.myid = product.getId();
      thrown.parentid = product.getParentId();
      thrown.mech = 0;
      thrown.setPID(type);
      thrown.setMass(mass);
      thrown.setMomentum(DVector3(px, py, pz));
      thrown.setPosition(DVector3(vx, vy, vz));
      thrown.setCharge(ParticleCharge(type));
      thrown.setT0(t, 0.0, SYS_NULL);
      thrown.setTime(t);
    }
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceREST::Extract_DBeamPhoton(zohm_r::ZOHM* record,
                                               mota::JFactory<DBeamPhoton>* factory,
                                               mota::JEventLoop* loop) {
  if (!factory) return OBJECT_NOT_AVAILABLE;
  const std::string tag = factory->TagText();
  Made<DBeamPhoton> made;
  if (tag == kGenerated) {
    if (loop->GetFactory("DMCReaction", "", true)) {
      std::vector<const DMCReaction*> reactions;
      loop->Get(reactions);
      for (const DMCReaction* reaction : reactions)
        static_cast<DKinematicData&>(made.Add()) = reaction->beam;
    }
    return made.HandTo(factory);
  }
  if (!loop->GetFactory("DTAGHGeometry", "mc") || !loop->GetFactory("DTAGMGeometry", "mc")) {
    return OBJECT_NOT_AVAILABLE;
  }
  std::vector<const DTAGHGeometry*> hodoscope;
  std::vector<const DTAGMGeometry*> microscope;
  loop->Get(hodoscope, "mc");
  loop->Get(microscope, "mc");
  if (hodoscope.empty() || microscope.empty()) return OBJECT_NOT_AVAILABLE;
  const double zc = RunValue(dTargetCenterZMap, loop);
  // The energy's variance is that of the band of the channel that reports E, when one does.
  auto add = [&](double E, double t, double error, DetectorSystem_t system) {
    unsigned int channel = 0;
    double low = 0.0, high = 0.0;
    if (system == SYS_TAGM && microscope.front()->E_to_column(E, channel)) {
      low = microscope.front()->getElow(channel);
      high = microscope.front()->getEhigh(channel);
    } else if (system == SYS_TAGH && hodoscope.front()->E_to_counter(E, channel)) {
      low = hodoscope.front()->getElow(channel);
      high = hodoscope.front()->getEhigh(channel);
    }
    DBeamPhoton& photon = made.Add();
    photon.setPID(Gamma);
    photon.setMomentum(DVector3(0.0, 0.0, E));
    photon.setPosition(DVector3(0.0, 0.0, zc));
    photon.setCharge(0.0);
    photon.setMass(0.0);
    photon.setTime(t);
    photon.setT0(t, error, system);
    photon.setErrorMatrix(TaggedPhotonErrorMatrix(low, high));
  };
  for (zohm_r::TaggerHit& e : record->getTaggerHits()) {
    if (e.getJtag() != tag) continue;
    unsigned int column = 0;
    if (microscope.front()->E_to_column(e.getE(), column)) {
      add(e.getE(), e.getT(), kMicroscopeTimeError, SYS_TAGM);
    } else {
      add(e.getE(), e.getT(), kHodoscopeTimeError, SYS_TAGH);
    }
  }
  for (zohm_r::TagmBeamPhoton& e : record->getTagmBeamPhotons()) {
    if (e.getJtag() == tag) add(e.getE(), e.getT(), kMicroscopeTimeError, SYS_TAGM);
  }
  for (zohm_r::TaghBeamPhoton& e : record->getTaghBeamPhotons()) {
    if (e.getJtag() == tag) add(e.getE(), e.getT(), kHodoscopeTimeError, SYS_TAGH);
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceREST::Extract_DRFTime(zohm_r::ZOHM* record, mota::JFactory<DRFTime>* factory,
                                           mota::JEventLoop* loop) {
  if (!factory) return OBJECT_NOT_AVAILABLE;
  const std::string tag = factory->TagText();
  Made<DRFTime> made;
  for (zohm_r::RFtime& e : record->getRFtimes()) {
    if (e.getJtag() != tag) continue;
    DRFTime& rf = made.Add();
    rf.dTime = e.getTsync();
    rf.dTimeVariance = 0.0;
  }
  if (made.size() > 0) return made.HandTo(factory);

  if (!loop->GetFactory("DBeamPhoton", kGenerated)) return OBJECT_NOT_AVAILABLE;
  std::vector<const DBeamPhoton*> photons;
  loop->Get(photons, kGenerated);
  if (photons.empty()) return OBJECT_NOT_AVAILABLE;
  double time = photons.front()->time();
  if (tag != kTruth && !zohm_sources::FoldIntoBunch(RunValue(dRFBunchPeriodMap, loop), time)) {
    return OBJECT_NOT_AVAILABLE;
  }
  DRFTime& rf = made.Add();
  rf.dTime = time;
  rf.dTimeVariance = 0.0;
  return made.HandTo(factory);
}

jerror_t DEventSourceREST::Extract_DDetectorMatches(mota::JEventLoop* loop, zohm_r::ZOHM* record,
                                                    mota::JFactory<DDetectorMatches>* factory) {
  if (!factory || !loop) return OBJECT_NOT_AVAILABLE;
  const std::string tag = TagOf(factory);
  const auto tracks = Fetch<DTrackTimeBased>(loop);
  const auto sc_hits = Fetch<DSCHit>(loop);
  const auto tof_points = Fetch<DTOFPoint>(loop);
  const auto bcal_showers = Fetch<DBCALShower>(loop);
  const auto fcal_showers = Fetch<DFCALShower>(loop);

  Made<DDetectorMatches> made;
  for (zohm_r::DetectorMatches& e : record->getDetectorMatcheses()) {
    if (e.getJtag() != tag) continue;
    DDetectorMatches& matches = made.Add();
    for (auto& b : e.getBcalMatchParams_v2s()) {
      const DTrackTimeBased* track = At(tracks, b.getTrack());
      const DBCALShower* shower = At(bcal_showers, b.getShower());
      if (!track || !shower) continue;
      DBCALShowerMatchParams m = BarrelMatch(track, shower, b);
      m.dDeltaPhiToShower = b.getDeltaphi();
      m.dDeltaZToShower = b.getDeltaz();
      matches.Add_Match(track, shower, m);
    }
    for (auto& b : e.getBcalMatchParamses()) {
      const DTrackTimeBased* track = At(tracks, b.getTrack());
      const DBCALShower* shower = At(bcal_showers, b.getShower());
      if (!track || !shower) continue;
      DBCALShowerMatchParams m = BarrelMatch(track, shower, b);
      m.dDeltaPhiToShower = kNoDeltaPhi;
      m.dDeltaZToShower = kNoDistance;
      matches.Add_Match(track, shower, m);
    }
    for (auto& f : e.getFcalMatchParamses()) {
      const DTrackTimeBased* track = At(tracks, f.getTrack());
      const DFCALShower* shower = At(fcal_showers, f.getShower());
      if (!track || !shower) continue;
      DFCALShowerMatchParams m;
      m.dTrack = track;
      m.dFCALShower = shower;
      m.dx = f.getDx();
      m.dFlightTime = f.getTflight();
      m.dFlightTimeVariance = f.getTflightvar();
      m.dPathLength = f.getPathlength();
      m.dDOCAToShower = f.getDoca();
      matches.Add_Match(track, shower, m);
    }
    for (auto& c : e.getScMatchParamses()) {
      const DTrackTimeBased* track = At(tracks, c.getTrack());
      const DSCHit* hit = At(sc_hits, c.getHit());
      if (!track || !hit) continue;
      DSCHitMatchParams m;
      m.dTrack = track;
      m.dSCHit = hit;
      m.dHitTime = c.getThit();
      m.dHitTimeVariance = c.getThitvar();
      m.dHitEnergy = c.getEhit();
      m.dEdx = c.getDEdx();
      m.dFlightTime = c.getTflight();
      m.dFlightTimeVariance = c.getTflightvar();
      m.dPathLength = c.getPathlength();
      m.dDeltaPhiToHit = c.getDeltaphi();
      matches.Add_Match(track, hit, m);
    }
    for (auto& t : e.getTofMatchParams_v2s()) {
      const DTrackTimeBased* track = At(tracks, t.getTrack());
      const DTOFPoint* point = At(tof_points, t.getHit());
      if (!track || !point) continue;
      DTOFHitMatchParams m = TimeOfFlightMatch(track, point, t);
      m.dHitTime = t.getThit();
      m.dHitTimeVariance = t.getThitvar();
      m.dHitEnergy = t.getEhit();
      m.dDeltaXToHit = t.getDeltax();
      m.dDeltaYToHit = t.getDeltay();
      matches.Add_Match(track, point, m);
    }
    for (auto& t : e.getTofMatchParamses()) {
      const DTrackTimeBased* track = At(tracks, t.getTrack());
      const DTOFPoint* point = At(tof_points, t.getHit());
      if (!track || !point) continue;
      // The first version kept no hit quantities: they are the point's own.
      DTOFHitMatchParams m = TimeOfFlightMatch(track, point, t);
      m.dHitTime = point->t;
      m.dHitTimeVariance = point->tErr * point->tErr;
      m.dHitEnergy = point->dE;
      m.dDeltaXToHit = m.dDeltaYToHit = kNoDistance;
      matches.Add_Match(track, point, m);
    }
    for (auto& d : e.getBcalDOCAtoTrack_v2s()) {
      if (const DBCALShower* shower = At(bcal_showers, d.getShower()))
        matches.Set_DistanceToNearestTrack(shower, d.getDeltaphi(), d.getDeltaz());
    }
    for (auto& d : e.getBcalDOCAtoTracks()) {
      if (const DBCALShower* shower = At(bcal_showers, d.getShower()))
        matches.Set_DistanceToNearestTrack(shower, kNoDeltaPhi, kNoDistance);
    }
    for (auto& d : e.getFcalDOCAtoTracks()) {
      if (const DFCALShower* shower = At(fcal_showers, d.getShower()))
        matches.Set_DistanceToNearestTrack(shower, d.getDoca());
    }
    for (auto& c : e.getTflightPCorrelations()) {
      if (const DTrackTimeBased* track = At(tracks, c.getTrack())) {
        matches.Set_FlightTimePCorrelation(track, SystemOfNumber(c.getSystem()),
                                           c.getCorrelation());
      }
    }
  }
  return made.HandTo(factory);
}
