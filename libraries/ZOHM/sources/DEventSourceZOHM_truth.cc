// The simulated-event source's truth objects: thrown particles, the generated reaction, truth
// track hits, trajectory points and the truth points and showers of single detectors. Every
// request here is served under the empty tag only.
#include "DEventSourceZOHM.h"
#include "ExtractorSupport.h"

#include <BCAL/DBCALIncidentParticle.h>
#include <BCAL/DBCALTruthCell.h>
#include <BCAL/DBCALTruthShower.h>
#include <CCAL/DCCALTruthShower.h>
#include <DIRC/DDIRCTruthHit.h>
#include <FCAL/DFCALTruthShower.h>
#include <FMWPC/DFMWPCTruthHit.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MCTRUTH/DMCTrajectoryPoint.h>
#include <PAIR_SPECTROMETER/DPSTruthRecords.h>
#include <START_COUNTER/DSCTruthHit.h>
#include <TOF/DTOFTruth.h>
#include <ZOHM/zohm_s.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>

using zohm_sources::Accepts;
using zohm_sources::ITrack;
using zohm_sources::Made;

namespace {

/// Speed of light, cm/ns: carries a vertex time back to the target centre.
constexpr double kSpeedOfLight = 29.9792458;
/// Mass tolerance of IDTrack, GeV, a single-precision constant as the comparison expects.
constexpr float kMassTolerance = 0.01f;
/// z given to truth track hits whose z is not a number, cm.
constexpr float kUnknownZ = -1000.0f;
constexpr double kTwoPi = 6.283185307179586;

/// E, px, py, pz of an element's momentum child; zeros when it has none.
template <class Element>
void FourMomentum(Element& element, double& E, double& px, double& py, double& pz) {
  E = px = py = pz = 0.0;
  if (element.getMomenta().empty()) return;
  const zohm_s::Momentum& m = element.getMomentum();
  E = m.getE();
  px = m.getPx();
  py = m.getPy();
  pz = m.getPz();
}

/// Mass and charge of an element's properties child; zeros when it has none.
template <class Element>
void MassAndCharge(Element& element, double& mass, double& charge) {
  mass = charge = 0.0;
  if (element.getPropertiesList().empty()) return;
  const zohm_s::Properties& properties = element.getProperties();
  mass = properties.getMass();
  charge = properties.getCharge();
}

/// A truth track hit whose r and phi the element stores.
template <class Element>
void AddFromRPhi(Element& e, DetectorSystem_t system, Made<DMCTrackHit>& data) {
  DMCTrackHit& hit = data.Add();
  hit.r = e.getR();
  hit.phi = e.getPhi();
  hit.z = e.getZ();
  hit.track = e.getTrack();
  hit.itrack = ITrack(e);
  hit.primary = e.getPrimary() ? 1 : 0;
  hit.ptype = e.getPtype();
  hit.system = system;
}

/// A truth track hit of an element that stores x and y: r and phi in single precision.
template <class Element>
void AddFromXY(Element& e, DetectorSystem_t system, Made<DMCTrackHit>& data) {
  const float x = e.getX(), y = e.getY();
  DMCTrackHit& hit = data.Add();
  hit.r = std::sqrt(x * x + y * y);
  hit.phi = std::atan2(y, x);
  hit.z = e.getZ();
  hit.track = e.getTrack();
  hit.itrack = ITrack(e);
  hit.primary = e.getPrimary() ? 1 : 0;
  hit.ptype = e.getPtype();
  hit.system = system;
}

/// A pair-spectrometer truth hit of a truth point; `column` is the fine tile's column or the
/// coarse paddle's module.
template <class Truth, class Element>
void AddCounterTruth(Made<Truth>& made, Element& e, int column) {
  Truth& h = made.Add();
  h.dEdx = e.getDEdx();
  h.primary = e.getPrimary();
  h.track = e.getTrack();
  h.itrack = ITrack(e);
  h.ptype = e.getPtype();
  h.x = e.getX();
  h.y = e.getY();
  h.z = e.getZ();
  h.t = e.getT();
  h.column = column;
}

/// Calorimeter truth showers of one record, numbered 1, 2, 3, ... in record order.
template <class Shower, class List>
jerror_t ShowersTo(mota::JFactory<Shower>* factory, List showers) {
  Made<Shower> made;
  mota::oid_t id = 0;
  for (auto& e : showers) {
    made.Add(++id, e.getX(), e.getY(), e.getZ(), e.getPx(), e.getPy(), e.getPz(), e.getE(),
             e.getT(), e.getPrimary(), e.getTrack(), e.getPtype(), ITrack(e));
  }
  return made.HandTo(factory);
}

}  // namespace

bool MCTrackHitSort_C(const DMCTrackHit* a, const DMCTrackHit* b) {
  return a->z < b->z;
}

Particle_t DEventSourceZOHM::IDTrack(float locCharge, float locMass) const {
  static const Particle_t kPositive[] = {Proton, PiPlus, KPlus, Positron, MuonPlus};
  static const Particle_t kNeutral[] = {Gamma, Neutron};
  static const Particle_t kNegative[] = {PiMinus, KMinus, MuonMinus, Electron, AntiProton};
  const double charge = locCharge;
  auto first_within = [locMass](const auto& candidates) {
    for (Particle_t type : candidates) {
      if (std::fabs(ParticleMass(type) - static_cast<double>(locMass)) < kMassTolerance) {
        return type;
      }
    }
    return Unknown;
  };
  if (charge > 0.1) return first_within(kPositive);
  if (charge < -0.1) return first_within(kNegative);
  return first_within(kNeutral);
}

jerror_t DEventSourceZOHM::Extract_DMCThrown(zohm_s::ZOHM* record,
                                             mota::JFactory<DMCThrown>* factory, std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DMCThrown> made;
  for (zohm_s::Vertex& vertex : record->getVertices()) {
    double t = 0, vx = 0, vy = 0, vz = 0;
    if (!vertex.getOrigins().empty()) {
      const zohm_s::Origin& origin = vertex.getOrigin();
      t = origin.getT();
      vx = origin.getVx();
      vy = origin.getVy();
      vz = origin.getVz();
    }
    for (zohm_s::Product& product : vertex.getProducts()) {
      double E, px, py, pz;
      FourMomentum(product, E, px, py, pz);
      double mass = std::sqrt(E * E - (px * px + py * py + pz * pz));
      if (!std::isfinite(mass)) mass = 0.0;
      DMCThrown& thrown = made.Add();
      thrown.type = product.getType();
      thrown.myid = product.getId();
      thrown.parentid = product.getParentid();
      thrown.mech = product.getMech();
      thrown.pdgtype = product.getPdgtype();
      thrown.setPID(product.getType());
      thrown.setMass(mass);
      thrown.setMomentum(DVector3(px, py, pz));
      thrown.setPosition(DVector3(vx, vy, vz));
      thrown.setTime(t);
      thrown.setCharge(ParticleCharge(product.getType()));
    }
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DMCReaction(zohm_s::ZOHM* record,
                                               mota::JFactory<DMCReaction>* factory,
                                               std::string tag, mota::JEventLoop* loop) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  const uint32_t run = static_cast<uint32_t>(loop->GetJEvent().GetRunNumber());
  double z_centre = 65.0;
  {
    std::lock_guard<std::mutex> lock(read_mutex);
    const auto found = dTargetCenterZMap.find(run);
    if (found != dTargetCenterZMap.end()) z_centre = found->second;
  }
  const DVector3 centre(0.0, 0.0, z_centre);

  Made<DMCReaction> made;
  for (zohm_s::Reaction& reaction : record->getReactions()) {
    DMCReaction& mc = made.Add();
    mc.type = reaction.getType();
    mc.weight = reaction.getWeight();
    // A reaction without a vertex origin gives no time to carry back: its beam and target
    // then keep time 0 at the target centre. A reaction without a beam still has its bunch:
    // the vertex time carried back, which its beam photon (of no momentum) and so the RF
    // time take.
    double t_origin = 0.0, z_origin = z_centre;
    zohm_s::VertexList vertices = reaction.getVertices();
    if (!vertices.empty() && !vertices.front().getOrigins().empty()) {
      t_origin = vertices.front().getOrigin().getT();
      z_origin = vertices.front().getOrigin().getVz();
    }
    const double t_centre = t_origin - (z_origin - z_centre) / kSpeedOfLight;

    mc.beam.setPosition(centre);
    mc.beam.setPID(Gamma);
    mc.beam.clearErrorMatrix();
    mc.beam.setTime(t_centre);
    if (!reaction.getBeams().empty()) {
      zohm_s::Beam& beam = reaction.getBeam();
      double E, px, py, pz, mass, charge;
      FourMomentum(beam, E, px, py, pz);
      MassAndCharge(beam, mass, charge);
      mc.beam.setMomentum(DVector3(px, py, pz));
      mc.beam.setMass(mass);
      mc.beam.setCharge(charge);
    }

    mc.target.setPosition(centre);
    mc.target.setPID(Unknown);
    mc.target.clearErrorMatrix();
    mc.target.setTime(t_centre);
    if (!reaction.getTargets().empty()) {
      zohm_s::Target& target = reaction.getTarget();
      double E, px, py, pz, mass, charge;
      FourMomentum(target, E, px, py, pz);
      MassAndCharge(target, mass, charge);
      mc.target.setMomentum(DVector3(px, py, pz));
      mc.target.setMass(mass);
      mc.target.setCharge(charge);
      mc.target.setPID(IDTrack(static_cast<float>(charge), static_cast<float>(mass)));
    }
  }
  return made.HandTo(factory);
}

void DEventSourceZOHM::GetCDCTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getCdcTruthPoints())
    AddFromRPhi(e, SYS_CDC, data);
}
void DEventSourceZOHM::GetFDCTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getFdcTruthPoints())
    AddFromXY(e, SYS_FDC, data);
}
void DEventSourceZOHM::GetBCALTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getBcalTruthShowers())
    AddFromRPhi(e, SYS_BCAL, data);
}
void DEventSourceZOHM::GetTOFTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getFtofTruthPoints())
    AddFromXY(e, SYS_TOF, data);
}
void DEventSourceZOHM::GetCherenkovTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getCereTruthPoints())
    AddFromXY(e, SYS_CHERENKOV, data);
}
void DEventSourceZOHM::GetFCALTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getFcalTruthShowers())
    AddFromXY(e, SYS_FCAL, data);
}
void DEventSourceZOHM::GetSCTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getStcTruthPoints())
    AddFromRPhi(e, SYS_START, data);
}
void DEventSourceZOHM::GetDIRCTruthHits(zohm_s::ZOHM* record, Made<DMCTrackHit>& data) {
  for (auto& e : record->getDircTruthPoints())
    AddFromXY(e, SYS_DIRC, data);
}

jerror_t DEventSourceZOHM::Extract_DMCTrackHit(zohm_s::ZOHM* record,
                                               mota::JFactory<DMCTrackHit>* factory,
                                               std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DMCTrackHit> made;
  GetCDCTruthHits(record, made);
  GetFDCTruthHits(record, made);
  GetBCALTruthHits(record, made);
  GetTOFTruthHits(record, made);
  GetCherenkovTruthHits(record, made);
  GetFCALTruthHits(record, made);
  GetSCTruthHits(record, made);
  GetDIRCTruthHits(record, made);
  auto& hits = made.items();
  for (auto& hit : hits) {
    if (!(std::fabs(hit->z) <= FLT_MAX)) hit->z = kUnknownZ;
  }
  // Stable, so that hits of equal z keep the collectors' order.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return MCTrackHitSort_C(a.get(), b.get()); });
  for (auto& hit : hits) {
    if (hit->phi < 0) hit->phi = static_cast<float>(hit->phi + kTwoPi);
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DMCTrajectoryPoint(zohm_s::ZOHM* record,
                                                      mota::JFactory<DMCTrajectoryPoint>* factory,
                                                      std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DMCTrajectoryPoint> made;
  for (zohm_s::McTrajectoryPoint& e : record->getMcTrajectoryPoints()) {
    DMCTrajectoryPoint& p = made.Add();
    p.x = e.getX();
    p.y = e.getY();
    p.z = e.getZ();
    p.t = e.getT();
    p.px = e.getPx();
    p.py = e.getPy();
    p.pz = e.getPz();
    p.E = e.getE();
    p.dE = e.getDE();
    p.primary_track = e.getPrimary_track();
    p.track = e.getTrack();
    p.part = e.getPart();
    p.radlen = e.getRadlen();
    p.step = e.getStep();
    p.mech = e.getMech();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DDIRCTruthHit(zohm_s::ZOHM* record,
                                                 mota::JFactory<DDIRCTruthHit>* factory,
                                                 std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DDIRCTruthHit> made;
  for (zohm_s::DircTruthPoint& e : record->getDircTruthPoints()) {
    DDIRCTruthHit& h = made.Add();
    h.x = e.getX();
    h.y = e.getY();
    h.z = e.getZ();
    h.px = e.getPx();
    h.py = e.getPy();
    h.pz = e.getPz();
    h.t = e.getT();
    h.E = e.getE();
    h.track = e.getTrack();
    h.ptype = e.getPtype();
    h.itrack = ITrack(e);
    h.primary = e.getPrimary() ? 1 : 0;
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DFMWPCTruthHit(zohm_s::ZOHM* record,
                                                  mota::JFactory<DFMWPCTruthHit>* factory,
                                                  std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DFMWPCTruthHit> made;
  for (zohm_s::FmwpcTruthHit& e : record->getFmwpcTruthHits()) {
    DFMWPCTruthHit& h = made.Add();
    h.layer = e.getLayer();
    h.wire = e.getWire();
    h.dE = e.getDE();
    h.dx = e.getDx();
    h.t = e.getT();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DSCTruthHit(zohm_s::ZOHM* record,
                                               mota::JFactory<DSCTruthHit>* factory,
                                               std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DSCTruthHit> made;
  for (zohm_s::StcTruthPoint& e : record->getStcTruthPoints()) {
    DSCTruthHit& h = made.Add();
    h.dEdx = e.getDEdx();
    h.primary = e.getPrimary();
    h.track = e.getTrack();
    h.itrack = ITrack(e);
    h.ptype = e.getPtype();
    h.r = e.getR();
    h.phi = e.getPhi();
    h.z = e.getZ();
    h.t = e.getT();
    h.sector = e.getSector();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DTOFTruth(zohm_s::ZOHM* record,
                                             mota::JFactory<DTOFTruth>* factory, std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DTOFTruth> made;
  for (zohm_s::FtofTruthPoint& e : record->getFtofTruthPoints()) {
    DTOFTruth& h = made.Add();
    h.track = e.getTrack();
    h.itrack = ITrack(e);
    h.primary = e.getPrimary() ? 1 : 0;
    h.x = e.getX();
    h.y = e.getY();
    h.z = e.getZ();
    h.px = e.getPx();
    h.py = e.getPy();
    h.pz = e.getPz();
    h.t = e.getT();
    h.E = e.getE();
    h.ptype = e.getPtype();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALTruthCell(zohm_s::ZOHM* record,
                                                  mota::JFactory<DBCALTruthCell>* factory,
                                                  std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALTruthCell> made;
  for (zohm_s::BcalTruthHit& e : record->getBcalTruthHits()) {
    DBCALTruthCell& c = made.Add();
    c.module = e.getModule();
    c.layer = e.getLayer();
    c.sector = e.getSector();
    c.E = e.getE();
    c.t = e.getT();
    c.zLocal = e.getZLocal();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALTruthShower(zohm_s::ZOHM* record,
                                                    mota::JFactory<DBCALTruthShower>* factory,
                                                    std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALTruthShower> made;
  for (zohm_s::BcalTruthShower& e : record->getBcalTruthShowers()) {
    DBCALTruthShower& s = made.Add();
    s.track = e.getTrack();
    s.itrack = ITrack(e);
    s.ptype = e.getPtype();
    s.primary = e.getPrimary() ? 1 : 0;
    s.phi = e.getPhi();
    s.r = e.getR();
    s.z = e.getZ();
    s.t = e.getT();
    s.E = e.getE();
    s.px = e.getPx();
    s.py = e.getPy();
    s.pz = e.getPz();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DBCALIncidentParticle(
    zohm_s::ZOHM* record, mota::JFactory<DBCALIncidentParticle>* factory, std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DBCALIncidentParticle> made;
  for (zohm_s::BcalTruthIncidentParticle& e : record->getBcalTruthIncidentParticles()) {
    DBCALIncidentParticle& p = made.Add();
    p.ptype = e.getPtype();
    p.px = e.getPx();
    p.py = e.getPy();
    p.pz = e.getPz();
    p.x = e.getX();
    p.y = e.getY();
    p.z = e.getZ();
  }
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DPSTruthHit(zohm_s::ZOHM* record,
                                               mota::JFactory<DPSTruthHit>* factory,
                                               std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DPSTruthHit> made;
  for (zohm_s::PsTruthPoint& e : record->getPsTruthPoints())
    AddCounterTruth(made, e, e.getColumn());
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DPSCTruthHit(zohm_s::ZOHM* record,
                                                mota::JFactory<DPSCTruthHit>* factory,
                                                std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  Made<DPSCTruthHit> made;
  for (zohm_s::PscTruthPoint& e : record->getPscTruthPoints())
    AddCounterTruth(made, e, e.getModule());
  return made.HandTo(factory);
}

jerror_t DEventSourceZOHM::Extract_DFCALTruthShower(zohm_s::ZOHM* record,
                                                    mota::JFactory<DFCALTruthShower>* factory,
                                                    std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  return ShowersTo(factory, record->getFcalTruthShowers());
}

jerror_t DEventSourceZOHM::Extract_DCCALTruthShower(zohm_s::ZOHM* record,
                                                    mota::JFactory<DCCALTruthShower>* factory,
                                                    std::string tag) {
  if (!factory || !tag.empty()) return OBJECT_NOT_AVAILABLE;
  return ShowersTo(factory, record->getCcalTruthShowers());
}
