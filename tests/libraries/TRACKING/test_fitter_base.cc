// The fitting framework's base: hits reach a fitter in detector order through a hit selector,
// the fit type and mass rules of the combined entry, the mirrored-track retry, the momentum
// correction's closure without material, and the printable rows of the track records.
#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

/// A fitter that records what it was asked to fit.
class RecordingFitter : public DTrackFitter {
 public:
  RecordingFitter() : DTrackFitter(nullptr) {}
  using DTrackFitter::FitTrack;
  std::string Name() const override { return "Recording"; }
  fit_status_t FitTrack() override {
    ++fits;
    received_cdc = cdchits;
    received_fdc = fdchits;
    fit_params = input_params;
    chisq = 12.0;
    Ndof = 7;
    pulls.assign(3, pull_t(1.0, 0.1, 2.0, 3.0, 0.4, nullptr, nullptr, 0.5));
    return kFitSuccess;
  }
  double ChiSq(fit_type_t, DReferenceTrajectory*, double*, int*, std::vector<pull_t>*) override {
    return 0.0;
  }
  int fits = 0;
  std::vector<const DCDCTrackHit*> received_cdc;
  std::vector<const DFDCPseudo*> received_fdc;
};

/// A selector that returns its preset choice, in the preset order, when the trajectory's charge
/// is the accepted one; it records the input type it was asked with.
class PresetSelector : public DTrackHitSelector {
 public:
  PresetSelector() : DTrackHitSelector(nullptr) {}
  void GetCDCHits(fit_type_t type, const DReferenceTrajectory* rt,
                  const std::vector<const DCDCTrackHit*>& in, std::vector<const DCDCTrackHit*>& out,
                  int) const override {
    ++cdc_calls;
    asked_with = type;
    if (rt->q * accepted_charge <= 0) return;
    for (int i : cdc_choice)
      out.push_back(in.at(i));
  }
  void GetFDCHits(fit_type_t type, const DReferenceTrajectory* rt,
                  const std::vector<const DFDCPseudo*>& in, std::vector<const DFDCPseudo*>& out,
                  int) const override {
    asked_with = type;
    if (rt->q * accepted_charge <= 0) return;
    for (int i : fdc_choice)
      out.push_back(in.at(i));
  }
  std::vector<int> cdc_choice, fdc_choice;
  double accepted_charge = 1.0;
  mutable int cdc_calls = 0;
  mutable fit_type_t asked_with = kTimeBased;
};

class SelectorFactory : public mota::JFactory<DTrackHitSelector> {
 public:
  explicit SelectorFactory(PresetSelector* selector) : selector_(selector) {}

 private:
  jerror_t evnt(mota::JEventLoop*, int) override {
    _data.push_back(selector_);
    SetFactoryFlag(NOT_OBJECT_OWNER);
    return NOERROR;
  }
  PresetSelector* selector_;
};

/// One event: central hits on (ring, straw), forward points on (layer, wire), a selector.
struct EventFixture {
  EventFixture(std::vector<std::pair<int, int>> straws, std::vector<std::pair<int, int>> planes) {
    loop.AddFactory(new SelectorFactory(&selector));
    auto* cdc_factory = new mota::JFactory<DCDCTrackHit>();
    auto* fdc_factory = new mota::JFactory<DFDCPseudo>();
    loop.AddFactory(cdc_factory);
    loop.AddFactory(fdc_factory);
    loop.PrepareForEvent();
    std::vector<DCDCTrackHit*> cdc;
    for (auto [ring, straw] : straws) {
      DCDCWire& w = cdc_wires.emplace_back();
      w.ring = ring;
      w.straw = straw;
      cdc.push_back(new DCDCTrackHit);
      cdc.back()->wire = &w;
    }
    std::vector<DFDCPseudo*> fdc;
    for (auto [layer, wire] : planes) {
      DFDCWire& w = fdc_wires.emplace_back();
      w.layer = layer;
      w.wire = wire;
      fdc.push_back(new DFDCPseudo);
      fdc.back()->wire = &w;
    }
    cdc_factory->CopyTo(cdc);
    fdc_factory->CopyTo(fdc);
    cdc_hits.assign(cdc.begin(), cdc.end());
    fdc_hits.assign(fdc.begin(), fdc.end());
  }

  PresetSelector selector;
  std::deque<DCDCWire> cdc_wires;
  std::deque<DFDCWire> fdc_wires;
  std::vector<const DCDCTrackHit*> cdc_hits;
  std::vector<const DFDCPseudo*> fdc_hits;
  mota::JEventLoop loop;
};

DKinematicData Start(double q, double mass) {
  DKinematicData kd;
  kd.setPosition(DVector3(0.0, 0.0, 65.0));
  DVector3 p;
  p.SetMagThetaPhi(0.8, 1.2, 0.4);
  kd.setMomentum(p);
  kd.setCharge(q);
  kd.setMass(mass);
  return kd;
}

}  // namespace

// The selector's choice arrives sorted by ring then straw and by layer then wire, central first,
// duplicates kept; the fit type survives the reset, and each fit type asks for its input type.
TEST(FitterBase, FindHitsSortsChoiceAndKeepsFitType) {
  EventFixture event({{9, 1}, {5, 7}, {2, 3}, {5, 2}}, {{13, 4}, {2, 50}, {2, 8}});
  event.selector.cdc_choice = {0, 1, 2, 3, 2};
  event.selector.fdc_choice = {0, 1, 2};
  const DMagneticFieldMapConst field(0.0, 0.0, -2.0);
  DReferenceTrajectory rt(&field);
  const DKinematicData start = Start(1.0, 0.938);
  rt.Swim(start.position(), start.momentum(), 1.0);

  struct Case {
    DTrackFitter::fit_type_t fit_type;
    DTrackHitSelector::fit_type_t expected_input;
  };
  for (const Case& c : {Case{DTrackFitter::kTimeBased, DTrackHitSelector::kWireBased},
                        Case{DTrackFitter::kWireBased, DTrackHitSelector::kHelical}}) {
    RecordingFitter fitter;
    fitter.SetFitType(c.fit_type);
    EXPECT_EQ(fitter.FindHitsAndFitTrack(start, &rt, &event.loop, -1.0, 10),
              DTrackFitter::kFitSuccess);
    EXPECT_EQ(fitter.GetFitType(), c.fit_type);
    EXPECT_EQ(event.selector.asked_with, c.expected_input);
    std::vector<std::pair<int, int>> cdc_order, fdc_order;
    for (const auto* hit : fitter.received_cdc)
      cdc_order.emplace_back(hit->wire->ring, hit->wire->straw);
    for (const auto* hit : fitter.received_fdc)
      fdc_order.emplace_back(hit->wire->layer, hit->wire->wire);
    const std::vector<std::pair<int, int>> expected_cdc = {{2, 3}, {2, 3}, {5, 2}, {5, 7}, {9, 1}};
    const std::vector<std::pair<int, int>> expected_fdc = {{2, 8}, {2, 50}, {13, 4}};
    EXPECT_EQ(cdc_order, expected_cdc);
    EXPECT_EQ(fdc_order, expected_fdc);
    EXPECT_DOUBLE_EQ(fitter.GetInputParameters().mass(), 0.938);
    EXPECT_EQ(fitter.GetFitStatus(), DTrackFitter::kFitSuccess);
  }

  // A mass of 0 is a mass, not a request for the starting one.
  RecordingFitter fitter;
  fitter.FindHitsAndFitTrack(start, &rt, &event.loop, 0.0, 10);
  EXPECT_EQ(fitter.GetInputParameters().mass(), 0.0);
}

// No hit near the candidate but hits near its mirror: the fit starts from the mirrored charge and
// momentum. No hit near either: not fitted. Without central hits the central selection is never
// asked.
TEST(FitterBase, MirroredTrackRetry) {
  const DMagneticFieldMapConst field(0.0, 0.0, -2.0);
  const DKinematicData start = Start(1.0, 0.13957);
  DReferenceTrajectory rt(&field);
  rt.Swim(start.position(), start.momentum(), 1.0);
  {
    EventFixture event({{3, 1}}, {});
    event.selector.cdc_choice = {0};
    event.selector.accepted_charge = -1.0;
    RecordingFitter fitter;
    ASSERT_EQ(fitter.FindHitsAndFitTrack(start, &rt, &event.loop), DTrackFitter::kFitSuccess);
    const DKinematicData& fitted = fitter.GetInputParameters();
    EXPECT_EQ(fitted.charge(), -1.0);
    EXPECT_NEAR(fitted.momentum().Mag(), 0.8, 1e-12);
    EXPECT_NEAR(fitted.momentum().Theta(), start.momentum().Theta(), 1e-12);
    EXPECT_NEAR(std::remainder(fitted.momentum().Phi() - start.momentum().Phi() - M_PI, 2 * M_PI),
                0.0, 1e-12);
  }
  {
    EventFixture event({}, {{4, 4}});
    event.selector.fdc_choice = {0};
    event.selector.accepted_charge = 0.0;  // accepts nothing
    RecordingFitter fitter;
    EXPECT_EQ(fitter.FindHitsAndFitTrack(start, &rt, &event.loop), DTrackFitter::kFitNotDone);
    EXPECT_EQ(fitter.fits, 0);
    EXPECT_EQ(event.selector.cdc_calls, 0);
  }
}

// Reset readies the next fit but keeps the last pulls until a fit replaces them.
TEST(FitterBase, ResetKeepsPulls) {
  RecordingFitter fitter;
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.FitTrack(Start(1.0, 0.14));
  fitter.Reset();
  EXPECT_EQ(fitter.GetChisq(), 1.0e6);
  EXPECT_EQ(fitter.GetNdof(), 0);
  EXPECT_EQ(fitter.GetFitType(), DTrackFitter::kWireBased);
  EXPECT_EQ(fitter.GetPulls().size(), 3u);
}

// Without material the momentum correction swims out to the middle hit and back: the track
// returns to the beam line with the momentum it started with. Without hits nothing is touched.
TEST(FitterBase, CorrectForELossClosesWithoutMaterial) {
  for (double Bz : {-2.0, 2.0}) {
    for (double q : {-1.0, 1.0}) {
      SCOPED_TRACE(testing::Message() << "Bz=" << Bz << " q=" << q);
      const DMagneticFieldMapConst field(0.0, 0.0, Bz);
      DReferenceTrajectory rt(&field);
      DKinematicData start = Start(q, 0.938272046);
      DCDCWire wires[3];
      DCDCTrackHit hits[3];
      const double radii[3] = {30.0, 12.0, 20.0};
      for (int i = 0; i < 3; i++) {
        wires[i].ring = 1 + static_cast<int>(radii[i]);
        wires[i].origin.SetXYZ(radii[i] * std::cos(0.4 - 0.1 * q * Bz),
                               radii[i] * std::sin(0.4 - 0.1 * q * Bz), 80.0);
        wires[i].udir.SetXYZ(0, 0, 1);
        wires[i].sdir.SetXYZ(1, 0, 0);
        wires[i].tdir.SetXYZ(0, 1, 0);
        wires[i].L = 150.0;
        hits[i].wire = &wires[i];
      }
      RecordingFitter fitter;
      DVector3 pos(1, 2, 3), mom(4, 5, 6);
      EXPECT_EQ(fitter.CorrectForELoss(start, &rt, pos, mom, 0.938272046), RESOURCE_UNAVAILABLE);
      EXPECT_EQ(pos, DVector3(1, 2, 3));
      for (const auto& hit : hits)
        start.AddAssociatedObject(&hit);
      ASSERT_EQ(fitter.CorrectForELoss(start, &rt, pos, mom, 0.938272046), NOERROR);
      EXPECT_LT(pos.Perp(), 0.05);
      EXPECT_NEAR(pos.Z(), 65.0, 0.05);
      EXPECT_NEAR(mom.Mag(), 0.8, 1e-4);
      EXPECT_NEAR(mom.Angle(start.momentum()), 0.0, 1e-3);
      EXPECT_EQ(rt.GetPLossDirection(), DReferenceTrajectory::kForward);
    }
  }
}

// The five-argument density effect is the three-argument one of density x Z/A and ln I.
TEST(FitterBase, DensityEffectForms) {
  RecordingFitter fitter;
  const double p = 3.0, mass = 0.105658, density = 1.032, ZoverA = 0.53768, I = 64.7e-9;
  const double expected = fitter.CalcDensityEffect(p / mass, density * ZoverA, std::log(I));
  EXPECT_GT(expected, 0.0);
  EXPECT_DOUBLE_EQ(fitter.CalcDensityEffect(p, mass, density, ZoverA, I), expected);
  EXPECT_DOUBLE_EQ(fitter.CalcDensityEffect(p, mass, density * ZoverA, std::log(I)), expected);
}

// The probability selectors' order: outer ring first, then higher weight.
TEST(FitterBase, SelectorWeightOrder) {
  DCDCWire ring2, ring3, ring4;
  ring2.ring = 2;
  ring3.ring = 3;
  ring4.ring = 4;
  DCDCTrackHit h2, h3, h4a, h4b;
  h2.wire = &ring2;
  h3.wire = &ring3;
  h4a.wire = &ring4;
  h4b.wire = &ring4;
  EXPECT_TRUE(DTrackHitSelector_cdchit_cmp({0.9, &h3}, {0.99, &h2}));
  EXPECT_FALSE(DTrackHitSelector_cdchit_cmp({0.99, &h2}, {0.9, &h3}));
  EXPECT_TRUE(DTrackHitSelector_cdchit_cmp({0.8, &h4a}, {0.3, &h4b}));
  EXPECT_FALSE(DTrackHitSelector_cdchit_cmp({0.3, &h4a}, {0.8, &h4b}));
}

// The track records' own columns: 32-bit signed identifiers, the real-data truth match.
TEST(FitterBase, TrackRecordRows) {
  DTrackWireBased wb;
  wb.candidateid = 3;
  wb.Ndof = 11;
  mota::JObject::Row row;
  wb.toStrings(row);
  ASSERT_GE(row.size(), 3u);
  EXPECT_EQ(row[row.size() - 3], (std::pair<std::string, std::string>("candidate", "3")));
  EXPECT_EQ(row.back(), (std::pair<std::string, std::string>("Ndof", "11")));

  DTrackTimeBased tb;
  tb.trackid = 0x12345678FFFFFFF0ull;
  tb.candidateid = 2;
  row.clear();
  tb.toStrings(row);
  ASSERT_GE(row.size(), 7u);
  const size_t n = row.size();
  EXPECT_EQ(row[n - 7].second, "2");
  EXPECT_EQ(row[n - 6], (std::pair<std::string, std::string>("wirebased", "-16")));
  EXPECT_EQ(row[n - 2], (std::pair<std::string, std::string>("MCMatchID", "-1")));
  EXPECT_EQ(row[n - 1], (std::pair<std::string, std::string>("#HitsMCMatched", "0")));
}
