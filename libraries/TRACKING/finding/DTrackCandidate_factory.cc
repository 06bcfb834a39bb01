#include <TRACKING/finding/DTrackCandidate_factory.h>

#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TRACKING/finding/DFinderServices.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <particleType.h>

#include <TH2F.h>

#include <algorithm>
#include <iostream>
#include <iterator>
#include <string>

#define DTC_LOG std::cerr << __FILE__ << ":" << __LINE__ << " "

namespace {

/// z (cm) on the axis where the field's direction is probed.
constexpr double kFieldProbeZ = 65.0;
/// Central candidates below this polar angle (rad) may reach the forward chambers.
constexpr double kForwardThetaMax = M_PI_4;
/// Layer given to a segment without pseudo-points when segments are ordered.
constexpr int kNoLayer = 100;
/// How far (cm) past the last forward plane the central track is swum.
constexpr double kPastLastForwardPlane = 1.0;
/// The fewest hits that fix a circle.
constexpr size_t kHitsOfACircle = 3;

}  // namespace

bool SegmentSortByLayerincreasing(const DFDCSegment* a, const DFDCSegment* b) {
  const int layer_a = a->hits.empty() ? kNoLayer : a->hits[0]->wire->layer;
  const int layer_b = b->hits.empty() ? kNoLayer : b->hits[0]->wire->layer;
  return layer_a < layer_b;
}

bool CDCHitSortByLayerincreasing(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  if (a->wire->ring != b->wire->ring) return a->wire->ring < b->wire->ring;
  if (a->wire->straw != b->wire->straw) return a->wire->straw < b->wire->straw;
  return a->dE > b->dE;
}

bool FDCHitSortByLayerincreasing(const DFDCPseudo* a, const DFDCPseudo* b) {
  if (a->wire->layer != b->wire->layer) return a->wire->layer < b->wire->layer;
  if (a->wire->wire != b->wire->wire) return a->wire->wire < b->wire->wire;
  return a->dE > b->dE;
}

DTrackCandidate_factory::DTrackCandidate_factory() = default;
DTrackCandidate_factory::~DTrackCandidate_factory() = default;

void DTrackCandidate_factory::DeleteStepper() {
  delete stepper;
  stepper = nullptr;
}

jerror_t DTrackCandidate_factory::init() {
  MAX_NUM_TRACK_CANDIDATES = 20;
  return NOERROR;
}

jerror_t DTrackCandidate_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException(
        "DTrackCandidate_factory: the event loop's application is no DApplication");
  const unsigned int run = static_cast<unsigned int>(runnumber);
  geometry = app->GetDGeometry(run);
  bfield = app->GetBfield(run);
  FactorForSenseOfRotation = bfield->GetBz(0.0, 0.0, kFieldProbeZ) > 0.0 ? -1.0 : 1.0;
  dIsNoFieldFlag = dynamic_cast<const DMagneticFieldMapNoField*>(bfield) != nullptr;
  if (dIsNoFieldFlag)
    SetFactoryFlag(NOT_OBJECT_OWNER);
  else
    ClearFactoryFlag(NOT_OBJECT_OWNER);

  double z = 0.0, dz = 0.0, rmin = 0.0, rmax = 0.0;
  geometry->GetCDCEndplate(z, dz, rmin, rmax);
  cdc_endplate.SetXYZ(0.0, 0.0, z + dz);

  // Throws, leaving the run setup, unless the loop has exactly one.
  dParticleID = nullptr;
  loop->GetSingle(dParticleID);

  TARGET_Z = finder_services::ReadTargetZ(*app, run);

  DeleteStepper();
  stepper = new DMagneticFieldStepper(bfield, 1.0);
  stepper->SetStepSize(1.0);

  std::vector<double> z_wires;
  z_last_forward_plane = geometry->GetFDCZ(z_wires) && !z_wires.empty()
                             ? *std::max_element(z_wires.begin(), z_wires.end())
                             : cdc_endplate.Z();
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIT:CORRECT_FOR_ELOSS", CORRECT_FOR_ELOSS);
  central_swim = std::make_unique<DReferenceTrajectory>(bfield);
  central_swim->SetMass(ParticleMass(PiPlus));
  central_swim->SetDGeometry(CORRECT_FOR_ELOSS ? geometry : nullptr);
  central_swim->SetZmaxTrackingBoundary(z_last_forward_plane + kPastLastForwardPlane);
  // A track that reaches the barrel's inner radius and turns back ends the fits' swims; one whose
  // circle grazes that radius on its way to the forward chambers is followed on, through what
  // matter the maps give it there.
  central_swim->Rmax_interior = central_swim->Rmax_exterior;

  DEBUG_HISTS = false;
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIND:DEBUG_HISTS", DEBUG_HISTS, "");
  if (DEBUG_HISTS) {
    app->Lock();
    match_dist =
        finder_services::FindOrMakeHistogram("match_dist", "Matching distance", 120, 0.0, 60.0, 500,
                                             0.0, 25.0, "r (cm)", "#Deltar (cm)");
    match_dist_vs_p =
        finder_services::FindOrMakeHistogram("match_dist_vs_p", "Matching distance vs p", 50, 0.0,
                                             7.0, 100, 0.0, 25.0, "p (GeV/c)", "#Deltar (cm)");
    app->Unlock("app");
  }
  MIN_NUM_HITS = 6;
  DEBUG_LEVEL = 0;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIND:MAX_NUM_TRACK_CANDIDATES", MAX_NUM_TRACK_CANDIDATES, "");
    gPARMS->SetDefaultParameter("TRKFIND:MIN_NUM_HITS", MIN_NUM_HITS, "");
    gPARMS->SetDefaultParameter("TRKFIND:DEBUG_LEVEL", DEBUG_LEVEL, "");
  }
  return NOERROR;
}

jerror_t DTrackCandidate_factory::erun() {
  DeleteStepper();
  return NOERROR;
}

jerror_t DTrackCandidate_factory::fini() {
  DeleteStepper();
  return NOERROR;
}

void DTrackCandidate_factory::PassOnCentral(const DTrackCandidate* cdccan,
                                            std::vector<unsigned int>& used_cdc_hits) {
  auto* can = new DTrackCandidate;
  can->setMomentum(cdccan->momentum());
  can->setPosition(cdccan->position());
  can->setCharge(cdccan->charge());
  AttachCDCHits(can, cdccan, SortedCDCHits(cdccan), used_cdc_hits);
  can->chisq = cdccan->chisq;
  can->Ndof = cdccan->Ndof;
  trackcandidates.push_back(can);
}

void DTrackCandidate_factory::PassOnForward(const DTrackCandidate* fdccan,
                                            const std::vector<const DFDCSegment*>& segments) {
  auto* can = new DTrackCandidate;
  can->setMomentum(fdccan->momentum());
  can->setPosition(fdccan->position());
  can->setCharge(fdccan->charge());
  can->chisq = fdccan->chisq;
  can->Ndof = fdccan->Ndof;
  for (const DFDCSegment* segment : segments) {
    for (const DFDCPseudo* hit : segment->hits)
      can->AddAssociatedObject(hit);
  }
  trackcandidates.push_back(can);
}

jerror_t DTrackCandidate_factory::evnt(mota::JEventLoop* loop, int) {
  if (dIsNoFieldFlag) {
    std::vector<const DTrackCandidate*> straight;
    loop->Get(straight, "StraightLine");
    _data.clear();
    for (const DTrackCandidate* can : straight)
      _data.push_back(const_cast<DTrackCandidate*>(can));
    return NOERROR;
  }

  cdctrackcandidates.clear();
  fdctrackcandidates.clear();
  trackcandidates.clear();
  mycdchits.clear();
  loop->Get(cdctrackcandidates, "CDC");
  loop->Get(fdctrackcandidates, "FDCCathodes");
  loop->Get(mycdchits);
  DropReturningArms(loop);

  std::vector<unsigned int> used_cdc_hits(mycdchits.size(), 0);
  std::vector<int> forward_matches(fdctrackcandidates.size(), 0);
  int num_fdc_cands_remaining = static_cast<int>(fdctrackcandidates.size());

  // Central candidates that may reach the forward chambers, with their end-plate crossings.
  std::vector<unsigned int> cdc_forward_ids;
  std::vector<DVector3> cdc_endplate_projections;
  std::vector<unsigned int> cdc_backward_ids;
  for (unsigned int i = 0; i < cdctrackcandidates.size(); ++i) {
    const DTrackCandidate* cdccan = cdctrackcandidates[i];
    if (cdccan->momentum().Theta() < kForwardThetaMax && !fdctrackcandidates.empty()) {
      stepper->SetCharge(cdccan->charge());
      DVector3 pos = cdccan->position();
      DVector3 mom = cdccan->momentum();
      stepper->SwimToPlane(pos, mom, cdc_endplate, DVector3(0.0, 0.0, 1.0), nullptr);
      cdc_forward_ids.push_back(i);
      cdc_endplate_projections.push_back(pos);
    } else {
      cdc_backward_ids.push_back(i);
    }
  }

  if (!cdc_forward_ids.empty() && !fdctrackcandidates.empty()) {
    int num_forward_cdc_cands_remaining = static_cast<int>(cdc_forward_ids.size());
    for (size_t j = 0; j < fdctrackcandidates.size(); ++j) {
      if (num_forward_cdc_cands_remaining == 0) break;
      const DTrackCandidate* fdccan = fdctrackcandidates[j];
      const std::vector<const DFDCSegment*> segments = SortedSegments(fdccan);
      if (segments.empty() || segments[0]->package != 0) continue;
      if (DEBUG_LEVEL >= 1) DTC_LOG << "Attempting FDC/CDC matching method #1..." << std::endl;
      bool matched = MatchMethod1(fdccan, cdc_forward_ids, cdc_endplate_projections, used_cdc_hits);
      if (!matched) {
        if (DEBUG_LEVEL >= 1) DTC_LOG << "Attempting FDC/CDC matching method #2..." << std::endl;
        matched = MatchMethod2(fdccan, cdc_forward_ids, cdc_endplate_projections, used_cdc_hits);
      }
      if (matched) {
        if (DEBUG_LEVEL >= 1) DTC_LOG << "... matched to FDC candidate #" << j << std::endl;
        forward_matches[j] = 1;
        --num_fdc_cands_remaining;
        --num_forward_cdc_cands_remaining;
      }
    }
  }

  std::vector<int> cdc_forward_matches(cdc_forward_ids.size(), 0);
  for (size_t i = 0; i < cdc_forward_ids.size(); ++i) {
    if (DEBUG_LEVEL >= 1) DTC_LOG << "Attempting FDC/CDC matching method #3..." << std::endl;
    if (MatchMethod3(cdctrackcandidates[cdc_forward_ids[i]], forward_matches, used_cdc_hits)) {
      --num_fdc_cands_remaining;
      cdc_forward_matches[i] = 1;
      if (DEBUG_LEVEL >= 1) DTC_LOG << "... matched to CDC candidate #" << i << std::endl;
    }
  }
  if (num_fdc_cands_remaining > 0) {
    for (size_t i = 0; i < cdc_forward_ids.size(); ++i) {
      if (num_fdc_cands_remaining == 0) break;
      if (cdc_forward_matches[i] != 0) continue;
      if (MatchMethod8(cdctrackcandidates[cdc_forward_ids[i]], forward_matches, used_cdc_hits)) {
        cdc_forward_matches[i] = 1;
        --num_fdc_cands_remaining;
      }
    }
  }
  // What methods 3 and 8 left of the forward central candidates, as the backward ones below.
  for (size_t i = 0; i < cdc_forward_ids.size(); ++i) {
    if (cdc_forward_matches[i] != 0) continue;
    if (num_fdc_cands_remaining > 0 &&
        MatchForwardHelixToCentral(cdc_forward_ids[i], forward_matches, used_cdc_hits))
      --num_fdc_cands_remaining;
    else
      PassOnCentral(cdctrackcandidates[cdc_forward_ids[i]], used_cdc_hits);
  }
  for (unsigned int id : cdc_backward_ids) {
    const DTrackCandidate* cdccan = cdctrackcandidates[id];
    if (num_fdc_cands_remaining > 0 &&
        (MatchMethod8(cdccan, forward_matches, used_cdc_hits) ||
         MatchForwardHelixToCentral(id, forward_matches, used_cdc_hits)))
      --num_fdc_cands_remaining;
    else
      PassOnCentral(cdccan, used_cdc_hits);
  }

  MatchForwardPieces(forward_matches, num_fdc_cands_remaining);
  Publish();
  return NOERROR;
}

/// A central candidate of a track that leaves the chamber through its end plate after a few
/// stereo straws may carry a dip, and so a direction, far from the track's: it then stands among
/// the backward candidates, out of reach of the forward matches, or among the forward ones with a
/// helix that passes the forward points far off. The test of method 2 reads only the central
/// hits, against the helix of a forward candidate carried back through the chamber, so it joins
/// the two whatever the central dip. The forward candidate may start in any package: a slow track
/// at 30 degrees may leave too few points near the beam line in the first packages, or pass them
/// beyond their outer edge, and be found from a later one on.
bool DTrackCandidate_factory::MatchForwardHelixToCentral(unsigned int cdc_index,
                                                         std::vector<int>& forward_matches,
                                                         std::vector<unsigned int>& used_cdc_hits) {
  for (size_t j = 0; j < fdctrackcandidates.size(); ++j) {
    if (forward_matches[j] != 0) continue;
    const std::vector<const DFDCSegment*> segments = SortedSegments(fdctrackcandidates[j]);
    if (segments.empty()) continue;
    std::vector<unsigned int> central{cdc_index};
    std::vector<DVector3> unused_projections(1);
    if (MatchMethod2(fdctrackcandidates[j], central, unused_projections, used_cdc_hits)) {
      forward_matches[j] = 1;
      return true;
    }
  }
  return false;
}

void DTrackCandidate_factory::MatchForwardPieces(std::vector<int>& forward_matches,
                                                 int& num_fdc_cands_remaining) {
  if (num_fdc_cands_remaining >= 2) {
    for (size_t j = 0; j < fdctrackcandidates.size(); ++j) {
      if (num_fdc_cands_remaining <= 0) break;
      if (forward_matches[j] != 0) continue;
      if (MatchMethod4(fdctrackcandidates[j], forward_matches, num_fdc_cands_remaining)) {
        forward_matches[j] = 1;
        --num_fdc_cands_remaining;
      }
    }
  }
  if (num_fdc_cands_remaining == 0) return;

  // A forward candidate of two or more segments that continues a built candidate one package
  // downstream, such as the last two packages of a track whose first two joined its central
  // circle, extends that candidate before the rest are passed on alone.
  for (size_t i = 0, built = trackcandidates.size(); i < built; ++i) {
    ExtendDownstream(trackcandidates[i], forward_matches, num_fdc_cands_remaining, 2);
    if (num_fdc_cands_remaining == 0) return;
  }
  DropLaterPieces(forward_matches, num_fdc_cands_remaining, 2);
  for (size_t j = 0; j < fdctrackcandidates.size(); ++j) {
    if (forward_matches[j] != 0) continue;
    std::vector<const DFDCSegment*> segments;
    fdctrackcandidates[j]->GetT(segments);
    if (segments.size() < 2) continue;
    PassOnForward(fdctrackcandidates[j], segments);
    forward_matches[j] = 1;
    --num_fdc_cands_remaining;
  }

  if (num_fdc_cands_remaining > 0) {
    // Method 7 may append nothing, but walk by index: the list is not changed meanwhile.
    for (size_t i = 0; i < trackcandidates.size(); ++i) {
      MatchMethod7(trackcandidates[i], forward_matches, num_fdc_cands_remaining);
      if (num_fdc_cands_remaining == 0) return;
    }
  }
  if (num_fdc_cands_remaining <= 0) return;
  DropLaterPieces(forward_matches, num_fdc_cands_remaining, 1);

  for (unsigned int k = 0; k < fdctrackcandidates.size(); ++k) {
    if (num_fdc_cands_remaining <= 0) break;
    if (forward_matches[k] != 0) continue;
    const DTrackCandidate* fdccan = fdctrackcandidates[k];
    std::vector<const DFDCSegment*> segments;
    fdccan->GetT(segments);
    if (segments.empty()) continue;
    if (MatchMethod9(k, fdccan, segments[0], fdctrackcandidates, forward_matches)) {
      if (DEBUG_LEVEL >= 1) DTC_LOG << "Matched FDC segments using method #9" << std::endl;
      num_fdc_cands_remaining -= 2;
    } else if (MatchMethod10(k, fdccan, segments[0], fdctrackcandidates, forward_matches)) {
      if (DEBUG_LEVEL >= 1) DTC_LOG << "Matched FDC segments using method #10" << std::endl;
      num_fdc_cands_remaining -= 2;
    } else {
      PassOnForward(fdccan, {segments[0]});
    }
  }
}

std::vector<const mota::JObject*> DTrackCandidate_factory::HitsOf(const DTrackCandidate& can) {
  std::vector<const DFDCPseudo*> points;
  std::vector<const DCDCTrackHit*> straws;
  can.GetT(points);
  can.GetT(straws);
  std::vector<const mota::JObject*> hits(points.begin(), points.end());
  hits.insert(hits.end(), straws.begin(), straws.end());
  std::sort(hits.begin(), hits.end());
  return hits;
}

// A candidate made of other candidates' hits and one or two of its own, such as the stereo straws
// of a stiff track with two noise straws inside them read as a slow circle, is no track of its
// own: its own hits are too few to fix a circle. Of two candidates that share hits, the smaller is
// judged by the hits that no larger one holds (of two of one size, the later by the earlier's).
// A candidate with no hit of its own is the same track given twice, which the count filter counts.
bool DTrackCandidate_factory::OthersHits(
    size_t i, const std::vector<std::vector<const mota::JObject*>>& hits) {
  std::vector<const mota::JObject*> own = hits[i];
  for (size_t j = 0; j < hits.size(); ++j) {
    if (j == i || hits[j].size() < hits[i].size() || (hits[j].size() == hits[i].size() && j > i))
      continue;
    std::vector<const mota::JObject*> rest;
    std::set_difference(own.begin(), own.end(), hits[j].begin(), hits[j].end(),
                        std::back_inserter(rest));
    own.swap(rest);
  }
  return !own.empty() && own.size() < hits[i].size() && own.size() < kHitsOfACircle;
}

void DTrackCandidate_factory::Publish() {
  std::vector<std::vector<const mota::JObject*>> hits(trackcandidates.size());
  for (size_t i = 0; i < trackcandidates.size(); ++i)
    hits[i] = HitsOf(*trackcandidates[i]);
  for (size_t i = 0; i < trackcandidates.size(); ++i) {
    DTrackCandidate* can = trackcandidates[i];
    if (static_cast<int>(hits[i].size()) < MIN_NUM_HITS || OthersHits(i, hits))
      delete can;
    else
      _data.push_back(can);
  }
  trackcandidates.clear();

  if (MAX_NUM_TRACK_CANDIDATES >= 0 && static_cast<int>(_data.size()) > MAX_NUM_TRACK_CANDIDATES) {
    if (DEBUG_LEVEL >= 1)
      DTC_LOG << "Number of candidates = " << _data.size() << " > " << MAX_NUM_TRACK_CANDIDATES
              << " --- skipping track fitting! " << std::endl;
    for (DTrackCandidate* can : _data)
      delete can;
    _data.clear();
    return;
  }
  for (DTrackCandidate* can : _data)
    finder_services::SetHitPatterns(*dParticleID, can);
}
