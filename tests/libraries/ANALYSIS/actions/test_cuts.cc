// Every cut cuts: one combination of gamma p -> pi+ pi- p (or a fitted one where the cut needs
// fit results), changed by each case to pass or fail the cut as its rule says.
#include "../../ZTGEOMETRY/HitTestKit.h"
#include "ComboKit.h"

#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/actions/DCutAction_OneVertexKinFit.h>
#include <ANALYSIS/actions/DCutAction_TrackHitPattern.h>
#include <ANALYSIS/actions/DCutActions.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALGeometry_factory.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitResults.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_factory.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFGeometry_factory.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using combo_kit::Filled;

jerror_t CutLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DTrackWireBased>());
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  loop->AddFactory(new mota::JFactory<DSCHit>());
  loop->AddFactory(new mota::JFactory<DTOFPoint>());
  loop->AddFactory(new mota::JFactory<DFCALShower>());
  loop->AddFactory(new mota::JFactory<DBCALShower>());
  loop->AddFactory(new DFCALGeometry_factory());
  loop->AddFactory(new DTOFGeometry_factory());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DAnalysisUtilities_factory());
  return NOERROR;
}

/// The event of one case: gamma p -> pi+ pi- p, each particle leaving the target centre, with
/// identification and tracking fits, detector matches, start and end times, a time-based track
/// with hit patterns and chamber dE/dx, an RF bunch and (for a fitted reaction) fit results.
struct Event {
  explicit Event(DKinFitType fit = d_NoFit) {
    kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}}, fit);
    beam = kit.Beam(9.0);
    for (const auto& made :
         {kit.Charged(PiPlus, {0.3, 0.2, 2.0}), kit.Charged(PiMinus, {-0.1, -0.4, 3.0}),
          kit.Charged(Proton, {-0.2, 0.2, 0.4})}) {
      auto* hypothesis = const_cast<DChargedTrackHypothesis*>(
          static_cast<const DChargedTrackHypothesis*>(made.particle));
      hypothesis->dFOM = 0.5;
      hypothesis->dNDF = 2;
      hypothesis->dChiSq = 1.386;  // P(1.386, 2) = 0.5
      hypothesis->dChiSq_Track = 10.0;
      hypothesis->dNDF_Track = 10;
      hypothesis->dSCHitMatchParams.dTrack = hypothesis;
      hypothesis->setT0(0.0, 0.1, SYS_RF);
      hypothesis->setT1(10.0, 0.1, SYS_TOF);
      hypothesis->setTime(0.2);
      auto* track = kit.Keep<DTrackTimeBased>();
      track->dCDCRings = 0xFFFF;  // rings 1 to 16: superlayers 1 to 4 full
      track->dFDCPlanes = 0;
      track->ddEdx_CDC = 2.0e-6;  // 2 keV/cm
      track->dNumHitsUsedFordEdx_CDC = 10;
      hypothesis->AddAssociatedObject(track);
      hypotheses.push_back(hypothesis);
      filled.push_back(made);
    }
    bunch.dTimeSource = SYS_RF;
    bunch.dTime = 0.0;
    bunch.dNumParticleVotes = 3;
    fit_results.dConfidenceLevel = 0.5;
  }
  /// The combination, built after the case's changes.
  const DParticleCombo* Combo(bool with_fit = false) {
    DParticleCombo* combo = kit.Combo(beam, kit.Target(), {filled});
    combo->Set_EventRFBunch(&bunch);
    if (with_fit) combo->Set_KinFitResults(&fit_results);
    return combo;
  }
  DChargedTrackHypothesis& pip() { return *hypotheses[0]; }
  DChargedTrackHypothesis& pim() { return *hypotheses[1]; }
  DChargedTrackHypothesis& proton() { return *hypotheses[2]; }
  DTrackTimeBased& track(size_t k) {
    const DTrackTimeBased* found = nullptr;
    hypotheses[k]->GetSingle(found);
    return const_cast<DTrackTimeBased&>(*found);
  }

  combo_kit::Kit kit;
  DBeamPhoton* beam;
  std::vector<DChargedTrackHypothesis*> hypotheses;
  std::vector<Filled> filled;
  DEventRFBunch bunch;
  DKinFitResults fit_results;
};

/// beam + target - the three particles, as the case's event has them.
TLorentzVector Missing(Event& e) {
  TLorentzVector sum = e.beam->lorentzMomentum() + TLorentzVector(0, 0, 0, ParticleMass(Proton));
  for (const DChargedTrackHypothesis* h : e.hypotheses)
    sum -= h->lorentzMomentum();
  return sum;
}

struct Case {
  const char* name;
  std::function<std::unique_ptr<DAnalysisAction>(Event&)> cut;
  std::function<void(Event&)> change;
  bool passes;
  DKinFitType fit = d_NoFit;
  bool with_fit = false;
};

class Cuts : public ::testing::Test {
 protected:
  Cuts() : loop({CutLoop}) {
    for (const char* key : {"DTrackTimeBased", "DTrackWireBased", "DSCHit", "DTOFPoint",
                            "DFCALShower", "DBCALShower", "DTrackFinder"})
      loop.source.Supply(key);
    mota::JEventLoop* event_loop = loop.loop.get();
    loop.source.Add("DTrackFinder", [event_loop] { return new DTrackFinder(event_loop); });
  }
  bool Run(const Case& c) {
    Event event(c.fit);
    c.change(event);
    std::unique_ptr<DAnalysisAction> cut = c.cut(event);
    loop.Event(1, ++event_number_);
    cut->Initialize(loop.loop.get());
    return (*cut)(loop.loop.get(), event.Combo(c.with_fit));
  }
  hit_test::Loop loop;
  uint64_t event_number_ = 0;
};

template <class Cut, class... Args>
std::function<std::unique_ptr<DAnalysisAction>(Event&)> Make(Args... args) {
  return [=](Event& e) { return std::make_unique<Cut>(e.kit.reaction(), args...); };
}
const auto kNoChange = [](Event&) {};
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(Cuts, EveryCutPassesAndFailsByItsRule) {
  const std::vector<Case> cases = {
      {"PIDFOM passes 0.5", Make<DCutAction_PIDFOM>(Unknown, PiPlus, 0.1, false), kNoChange, true},
      {"PIDFOM fails 0.05", Make<DCutAction_PIDFOM>(Unknown, PiPlus, 0.1, false),
       [](Event& e) { e.pip().dFOM = 0.05; }, false},
      {"PIDFOM ignores other types", Make<DCutAction_PIDFOM>(Unknown, PiPlus, 0.1, false),
       [](Event& e) { e.pim().dFOM = 0.0; }, true},
      {"PIDFOM skips steps of another initial type",
       Make<DCutAction_PIDFOM>(Pi0, PiPlus, 0.1, false), [](Event& e) { e.pip().dFOM = 0.0; },
       true},
      {"PIDFOM without NDF passes", Make<DCutAction_PIDFOM>(Unknown, PiPlus, 0.1, false),
       [](Event& e) { e.pip().dNDF = 0, e.pip().dFOM = 0.0; }, true},
      {"PIDFOM without NDF fails when cut", Make<DCutAction_PIDFOM>(Unknown, PiPlus, 0.1, true),
       [](Event& e) { e.pip().dNDF = 0; }, false},
      {"detector match everywhere", Make<DCutAction_AllTracksHaveDetectorMatch>(), kNoChange, true},
      {"a track without match", Make<DCutAction_AllTracksHaveDetectorMatch>(),
       [](Event& e) { e.pim().dSCHitMatchParams.dTrack = nullptr; }, false},
      {"combined PID: P(4.16, 6) = 0.65", Make<DCutAction_CombinedPIDFOM>(0.6, false), kNoChange,
       true},
      {"combined PID: one bad chi-square", Make<DCutAction_CombinedPIDFOM>(0.01, false),
       [](Event& e) { e.proton().dChiSq = 40.0; }, false},
      {"combined PID: no NDF, cut", Make<DCutAction_CombinedPIDFOM>(0.01, true),
       [](Event& e) {
         for (auto* h : e.hypotheses)
           h->dNDF = 0;
       },
       false},
      {"each PID: all 0.5", Make<DCutAction_EachPIDFOM>(0.4, false), kNoChange, true},
      {"each PID: the proton 0.3", Make<DCutAction_EachPIDFOM>(0.4, false),
       [](Event& e) { e.proton().dFOM = 0.3; }, false},
      {"tracking: P(30, 30) = 0.47", Make<DCutAction_CombinedTrackingFOM>(0.4), kNoChange, true},
      {"tracking: P(30, 30) below 0.5", Make<DCutAction_CombinedTrackingFOM>(0.5), kNoChange,
       false},
      {"vertex z in [50, 80]", Make<DCutAction_AllVertexZ>(50.0, 80.0), kNoChange, true},
      {"one vertex z at 90", Make<DCutAction_AllVertexZ>(50.0, 80.0),
       [](Event& e) { e.pim().setPosition(DVector3(0, 0, 90)); }, false},
      {"tracks from one point", Make<DCutAction_MaxTrackDOCA>(Unknown, 0.5), kNoChange, true},
      {"a track 1 cm aside", Make<DCutAction_MaxTrackDOCA>(Unknown, 0.5),
       [](Event& e) { e.pip().setPosition(DVector3(0, 1, 65)); }, false},
      {"fit CL 0.5", Make<DCutAction_KinFitFOM>(0.1), kNoChange, true, d_P4Fit, true},
      {"fit CL 0.05", Make<DCutAction_KinFitFOM>(0.1),
       [](Event& e) { e.fit_results.dConfidenceLevel = 0.05; }, false, d_P4Fit, true},
      {"no fit result", Make<DCutAction_KinFitFOM>(-1.0), kNoChange, false, d_P4Fit, false},
      {"bunch with a time", Make<DCutAction_GoodEventRFBunch>(false),
       [](Event& e) { e.bunch.dNumParticleVotes = 1; }, true},
      {"one vote is not good", Make<DCutAction_GoodEventRFBunch>(true),
       [](Event& e) { e.bunch.dNumParticleVotes = 1; }, false},
      {"three votes are good", Make<DCutAction_GoodEventRFBunch>(true), kNoChange, true},
      {"the NaN bunch", Make<DCutAction_GoodEventRFBunch>(false),
       [](Event& e) { e.bunch.dTimeSource = SYS_NULL, e.bunch.dTime = kNaN; }, false},
      {"beam 9 GeV in [8, 10]", Make<DCutAction_BeamEnergy>(false, 8.0, 10.0), kNoChange, true},
      {"beam 9 GeV not in [9.5, 10]", Make<DCutAction_BeamEnergy>(false, 9.5, 10.0), kNoChange,
       false},
      {"transverse momentum 0", Make<DCutAction_TransverseMomentum>(0.05), kNoChange, true},
      {"transverse momentum 0.1", Make<DCutAction_TransverseMomentum>(0.05),
       [](Event& e) { e.pip().setMomentum(DVector3(0.4, 0.2, 2.0)); }, false},
      {"proton dE/dx 5 keV/cm above 3", Make<DCutAction_ProtonPiPlusdEdx>(3.0, false),
       [](Event& e) { e.track(2).ddEdx_CDC = 5.0e-6; }, true},
      {"proton dE/dx 2 keV/cm below 3", Make<DCutAction_ProtonPiPlusdEdx>(3.0, false), kNoChange,
       false},
      {"pi+ dE/dx 4 keV/cm above 3", Make<DCutAction_ProtonPiPlusdEdx>(3.0, false),
       [](Event& e) {
         e.track(2).ddEdx_CDC = 5.0e-6;
         e.pip().setMomentum(DVector3(0.1, 0.1, 0.5));
         e.track(0).ddEdx_CDC = 4.0e-6;
       },
       false},
      {"fast proton in the overlap, cut", Make<DCutAction_ProtonPiPlusdEdx>(3.0, true),
       [](Event& e) { e.proton().setMomentum(DVector3(0, 0, 1.5)); }, false},
      {"fast proton in the overlap, kept", Make<DCutAction_ProtonPiPlusdEdx>(3.0, false),
       [](Event& e) { e.proton().setMomentum(DVector3(0, 0, 1.5)); }, true},
      {"pion without FCAL shower", Make<DCutAction_TrackFCALShowerEOverP>(false, 0.7), kNoChange,
       true},
      {"pion E/p 0.8 looks like an electron", Make<DCutAction_TrackFCALShowerEOverP>(false, 0.7),
       [](Event& e) {
         auto* shower = e.kit.Keep<DFCALShower>();
         shower->setEnergy(0.8 * e.pip().momentum().Mag());
         e.pip().dFCALShowerMatchParams.dTrack = &e.pip();
         e.pip().dFCALShowerMatchParams.dFCALShower = shower;
       },
       false},
      {"pion E/p 0.2", Make<DCutAction_TrackFCALShowerEOverP>(false, 0.7),
       [](Event& e) {
         auto* shower = e.kit.Keep<DFCALShower>();
         shower->setEnergy(0.2 * e.pip().momentum().Mag());
         e.pip().dFCALShowerMatchParams.dTrack = &e.pip();
         e.pip().dFCALShowerMatchParams.dFCALShower = shower;
       },
       true},
      {"delta t 0.2 ns", Make<DCutAction_PIDDeltaT>(false, 0.5, Unknown, SYS_NULL), kNoChange,
       true},
      {"delta t 1 ns", Make<DCutAction_PIDDeltaT>(false, 0.5, Unknown, SYS_NULL),
       [](Event& e) { e.pim().setTime(1.0); }, false},
      {"delta t 1 ns of another system", Make<DCutAction_PIDDeltaT>(false, 0.5, Unknown, SYS_BCAL),
       [](Event& e) { e.pim().setTime(1.0); }, true},
      {"delta t 1 ns of another type", Make<DCutAction_PIDDeltaT>(false, 0.5, Proton, SYS_TOF),
       [](Event& e) { e.pim().setTime(1.0); }, true},
      {"hit pattern without gaps", Make<DCutAction_TrackHitPattern>(2u, 4u), kNoChange, true},
      {"superlayer 2 with one ring", Make<DCutAction_TrackHitPattern>(2u, 4u),
       [](Event& e) { e.track(1).dCDCRings = 0xF01F; }, false},
      {"forward package 1 with 3 planes before 2", Make<DCutAction_TrackHitPattern>(2u, 4u),
       [](Event& e) { e.track(0).dFDCPlanes = 0x0FC7; }, false},
      {"a particle without track", Make<DCutAction_TrackHitPattern>(2u, 4u),
       [](Event& e) { e.proton().ClearAssociatedObjects(); }, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c), c.passes) << c.name;
}

// The mass windows around the masses computed here from the particles' four-momenta.
TEST_F(Cuts, MassCutsAroundTheComputedMasses) {
  Event probe;
  const double missing_sq = Missing(probe).M2();
  TLorentzVector final_state;
  for (const DChargedTrackHypothesis* h : probe.hypotheses)
    final_state += h->lorentzMomentum();
  const double mass = final_state.M();
  const std::vector<Case> cases = {
      {"missing mass squared inside",
       Make<DCutAction_MissingMassSquared>(false, missing_sq - 0.01, missing_sq + 0.01), kNoChange,
       true},
      {"missing mass squared above",
       Make<DCutAction_MissingMassSquared>(false, missing_sq + 0.01, missing_sq + 0.02), kNoChange,
       false},
      {"missing mass (of |M^2|) inside",
       Make<DCutAction_MissingMass>(false, Missing(probe).M() - 0.01, Missing(probe).M() + 0.01),
       kNoChange, true},
      {"missing mass below", Make<DCutAction_MissingMass>(false, 5.0, 6.0), kNoChange, false},
      {"invariant mass of step 0 inside",
       Make<DCutAction_InvariantMass>(Gamma, false, mass - 0.01, mass + 0.01), kNoChange, true},
      {"invariant mass of step 0 outside",
       Make<DCutAction_InvariantMass>(Gamma, false, mass + 0.01, mass + 0.1), kNoChange, false},
      {"no step of that type", Make<DCutAction_InvariantMass>(Pi0, false, 0.0, 0.0), kNoChange,
       true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Run(c), c.passes) << c.name;
}

}  // namespace
