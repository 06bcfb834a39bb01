// The summary writer: the shared table of open summary files, their opening and closing, and
// the conversion of one event's objects into a summary record.
#include "DEventWriterREST.h"

#include <BCAL/DBCALResolution.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALResolution.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JOutputFile.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <PID/DDetectorMatches.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRIGGER/DMCTrigger.h>
#include <ZOHM/Stream.h>
#include <ZOHM/zohm_r.hpp>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr const char* kLockName = "RESTWriter";
constexpr const char* kMarkerComment = "this is a REST event stream, yadda yadda";
constexpr const char* kDefaultBaseName = "pela_rest";
/// Time-of-flight bars and statuses packed in one word (the summary source unpacks it):
///   status = bar_h + 45 bar_v + 2025 status_h + 8100 status_v.
constexpr int kBarUnit = 45, kHorizontalStatusUnit = 2025, kVerticalStatusUnit = 8100;
/// The four-position before the first thrown particle: no particle is there.
constexpr double kNoPosition = -9.9e9;

/// One open summary file: where it stands until it is finished, its file stream and the record
/// stream that writes into it. The record stream is declared last so that it goes first.
struct OpenFile {
  std::unique_ptr<mota::JOutputFile> output;
  std::unique_ptr<std::ofstream> file;
  std::unique_ptr<zohm_r::ostream> stream;
};

// The files every writer shares and the number of live writers; under the "RESTWriter" lock.
std::unique_ptr<std::map<std::string, OpenFile>> gRESTOutputFilePointers;
size_t gRESTNumOutputThreads = 0;

/// Ends a record stream and its file: true, or false with the reason, when the end of the
/// stream or the file could not be written.
bool CloseFile(OpenFile& open, std::string& failure) {
  bool ok = true;
  try {
    if (open.stream) open.stream->close();
  } catch (const std::exception& e) {
    failure = e.what();
    ok = false;
  }
  open.stream.reset();
  if (open.file) {
    open.file->close();
    if (open.file->fail() && ok) {
      failure = "the file could not be written to its end";
      ok = false;
    }
    open.file.reset();
  }
  return ok;
}

/// Runs `write`, one write onto the summary file `name`; its failure (a full disk) is thrown
/// again naming the file.
template <class Write>
void WriteNamed(const std::string& name, Write&& write) {
  try {
    write();
  } catch (const std::exception& e) {
    throw std::runtime_error("writing the REST file " + name + " failed: " + e.what());
  }
}

template <class T>
std::vector<const T*> Fetch(mota::JEventLoop* loop) {
  std::vector<const T*> objects;
  loop->Get(objects);
  return objects;
}

float F(double value) {
  return static_cast<float>(value);
}
/// A 64-bit value kept as its low 32 bits read as a signed int.
int32_t Low32(uint64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

void WriteReactions(mota::JEventLoop* loop, const std::vector<const DMCReaction*>& reactions,
                    zohm_r::ReconstructedPhysicsEvent& event) {
  for (size_t r = 0; r < reactions.size() && r < 2; ++r) {
    const DMCReaction& mc = *reactions[r];
    zohm_r::Reaction& reaction = event.addReactions(1, -1).front();
    reaction.setType(mc.type);
    reaction.setWeight(F(mc.weight));
    reaction.setEbeam(F(mc.beam.energy()));
    reaction.setTargetType(mc.target.PID());
    if (r > 0) break;  // a second reaction keeps these four attributes only

    // Consecutive thrown particles of one four-position share a vertex.
    double previous[4] = {kNoPosition, kNoPosition, kNoPosition, kNoPosition};
    zohm_r::Vertex* vertex = nullptr;
    for (const DMCThrown* thrown : Fetch<DMCThrown>(loop)) {
      const double here[4] = {thrown->x(), thrown->y(), thrown->z(), thrown->time()};
      bool moved = false;
      for (int i = 0; i < 4; ++i)
        moved = moved || !(here[i] == previous[i]);
      if (moved || !vertex) {
        vertex = &reaction.addVertices(1, -1).front();
        zohm_r::Origin& origin = vertex->addOrigins(1, -1).front();
        origin.setVx(F(here[0]));
        origin.setVy(F(here[1]));
        origin.setVz(F(here[2]));
        origin.setT(F(here[3]));
        std::copy(here, here + 4, previous);
      }
      zohm_r::Product& product = vertex->addProducts(1, -1).front();
      product.setId(thrown->myid);
      product.setParentId(thrown->parentid);
      product.setPdgtype(thrown->pdgtype != 0 ? thrown->pdgtype
                                              : PDGtype(static_cast<Particle_t>(thrown->type)));
      zohm_r::Momentum& momentum = product.addMomenta(1, -1).front();
      momentum.setE(F(thrown->energy()));
      momentum.setPx(F(thrown->px()));
      momentum.setPy(F(thrown->py()));
      momentum.setPz(F(thrown->pz()));
    }
  }
}

void WriteTrack(const DTrackTimeBased& track, zohm_r::ReconstructedPhysicsEvent& event) {
  zohm_r::ChargedTrack& charged = event.addChargedTracks(1, -1).front();
  charged.setCandidateId(Low32(track.candidateid));
  charged.setPtype(track.PID());
  zohm_r::TrackFit& fit = charged.addTrackFits(1, -1).front();
  fit.setNdof(track.Ndof);
  fit.setChisq(track.chisq);
  fit.setX0(F(track.x()));
  fit.setY0(F(track.y()));
  fit.setZ0(F(track.z()));
  fit.setPx(F(track.px()));
  fit.setPy(F(track.py()));
  fit.setPz(F(track.pz()));
  fit.setT0(F(track.t0()));
  fit.setT0err(F(track.t0_err()));
  fit.setT0det(static_cast<int>(track.t0_detector()));
  const DMatrixDSym errors = track.TrackingErrorMatrix();
  using Setter = void (zohm_r::TrackFit::*)(float);
  struct Element {
    int i, j;
    Setter set;
  };
  static const Element kUpperTriangle[] = {
      {0, 0, &zohm_r::TrackFit::setE11}, {0, 1, &zohm_r::TrackFit::setE12},
      {0, 2, &zohm_r::TrackFit::setE13}, {0, 3, &zohm_r::TrackFit::setE14},
      {0, 4, &zohm_r::TrackFit::setE15}, {1, 1, &zohm_r::TrackFit::setE22},
      {1, 2, &zohm_r::TrackFit::setE23}, {1, 3, &zohm_r::TrackFit::setE24},
      {1, 4, &zohm_r::TrackFit::setE25}, {2, 2, &zohm_r::TrackFit::setE33},
      {2, 3, &zohm_r::TrackFit::setE34}, {2, 4, &zohm_r::TrackFit::setE35},
      {3, 3, &zohm_r::TrackFit::setE44}, {3, 4, &zohm_r::TrackFit::setE45},
      {4, 4, &zohm_r::TrackFit::setE55},
  };
  for (const Element& e : kUpperTriangle)
    (fit.*e.set)(F(errors(e.i, e.j)));

  zohm_r::Hitlayers& layers = charged.addHitlayerses(1, -1).front();
  layers.setCDCrings(static_cast<int>(track.dCDCRings));
  layers.setFDCplanes(static_cast<int>(track.dFDCPlanes));
  zohm_r::Mcmatch& match = charged.addMcmatchs(1, -1).front();
  match.setIthrown(track.dMCThrownMatchMyID);
  match.setNumhitsmatch(track.dNumHitsMatchedToThrown);
  if (track.dNumHitsUsedFordEdx_CDC + track.dNumHitsUsedFordEdx_FDC != 0) {
    zohm_r::DEdxDC& dedx = charged.addDEdxDCs(1, -1).front();
    dedx.setNsampleCDC(static_cast<int>(track.dNumHitsUsedFordEdx_CDC));
    dedx.setNsampleFDC(static_cast<int>(track.dNumHitsUsedFordEdx_FDC));
    dedx.setDxCDC(F(track.ddx_CDC));
    dedx.setDxFDC(F(track.ddx_FDC));
    dedx.setDEdxCDC(F(track.ddEdx_CDC));
    dedx.setDEdxFDC(F(track.ddEdx_FDC));
  }
}

/// The event's objects that match records point into, each by its position in its list.
struct MatchedObjects {
  const std::vector<const DTrackTimeBased*>& tracks;
  const std::vector<const DBCALShower*>& bcal_showers;
  const std::vector<const DFCALShower*>& fcal_showers;
  const std::vector<const DTOFPoint*>& tof_points;
  const std::vector<const DSCHit*>& sc_hits;
};

/// The first position of `object` in `list`, or the list's length when it is not there.
template <class T>
int IndexOf(const std::vector<const T*>& list, const T* object) {
  return static_cast<int>(std::find(list.begin(), list.end(), object) - list.begin());
}

/// The systems whose flight-time/momentum correlation a track may carry, in writing order.
constexpr DetectorSystem_t kCorrelatedSystems[] = {SYS_BCAL, SYS_FCAL, SYS_TOF, SYS_START};

void WriteTrackMatches(const DDetectorMatches& matches, const MatchedObjects& objects, int index,
                       zohm_r::DetectorMatches& element) {
  const DKinematicData* track = objects.tracks[index];
  std::vector<DBCALShowerMatchParams> bcal;
  if (matches.Get_BCALMatchParams(track, bcal)) {
    for (const DBCALShowerMatchParams& m : bcal) {
      zohm_r::BcalMatchParams_v2& e = element.addBcalMatchParams_v2s(1, -1).front();
      e.setTrack(index);
      e.setShower(IndexOf(objects.bcal_showers, m.dBCALShower));
      e.setDeltaphi(F(m.dDeltaPhiToShower));
      e.setDeltaz(F(m.dDeltaZToShower));
      e.setDx(F(m.dx));
      e.setPathlength(F(m.dPathLength));
      e.setTflight(F(m.dFlightTime));
      e.setTflightvar(F(m.dFlightTimeVariance));
    }
  }
  std::vector<DFCALShowerMatchParams> fcal;
  if (matches.Get_FCALMatchParams(track, fcal)) {
    for (const DFCALShowerMatchParams& m : fcal) {
      zohm_r::FcalMatchParams& e = element.addFcalMatchParamses(1, -1).front();
      e.setTrack(index);
      e.setShower(IndexOf(objects.fcal_showers, m.dFCALShower));
      e.setDoca(F(m.dDOCAToShower));
      e.setDx(F(m.dx));
      e.setPathlength(F(m.dPathLength));
      e.setTflight(F(m.dFlightTime));
      e.setTflightvar(F(m.dFlightTimeVariance));
    }
  }
  std::vector<DTOFHitMatchParams> tof;
  if (matches.Get_TOFMatchParams(track, tof)) {
    for (const DTOFHitMatchParams& m : tof) {
      zohm_r::TofMatchParams_v2& e = element.addTofMatchParams_v2s(1, -1).front();
      e.setTrack(index);
      e.setHit(IndexOf(objects.tof_points, m.dTOFPoint));
      e.setThit(F(m.dHitTime));
      e.setThitvar(F(m.dHitTimeVariance));
      e.setEhit(F(m.dHitEnergy));
      e.setDEdx(F(m.dEdx));
      e.setPathlength(F(m.dPathLength));
      e.setTflight(F(m.dFlightTime));
      e.setTflightvar(F(m.dFlightTimeVariance));
      e.setDeltax(F(m.dDeltaXToHit));
      e.setDeltay(F(m.dDeltaYToHit));
    }
  }
  std::vector<DSCHitMatchParams> sc;
  if (matches.Get_SCMatchParams(track, sc)) {
    for (const DSCHitMatchParams& m : sc) {
      zohm_r::ScMatchParams& e = element.addScMatchParamses(1, -1).front();
      e.setTrack(index);
      e.setHit(IndexOf(objects.sc_hits, m.dSCHit));
      e.setDEdx(F(m.dEdx));
      e.setDeltaphi(F(m.dDeltaPhiToHit));
      e.setEhit(F(m.dHitEnergy));
      e.setPathlength(F(m.dPathLength));
      e.setTflight(F(m.dFlightTime));
      e.setTflightvar(F(m.dFlightTimeVariance));
      e.setThit(F(m.dHitTime));
      e.setThitvar(F(m.dHitTimeVariance));
    }
  }
  for (const DetectorSystem_t system : kCorrelatedSystems) {
    double correlation = 0.0;
    if (!matches.Get_FlightTimePCorrelation(track, system, correlation)) continue;
    zohm_r::TflightPCorrelation& e = element.addTflightPCorrelations(1, -1).front();
    e.setTrack(index);
    e.setSystem(static_cast<int>(system));
    e.setCorrelation(F(correlation));
  }
}

void WriteMatches(const DDetectorMatches& matches, const MatchedObjects& objects,
                  zohm_r::ReconstructedPhysicsEvent& event) {
  zohm_r::DetectorMatches& element = event.addDetectorMatcheses(1, -1).front();
  for (size_t i = 0; i < objects.tracks.size(); ++i)
    WriteTrackMatches(matches, objects, static_cast<int>(i), element);
  for (size_t k = 0; k < objects.bcal_showers.size(); ++k) {
    double delta_phi = 0.0, delta_z = 0.0;
    if (!matches.Get_DistanceToNearestTrack(objects.bcal_showers[k], delta_phi, delta_z)) continue;
    zohm_r::BcalDOCAtoTrack_v2& e = element.addBcalDOCAtoTrack_v2s(1, -1).front();
    e.setShower(static_cast<int>(k));
    e.setDeltaphi(F(delta_phi));
    e.setDeltaz(F(delta_z));
  }
  for (size_t k = 0; k < objects.fcal_showers.size(); ++k) {
    double distance = 0.0;
    if (!matches.Get_DistanceToNearestTrack(objects.fcal_showers[k], distance)) continue;
    zohm_r::FcalDOCAtoTrack& e = element.addFcalDOCAtoTracks(1, -1).front();
    e.setShower(static_cast<int>(k));
    e.setDoca(F(distance));
  }
}

}  // namespace

DEventWriterREST::DEventWriterREST(mota::JEventLoop* /*loop*/, std::string locOutputFileBaseName)
    : dOutputFileBaseName(std::move(locOutputFileBaseName)) {
  {
    mota::JLockGuard lock(*japp, kLockName);
    ++gRESTNumOutputThreads;
    if (!gRESTOutputFilePointers) {
      gRESTOutputFilePointers = std::make_unique<std::map<std::string, OpenFile>>();
    }
  }
  ZOHM_USE_COMPRESSION = true;
  gPARMS->SetDefaultParameter("ZOHM:USE_COMPRESSION", ZOHM_USE_COMPRESSION,
                              "Turn on/off compression of the output ZOHM stream. Set to \"0\" to "
                              "turn off (it's on by default)");
  ZOHM_USE_INTEGRITY_CHECKS = true;
  gPARMS->SetDefaultParameter("ZOHM:USE_INTEGRITY_CHECKS", ZOHM_USE_INTEGRITY_CHECKS,
                              "Turn on/off automatic integrity checking on the output ZOHM stream. "
                              "Set to \"0\" to turn off (it's on by default)");
}

DEventWriterREST::~DEventWriterREST() {
  mota::JLockGuard lock(*japp, kLockName);
  if (--gRESTNumOutputThreads != 0 || !gRESTOutputFilePointers) return;
  for (auto& [name, open] : *gRESTOutputFilePointers) {
    std::string failure;
    if (!CloseFile(open, failure)) {
      open.output->Discard();
      jerr << " Writing the end of the REST file " << name << " failed: " << failure << endMsg;
      japp->SetExitCode(1);
      continue;
    }
    // A run that failed leaves the file already there as it was.
    try {
      if (open.output->Finish()) {
        std::cout << "Closed REST file " << name << std::endl;
      } else {
        jout << " The REST file " << name << " was not written: the run failed" << endMsg;
      }
    } catch (const mota::JException& e) {
      jerr << " " << e.what() << endMsg;
      japp->SetExitCode(1);
    }
  }
  gRESTOutputFilePointers.reset();
}

std::string DEventWriterREST::Get_OutputFileName(std::string locOutputFileNameSubString) const {
  std::string name = dOutputFileBaseName;
  if (!locOutputFileNameSubString.empty()) name += "_" + locOutputFileNameSubString;
  return name + ".zohm";
}

bool DEventWriterREST::Write_RESTEvent(std::string locOutputFileName,
                                       zohm_r::ZOHM& locRecord) const {
  // Encoding is the larger part of writing: each thread encodes into its own buffer, and
  // the lock is held only to copy the bytes onto the file.
  thread_local zohm::RecordEncoder encoded;
  encoded.encode(locRecord, ZOHM_USE_INTEGRITY_CHECKS ? zohm::k_crc32_integrity : 0);
  mota::JLockGuard lock(*japp, kLockName);
  auto& files = *gRESTOutputFilePointers;
  const auto found = files.find(locOutputFileName);
  if (found != files.end()) {
    WriteNamed(locOutputFileName, [&] { found->second.stream->write(encoded); });
    return true;
  }
  OpenFile open;
  open.output = std::make_unique<mota::JOutputFile>(locOutputFileName);
  open.file = std::make_unique<std::ofstream>(open.output->Path().c_str(),
                                              std::ios::out | std::ios::trunc | std::ios::binary);
  if (!open.file->is_open()) return false;
  WriteNamed(locOutputFileName, [&] {
    open.stream = std::make_unique<zohm_r::ostream>(*open.file);
    if (ZOHM_USE_COMPRESSION) {
      jout << " Enabling bz2 compression of output ZOHM file stream" << endMsg;
      open.stream->setCompression(zohm::k_bz2_compression);
    } else {
      jout << " ZOHM compression disabled" << endMsg;
    }
    if (ZOHM_USE_INTEGRITY_CHECKS) {
      jout << " Enabling CRC data integrity check in output ZOHM file stream" << endMsg;
      open.stream->setIntegrityChecks(zohm::k_crc32_integrity);
    } else {
      jout << " ZOHM integrity checks disabled" << endMsg;
    }
    zohm_r::ZOHM marker;
    marker.addReconstructedPhysicsEvents(1, -1).front().addComments(1, -1).front().setText(
        kMarkerComment);
    *open.stream << marker;
    open.stream->write(encoded);
  });
  files.emplace(locOutputFileName, std::move(open));
  return true;
}

bool DEventWriterREST::Write_RESTEvent(mota::JEventLoop* locEventLoop,
                                       std::string locOutputFileNameSubString) const {
  const auto reactions = Fetch<DMCReaction>(locEventLoop);
  const auto rf_times = Fetch<DRFTime>(locEventLoop);
  const auto photons = Fetch<DBeamPhoton>(locEventLoop);
  const auto fcal_showers = Fetch<DFCALShower>(locEventLoop);
  const auto bcal_showers = Fetch<DBCALShower>(locEventLoop);
  const auto tof_points = Fetch<DTOFPoint>(locEventLoop);
  const auto sc_hits = Fetch<DSCHit>(locEventLoop);
  const auto tracks = Fetch<DTrackTimeBased>(locEventLoop);
  const auto detector_matches = Fetch<DDetectorMatches>(locEventLoop);
  if (reactions.empty() && rf_times.empty() && photons.empty() && tracks.empty() &&
      fcal_showers.empty() && bcal_showers.empty() && tof_points.empty() && sc_hits.empty()) {
    return true;
  }
  const std::string file_name = Get_OutputFileName(locOutputFileNameSubString);

  // The record is built here, in the calling thread, from its own objects; only the writing
  // takes the lock.
  zohm_r::ZOHM record;
  zohm_r::ReconstructedPhysicsEvent& event = record.addReconstructedPhysicsEvents(1, -1).front();
  const mota::JEvent& current = locEventLoop->GetJEvent();
  event.setRunNo(current.GetRunNumber());
  event.setEventNo(Low32(current.GetEventNumber()));

  WriteReactions(locEventLoop, reactions, event);
  for (const DRFTime* rf : rf_times)
    event.addRFtimes(1, -1).front().setTsync(F(rf->dTime));
  for (const DBeamPhoton* photon : photons) {
    if (photon->t0_detector() == SYS_TAGM) {
      zohm_r::TagmBeamPhoton& tagged = event.addTagmBeamPhotons(1, -1).front();
      tagged.setT(F(photon->time()));
      tagged.setE(F(photon->energy()));
    } else if (photon->t0_detector() == SYS_TAGH) {
      zohm_r::TaghBeamPhoton& tagged = event.addTaghBeamPhotons(1, -1).front();
      tagged.setT(F(photon->time()));
      tagged.setE(F(photon->energy()));
    }
  }
  for (const DFCALShower* s : fcal_showers) {
    zohm_r::FcalShower& shower = event.addFcalShowers(1, -1).front();
    const DVector3 pos = s->getPosition(), err = s->getPositionError();
    shower.setX(F(pos.X()));
    shower.setY(F(pos.Y()));
    shower.setZ(F(pos.Z()));
    shower.setT(F(s->getTime()));
    shower.setE(F(s->getEnergy()));
    shower.setXerr(F(err.X()));
    shower.setYerr(F(err.Y()));
    shower.setZerr(F(err.Z()));
    shower.setEerr(F(fcal::EnergyError(s->getEnergy())));
    shower.setTerr(F(fcal::TimeError(s->getEnergy())));
  }
  for (const DBCALShower* s : bcal_showers) {
    zohm_r::BcalShower& shower = event.addBcalShowers(1, -1).front();
    shower.setX(s->x);
    shower.setY(s->y);
    shower.setZ(s->z);
    shower.setT(s->t);
    shower.setE(s->E);
    shower.setXerr(s->xErr);
    shower.setYerr(s->yErr);
    shower.setZerr(s->zErr);
    shower.setTerr(s->tErr);
    shower.setEerr(F(bcal::EnergyError(s->E)));
    shower.addBcalClusters(1, -1).front().setNcell(s->N_cell);
  }
  for (const DTOFPoint* p : tof_points) {
    zohm_r::TofPoint& point = event.addTofPoints(1, -1).front();
    point.setX(F(p->pos.X()));
    point.setY(F(p->pos.Y()));
    point.setZ(F(p->pos.Z()));
    point.setT(p->t);
    point.setDE(p->dE);
    point.addTofStatuses(1, -1).front().setStatus(p->dHorizontalBar + kBarUnit * p->dVerticalBar +
                                                  kHorizontalStatusUnit * p->dHorizontalBarStatus +
                                                  kVerticalStatusUnit * p->dVerticalBarStatus);
  }
  for (const DSCHit* h : sc_hits) {
    zohm_r::StartHit& hit = event.addStartHits(1, -1).front();
    hit.setSector(h->sector);
    hit.setT(h->t);
    hit.setDE(h->dE);
  }
  for (const DTrackTimeBased* track : tracks)
    WriteTrack(*track, event);
  for (const DMCTrigger* trigger : Fetch<DMCTrigger>(locEventLoop)) {
    zohm_r::Trigger& t = event.addTriggers(1, -1).front();
    t.setL1a(trigger->L1a_fired);
    t.setL1b(trigger->L1b_fired);
    t.setL1c(trigger->L1c_fired);
  }
  const MatchedObjects matched{tracks, bcal_showers, fcal_showers, tof_points, sc_hits};
  for (const DDetectorMatches* matches : detector_matches)
    WriteMatches(*matches, matched, event);
  return Write_RESTEvent(file_name, record);
}

jerror_t DEventWriterREST_factory::init() {
  dOutputFileBaseName = kDefaultBaseName;
  gPARMS->SetDefaultParameter("rest:FILENAME", dOutputFileBaseName, "");
  return NOERROR;
}

jerror_t DEventWriterREST_factory::evnt(mota::JEventLoop* loop, int) {
  SetFactoryFlag(PERSISTANT);
  ClearFactoryFlag(WRITE_TO_OUTPUT);
  _data.push_back(new DEventWriterREST(loop, dOutputFileBaseName));
  return NOERROR;
}
