// One simulated record with every kind of hit and truth: every object the source makes, under
// the tags it serves, with its values; and the links between smeared and truth hits.
#include "SourceTestKit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace source_test;

namespace {

constexpr int kRun = 30000;

/// A record with one element of each detector's hits, truth hits and truth points; the
/// numbers are distinct, so a value read from the wrong attribute shows.
void FullRecord(zohm_s::ZOHM& record, int) {
  zohm_s::PhysicsEvent& event = NewEvent(record, 17, kRun);
  zohm_s::Reaction& reaction = event.addReactions(1, -1).front();
  reaction.setType(4);
  reaction.setWeight(0.5f);
  zohm_s::Beam& beam = reaction.addBeams(1, -1).front();
  zohm_s::Momentum& beam_p = beam.addMomenta(1, -1).front();
  beam_p.setE(9.0f);
  beam_p.setPz(9.0f);
  beam.addPropertiesList(1, -1).front().setMass(0.0f);
  zohm_s::Target& target = reaction.addTargets(1, -1).front();
  target.addMomenta(1, -1).front().setE(0.938272f);
  zohm_s::Properties& target_properties = target.addPropertiesList(1, -1).front();
  target_properties.setMass(0.938272f);
  target_properties.setCharge(1);
  zohm_s::Vertex& vertex = reaction.addVertices(1, -1).front();
  zohm_s::Origin& origin = vertex.addOrigins(1, -1).front();
  origin.setT(2.0f);
  origin.setVz(70.0f);
  zohm_s::Product& product = vertex.addProducts(1, -1).front();
  product.setType(PiPlus);
  product.setId(1);
  product.setPdgtype(211);
  zohm_s::Momentum& pion = product.addMomenta(1, -1).front();
  pion.setPx(0.3f);
  pion.setPz(0.4f);
  pion.setE(std::sqrt(0.25f + 0.13957f * 0.13957f));

  zohm_s::HitView& view = event.addHitViews(1, -1).front();
  zohm_s::CentralDC& cdc = view.addCentralDCs(1, -1).front();
  zohm_s::CdcStraw& straw = cdc.addCdcStraws(1, -1).front();
  straw.setRing(3);
  straw.setStraw(44);
  straw.addCdcStrawHits(1, -1).front().setT(101.0f);
  zohm_s::CdcStrawTruthHit& straw_truth = straw.addCdcStrawTruthHits(1, -1).front();
  straw_truth.setT(100.0f);
  straw_truth.setD(0.3f);
  straw_truth.setItrack(1);
  zohm_s::CdcTruthPoint& cdc_point = cdc.addCdcTruthPoints(1, -1).front();
  cdc_point.setZ(80.0f);
  cdc_point.setPhi(-1.5707964f);
  cdc_point.setR(20.0f);
  cdc_point.setPrimary(true);
  cdc_point.addTrackIDs(1, -1).front().setItrack(1);

  zohm_s::FdcChamber& chamber = view.addForwardDCs(1, -1).front().addFdcChambers(1, -1).front();
  chamber.setModule(2);
  chamber.setLayer(3);
  zohm_s::FdcAnodeWire& wire = chamber.addFdcAnodeWires(1, -1).front();
  wire.setWire(96);
  zohm_s::FdcAnodeHit& anode = wire.addFdcAnodeHits(1, -1).front();
  anode.setDE(5e-6f);
  anode.setT(50.0f);
  zohm_s::FdcAnodeTruthHit& anode_truth = wire.addFdcAnodeTruthHits(1, -1).front();
  anode_truth.setDE(4e-6f);
  anode_truth.setD(0.2f);
  anode_truth.setT(49.0f);
  anode_truth.setT_unsmeared(48.0f);
  zohm_s::FdcCathodeStrip& strip = chamber.addFdcCathodeStrips(1, -1).front();
  strip.setPlane(1);
  strip.setStrip(1001);
  zohm_s::FdcCathodeHit& cathode = strip.addFdcCathodeHits(1, -1).front();
  cathode.setQ(3.0f);
  cathode.setT(51.0f);
  strip.addFdcCathodeTruthHits(1, -1).front().setQ(2.5f);
  chamber.addFdcTruthPoints(1, -1).front().setZ(250.0f);

  zohm_s::StartCntr& sc = view.addStartCntrs(1, -1).front();
  zohm_s::StcPaddle& paddle = sc.addStcPaddles(1, -1).front();
  paddle.setSector(7);
  paddle.addStcHits(1, -1).front().setT(3.0f);
  paddle.addStcTruthHits(1, -1).front().setT(2.9f);
  zohm_s::StcTruthPoint& sc_point = sc.addStcTruthPoints(1, -1).front();
  sc_point.setSector(7);
  sc_point.setZ(60.0f);

  zohm_s::BarrelEMcal& bcal = view.addBarrelEMcals(1, -1).front();
  zohm_s::BcalCell& cell = bcal.addBcalCells(1, -1).front();
  cell.setModule(5);
  cell.setLayer(2);
  cell.setSector(3);
  cell.addBcalSiPMUpHits(1, -1).front().setE(0.1f);
  cell.addBcalSiPMDownHits(1, -1).front().setE(0.2f);
  zohm_s::BcalSiPMSpectrum& spectrum = cell.addBcalSiPMSpectrums(1, -1).front();
  spectrum.setTstart(10.0f);
  spectrum.setBin_width(0.5f);
  spectrum.setVals("X2 5");
  spectrum.setEnd(1);
  spectrum.addBcalSiPMTruths(1, -1).front().setIncident_id(6);
  zohm_s::BcalfADCDigiHit& digi = cell.addBcalfADCDigiHits(1, -1).front();
  digi.setPulse_integral(1234);
  digi.setPulse_time(77);
  digi.setEnd(1);
  zohm_s::BcalTDCDigiHit& tdc = cell.addBcalTDCDigiHits(1, -1).front();
  tdc.setTime(123.9f);
  zohm_s::BcalTruthHit& cell_truth = cell.addBcalTruthHits(1, -1).front();
  cell_truth.setE(0.25f);
  cell_truth.setZLocal(-12.0f);
  zohm_s::BcalTruthShower& bcal_shower = bcal.addBcalTruthShowers(1, -1).front();
  bcal_shower.setZ(200.0f);
  bcal_shower.setE(1.5f);
  bcal.addBcalTruthIncidentParticles(1, -1).front().setPtype(1);

  zohm_s::Cerenkov& cere = view.addCerenkovs(1, -1).front();
  zohm_s::CereSection& section = cere.addCereSections(1, -1).front();
  section.setSector(2);
  section.addCereHits(1, -1).front().setPe(11.0f);
  section.addCereTruthHits(1, -1).front().setPe(12.0f);
  cere.addCereTruthPoints(1, -1).front().setZ(500.0f);

  zohm_s::DIRC& dirc = view.addDIRCs(1, -1).front();
  dirc.addDircHits(1, -1).front().setX(8.0f);
  dirc.addDircTruthPoints(1, -1).front().setZ(550.0f);

  zohm_s::ForwardTOF& tof = view.addForwardTOFs(1, -1).front();
  zohm_s::FtofCounter& counter = tof.addFtofCounters(1, -1).front();
  counter.setPlane(1);
  counter.setBar(20);
  zohm_s::FtofHit& tof_hit = counter.addFtofHits(1, -1).front();
  tof_hit.setEnd(1);
  tof_hit.setT(21.0f);
  zohm_s::FtofTruthHit& tof_truth = counter.addFtofTruthHits(1, -1).front();
  tof_truth.setEnd(1);
  tof_truth.setT(20.5f);
  zohm_s::FtofTruthExtra& extra = tof_truth.addFtofTruthExtras(1, -1).front();
  extra.setItrack(1);
  extra.setDist(30.0f);
  tof.addFtofTruthPoints(1, -1).front().setZ(606.0f);

  zohm_s::FmwpcChamber& mwpc = view.addForwardMWPCs(1, -1).front().addFmwpcChambers(1, -1).front();
  mwpc.setLayer(4);
  mwpc.setWire(60);
  mwpc.addFmwpcHits(1, -1).front().setDE(1e-5f);
  mwpc.addFmwpcTruthHits(1, -1).front().setDx(0.8f);

  zohm_s::ForwardEMcal& fcal = view.addForwardEMcals(1, -1).front();
  for (int column : {10, 29}) {  // block (29, 29) lies in the beam hole
    zohm_s::FcalBlock& block = fcal.addFcalBlocks(1, -1).front();
    block.setRow(29);
    block.setColumn(column);
    block.addFcalHits(1, -1).front().setE(0.75f);
    block.addFcalTruthHits(1, -1).front().setE(0.8f);
  }
  fcal.addFcalTruthShowers(1, -1).front().setZ(625.0f);
  fcal.addFcalTruthShowers(1, -1).front().setZ(626.0f);
  zohm_s::ComptonEMcal& ccal = view.addComptonEMcals(1, -1).front();
  for (int row : {3, 16, 4}) {  // row 16 lies outside the 16 x 16 blocks
    zohm_s::CcalBlock& block = ccal.addCcalBlocks(1, -1).front();
    block.setRow(row);
    block.setColumn(5);
    block.addCcalHits(1, -1).front().setE(0.1f * row);
  }
  ccal.addCcalTruthShowers(1, -1).front().setZ(1000.0f);

  zohm_s::Tagger& tagger = view.addTaggers(1, -1).front();
  zohm_s::MicroChannel& micro = tagger.addMicroChannels(1, -1).front();
  micro.setColumn(40);
  micro.setE(8.6f);
  zohm_s::TaggerHit& micro_hit = micro.addTaggerHits(1, -1).front();
  micro_hit.setNpe(25);
  micro_hit.setTADC(0.5f);
  zohm_s::TaggerTruthHit& micro_truth = micro.addTaggerTruthHits(1, -1).front();
  micro_truth.setE(8.61f);
  micro_truth.setDE(0.25f);
  zohm_s::HodoChannel& hodo = tagger.addHodoChannels(1, -1).front();
  hodo.setCounterId(150);
  hodo.setE(6.0f);
  hodo.addTaggerHits(1, -1).front().setNpe(30);
  hodo.addTaggerTruthHits(1, -1).front().setDE(0.25f);
  zohm_s::PairSpectrometerFine& ps = view.addPairSpectrometerFines(1, -1).front();
  zohm_s::PsTile& tile = ps.addPsTiles(1, -1).front();
  tile.setArm(1);
  tile.setColumn(77);
  tile.addPsHits(1, -1).front().setDE(0.25f);
  tile.addPsTruthHits(1, -1).front().setDE(0.25f);
  ps.addPsTruthPoints(1, -1).front().setColumn(77);
  zohm_s::PairSpectrometerCoarse& psc = view.addPairSpectrometerCoarses(1, -1).front();
  zohm_s::PscPaddle& paddle_c = psc.addPscPaddles(1, -1).front();
  paddle_c.setArm(1);
  paddle_c.setModule(6);
  paddle_c.addPscHits(1, -1).front().setDE(0.25f);
  paddle_c.addPscTruthHits(1, -1).front().setDE(0.25f);
  psc.addPscTruthPoints(1, -1).front().setModule(6);
  view.addMcTrajectorys(1, -1).front().addMcTrajectoryPoints(1, -1).front().setDE(0.002f);
  zohm_s::RFtime& rf = view.addRFtimes(1, -1).front();
  rf.setJtag("");
  rf.setTsync(1.25f);
}

class SimulatedHits : public ::testing::Test {
 protected:
  SimulatedHits() : path_(WriteFile(calibration_.dir, "full.zohm", 1, FullRecord)), loop_(path_) {
    EXPECT_EQ(loop_.Next(), NOERROR);
  }
  Calibration calibration_;
  std::string path_;
  Loop loop_;
};

TEST_F(SimulatedHits, EveryObjectComesUnderItsTags) {
  Loop& L = loop_;
  struct Count {
    const char* what;
    size_t got, expected;
  };
  const Count counts[] = {
      {"DCDCHit", L.Get<DCDCHit>().size(), 1},
      {"DCDCHit:TRUTH", L.Get<DCDCHit>("TRUTH").size(), 1},
      {"DFDCHit", L.Get<DFDCHit>().size(), 2},
      {"DFDCHit:TRUTH", L.Get<DFDCHit>("TRUTH").size(), 2},
      {"DFDCHit:CALIB", L.Get<DFDCHit>("CALIB").size(), 2},
      {"DBCALDigiHit", L.Get<DBCALDigiHit>().size(), 1},
      {"DBCALTDCDigiHit", L.Get<DBCALTDCDigiHit>().size(), 1},
      {"DBCALSiPMHit", L.Get<DBCALSiPMHit>().size(), 2},
      {"DBCALSiPMSpectrum", L.Get<DBCALSiPMSpectrum>().size(), 1},
      {"DBCALSiPMSpectrum:TRUTH", L.Get<DBCALSiPMSpectrum>("TRUTH").size(), 1},
      {"DTOFHit", L.Get<DTOFHit>().size(), 1},
      {"DTOFHitMC", L.Get<DTOFHitMC>().size(), 1},
      {"DTOFHit:TRUTH", L.Get<DTOFHit>("TRUTH").size(), 1},
      {"DTOFHitMC:TRUTH", L.Get<DTOFHitMC>("TRUTH").size(), 1},
      {"DSCHit", L.Get<DSCHit>().size(), 1},
      {"DSCHit:TRUTH", L.Get<DSCHit>("TRUTH").size(), 1},
      {"DRFTime", L.Get<DRFTime>().size(), 1},
      {"DRFTime:TRUTH", L.Get<DRFTime>("TRUTH").size(), 1},
      {"DCereHit", L.Get<DCereHit>().size(), 1},
      {"DCereHit:TRUTH", L.Get<DCereHit>("TRUTH").size(), 1},
      {"DDIRCHit", L.Get<DDIRCHit>().size(), 1},
      {"DFMWPCHit", L.Get<DFMWPCHit>().size(), 1},
      {"DMCThrown", L.Get<DMCThrown>().size(), 1},
      {"DMCReaction", L.Get<DMCReaction>().size(), 1},
      {"DBeamPhoton:MCGEN", L.Get<DBeamPhoton>("MCGEN").size(), 1},
      {"DMCTrackHit", L.Get<DMCTrackHit>().size(), 9},  // all but the compact calorimeter's
      {"DMCTrajectoryPoint", L.Get<DMCTrajectoryPoint>().size(), 1},
      {"DDIRCTruthHit", L.Get<DDIRCTruthHit>().size(), 1},
      {"DFMWPCTruthHit", L.Get<DFMWPCTruthHit>().size(), 1},
      {"DSCTruthHit", L.Get<DSCTruthHit>().size(), 1},
      {"DTOFTruth", L.Get<DTOFTruth>().size(), 1},
      {"DBCALTruthCell", L.Get<DBCALTruthCell>().size(), 1},
      {"DBCALTruthShower", L.Get<DBCALTruthShower>().size(), 1},
      {"DBCALIncidentParticle", L.Get<DBCALIncidentParticle>().size(), 1},
      {"DFCALHit", L.Get<DFCALHit>().size(), 1},
      {"DFCALHit:TRUTH", L.Get<DFCALHit>("TRUTH").size(), 1},
      {"DCCALHit", L.Get<DCCALHit>().size(), 2},
      {"DCCALHit:TRUTH", L.Get<DCCALHit>("TRUTH").size(), 0},
      {"DFCALTruthShower", L.Get<DFCALTruthShower>().size(), 2},
      {"DCCALTruthShower", L.Get<DCCALTruthShower>().size(), 1},
      {"DTAGMHit", L.Get<DTAGMHit>().size(), 1},
      {"DTAGMHit:TRUTH", L.Get<DTAGMHit>("TRUTH").size(), 1},
      {"DTAGHHit", L.Get<DTAGHHit>().size(), 1},
      {"DTAGHHit:TRUTH", L.Get<DTAGHHit>("TRUTH").size(), 1},
      {"DPSHit", L.Get<DPSHit>().size(), 1},
      {"DPSHit:TRUTH", L.Get<DPSHit>("TRUTH").size(), 1},
      {"DPSCHit", L.Get<DPSCHit>().size(), 1},
      {"DPSCHit:TRUTH", L.Get<DPSCHit>("TRUTH").size(), 1},
      {"DPSTruthHit", L.Get<DPSTruthHit>().size(), 1},
      {"DPSCTruthHit", L.Get<DPSCTruthHit>().size(), 1},
  };
  for (const Count& c : counts)
    EXPECT_EQ(c.got, c.expected) << c.what;
}

TEST_F(SimulatedHits, ValuesComeFromTheirAttributes) {
  Loop& L = loop_;
  const DCDCHit* straw = L.Get<DCDCHit>().at(0);
  EXPECT_EQ(straw->ring, 3);
  EXPECT_EQ(straw->straw, 44);
  EXPECT_EQ(straw->t, 101.0f);
  const DCDCHit* truth = nullptr;
  straw->GetSingle(truth);
  ASSERT_NE(truth, nullptr);
  EXPECT_EQ(truth->d, 0.3f);
  EXPECT_EQ(truth->itrack, 1);

  // Wire 96 of module 2, layer 3: r = 47.5 cm, gPlane 17, gLayer 6; strip 1001 is strip 1.
  for (const char* tag : {"", "TRUTH", "CALIB"}) {
    const auto hits = L.Get<DFDCHit>(tag);
    ASSERT_EQ(hits.size(), 2u) << tag;
    EXPECT_EQ(hits[0]->type, 0) << tag;
    EXPECT_EQ(hits[0]->r, 47.5f) << tag;
    EXPECT_EQ(hits[0]->gPlane, 17) << tag;
    EXPECT_EQ(hits[0]->gLayer, 6) << tag;
    EXPECT_EQ(hits[1]->type, 1) << tag;
    EXPECT_EQ(hits[1]->element, 1) << tag;
    EXPECT_FLOAT_EQ(hits[1]->r, -47.81685f) << tag;
    EXPECT_EQ(hits[1]->gPlane, 16) << tag;
  }
  EXPECT_EQ(L.Get<DFDCHit>("TRUTH")[0]->t, 49.0f);  // the smeared-time attribute, not t_unsmeared
  EXPECT_EQ(L.Get<DFDCHit>("TRUTH")[0]->d, 0.2f);
  EXPECT_EQ(L.Get<DFDCHit>()[1]->pulse_height, 3.0f);
  EXPECT_FLOAT_EQ(L.Get<DFDCHit>("CALIB")[1]->q, GainU(1) * 3.0f);
  EXPECT_EQ(L.Get<DFDCHit>("CALIB")[1]->pulse_height, 0.0f);
  EXPECT_EQ(L.Get<DFDCHit>("CALIB")[0]->q, L.Get<DFDCHit>()[0]->q);

  const DBCALDigiHit* digi = L.Get<DBCALDigiHit>().at(0);
  EXPECT_EQ(digi->pulse_integral, 1234u);
  EXPECT_EQ(digi->pedestal, 1u);
  EXPECT_EQ(digi->end, DBCALGeometry::kDownstream);
  EXPECT_EQ(L.Get<DBCALTDCDigiHit>().at(0)->time, 123u);
  const auto sipm = L.Get<DBCALSiPMHit>();
  EXPECT_EQ(sipm.at(0)->end, DBCALGeometry::kUpstream);
  EXPECT_EQ(sipm.at(1)->E, 0.2f);
  EXPECT_EQ(sipm.at(1)->cellId, (5 << 8) | (2 << 4) | 3);

  // Times 10 and 10.5 get nothing; the value 5 goes in at t = 11, bin 1111.
  const DBCALSiPMSpectrum* spectrum = L.Get<DBCALSiPMSpectrum>().at(0);
  EXPECT_EQ(spectrum->incident_id, 0);
  EXPECT_EQ(L.Get<DBCALSiPMSpectrum>("TRUTH").at(0)->incident_id, 6);
  float sum = 0;
  for (int bin = 1; bin <= DBCALSiPMSpectrum::kBins; ++bin)
    sum += spectrum->spectrum.GetBinContent(bin);
  EXPECT_EQ(sum, 5.0f);
  EXPECT_EQ(spectrum->spectrum.GetBinContent(1111), 5.0f);

  const DTOFHit* tof = L.Get<DTOFHit>().at(0);
  EXPECT_EQ(tof->t_TDC, 21.0f);
  EXPECT_TRUE(tof->has_fADC && tof->has_TDC);
  const DTOFHitMC* mc = nullptr;
  tof->GetSingle(mc);
  ASSERT_NE(mc, nullptr);
  EXPECT_EQ(mc->dist, 30.0f);
  EXPECT_EQ(mc->end, 1);

  const DMCReaction* reaction = L.Get<DMCReaction>().at(0);
  EXPECT_EQ(reaction->type, 4);
  EXPECT_EQ(reaction->beam.PID(), Gamma);
  EXPECT_EQ(reaction->target.PID(), Proton);
  const DBeamPhoton* photon = L.Get<DBeamPhoton>("MCGEN").at(0);
  EXPECT_DOUBLE_EQ(photon->energy(), reaction->beam.energy());
  EXPECT_DOUBLE_EQ(photon->time(), reaction->beam.time());
  const DMCThrown* thrown = L.Get<DMCThrown>().at(0);
  EXPECT_EQ(thrown->PID(), PiPlus);
  EXPECT_NEAR(thrown->mass(), 0.13957, 1e-5);
  EXPECT_EQ(thrown->charge(), 1.0);
  EXPECT_DOUBLE_EQ(thrown->time(), 2.0);
  EXPECT_DOUBLE_EQ(thrown->z(), 70.0);

  const DFCALHit* block = L.Get<DFCALHit>().at(0);
  EXPECT_EQ(block->column, 10);
  EXPECT_EQ(block->x, -76.0f);  // (10 - 29) blocks of 4 cm
  EXPECT_EQ(block->E, 0.75f);
  EXPECT_EQ(block->intOverPeak, 0.0f);
  const auto compact = L.Get<DCCALHit>();
  EXPECT_EQ(compact.at(0)->id, 0u);
  EXPECT_EQ(compact.at(1)->id, 1u);
  EXPECT_EQ(compact.at(1)->row, 4);
  const auto fcal_showers = L.Get<DFCALTruthShower>();
  EXPECT_EQ(fcal_showers.at(0)->id, 1u);
  EXPECT_EQ(fcal_showers.at(1)->id, 2u);
  EXPECT_EQ(fcal_showers.at(1)->z(), 626.0f);

  // Smeared tagger hits take the channel's energy, truth hits their own; truth deposits of
  // 0.25 GeV become 25000 pixels and 125000 electrons.
  const DTAGMHit* micro = L.Get<DTAGMHit>().at(0);
  EXPECT_EQ(micro->E, 8.6f);
  EXPECT_EQ(micro->npix_fadc, 25.0);
  EXPECT_EQ(micro->time_fadc, 0.5);
  EXPECT_EQ(micro->column, 40);
  EXPECT_EQ(L.Get<DTAGMHit>("TRUTH").at(0)->E, 8.61f);
  EXPECT_EQ(L.Get<DTAGMHit>("TRUTH").at(0)->npix_fadc, 25000.0);
  EXPECT_EQ(L.Get<DTAGHHit>().at(0)->E, 6.0f);
  EXPECT_EQ(L.Get<DTAGHHit>().at(0)->counter_id, 150);
  EXPECT_EQ(L.Get<DTAGHHit>("TRUTH").at(0)->npe_fadc, 125000.0);
  EXPECT_EQ(L.Get<DPSHit>().at(0)->npix_fadc, 0.25f);
  EXPECT_EQ(L.Get<DPSHit>("TRUTH").at(0)->npix_fadc, 25000.0);
  EXPECT_EQ(L.Get<DPSCHit>().at(0)->npe_fadc, 0.25f);
  EXPECT_EQ(L.Get<DPSCHit>("TRUTH").at(0)->npe_fadc, 125000.0);
  // The arm is copied, so that hits of both arms can pair.
  EXPECT_EQ(L.Get<DPSHit>().at(0)->arm, DPSGeometry::kSouth);
  EXPECT_EQ(L.Get<DPSCHit>().at(0)->arm, DPSGeometry::kSouth);
  EXPECT_EQ(L.Get<DPSCHit>().at(0)->module, 6);
  EXPECT_EQ(L.Get<DPSCTruthHit>().at(0)->column, 6);

  // Truth track hits in z order; a negative azimuth is turned into [0, 2 pi).
  const auto track_hits = L.Get<DMCTrackHit>();
  for (size_t i = 1; i < track_hits.size(); ++i)
    EXPECT_LE(track_hits[i - 1]->z, track_hits[i]->z);
  EXPECT_EQ(track_hits.front()->system, SYS_START);
  EXPECT_EQ(track_hits[1]->system, SYS_CDC);
  EXPECT_FLOAT_EQ(track_hits[1]->phi, 4.712389f);
  EXPECT_EQ(track_hits[1]->primary, 1);
  EXPECT_EQ(track_hits[1]->itrack, 1);
}

/// Straws as (ring, straw, smeared hits, truth times); the smeared hit times are 1000 + i.
void StrawRecord(zohm_s::ZOHM& record, int) {
  zohm_s::CentralDC& cdc =
      NewEvent(record, 1, kRun).addHitViews(1, -1).front().addCentralDCs(1, -1).front();
  struct Straw {
    int ring, straw, hits;
    std::vector<float> truth;
  };
  const Straw straws[] = {{1, 5, 1, {}}, {2, 9, 2, {10.0f, 20.0f}}, {4, 1, 1, {30.0f, 40.0f}}};
  int n = 0;
  for (const Straw& s : straws) {
    zohm_s::CdcStraw& straw = cdc.addCdcStraws(1, -1).front();
    straw.setRing(s.ring);
    straw.setStraw(s.straw);
    for (int i = 0; i < s.hits; ++i)
      straw.addCdcStrawHits(1, -1).front().setT(1000.0f + n++);
    for (float t : s.truth)
      straw.addCdcStrawTruthHits(1, -1).front().setT(t);
  }
}

TEST(SimulatedStraws, HitsAreLinkedToTheTruthOfTheirOwnStraw) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "straws.zohm", 1, StrawRecord));
  ASSERT_EQ(loop.Next(), NOERROR);
  const auto hits = loop.Get<DCDCHit>();
  ASSERT_EQ(hits.size(), 4u);
  auto truth_time = [](const DCDCHit* hit) {
    const DCDCHit* truth = nullptr;
    hit->GetSingle(truth);
    return truth ? truth->t : -1.0f;
  };
  // The noise hit of straw (1, 5) has no truth and shifts no later link.
  EXPECT_EQ(truth_time(hits[0]), -1.0f);
  EXPECT_EQ(truth_time(hits[1]), 10.0f);
  EXPECT_EQ(truth_time(hits[2]), 20.0f);
  EXPECT_EQ(truth_time(hits[3]), 30.0f);
  for (const DCDCHit* hit : hits) {
    const DCDCHit* truth = nullptr;
    hit->GetSingle(truth);
    if (truth) {
      EXPECT_EQ(std::make_pair(truth->ring, truth->straw), std::make_pair(hit->ring, hit->straw));
    }
  }
}

/// One counter: two north hits and three north truth hits, one south hit and one south truth.
void CounterRecord(zohm_s::ZOHM& record, int) {
  zohm_s::FtofCounter& counter = NewEvent(record, 1, kRun)
                                     .addHitViews(1, -1)
                                     .front()
                                     .addForwardTOFs(1, -1)
                                     .front()
                                     .addFtofCounters(1, -1)
                                     .front();
  counter.setPlane(0);
  counter.setBar(12);
  const int hit_ends[] = {0, 1, 0};
  for (int i = 0; i < 3; ++i) {
    zohm_s::FtofHit& hit = counter.addFtofHits(1, -1).front();
    hit.setEnd(hit_ends[i]);
    hit.setT(static_cast<float>(i));
  }
  const int truth_ends[] = {1, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    zohm_s::FtofTruthHit& truth = counter.addFtofTruthHits(1, -1).front();
    truth.setEnd(truth_ends[i]);
    truth.addFtofTruthExtras(1, -1).front().setDist(100.0f + i);
  }
}

TEST(SimulatedCounters, HitsOfABarEndTakeTheTruthOfThatEndInOrder) {
  Calibration calibration;
  Loop loop(WriteFile(calibration.dir, "counters.zohm", 1, CounterRecord));
  ASSERT_EQ(loop.Next(), NOERROR);
  // Asking for the truth first fills the hits of the same tag in the same pass.
  ASSERT_EQ(loop.Get<DTOFHitMC>().size(), 4u);
  const auto hits = loop.Get<DTOFHit>();
  ASSERT_EQ(hits.size(), 3u);
  auto dist = [](const DTOFHit* hit) {
    const DTOFHitMC* mc = nullptr;
    hit->GetSingle(mc);
    return mc ? mc->dist : -1.0f;
  };
  EXPECT_EQ(dist(hits[0]), 101.0f);  // first north hit, first north truth
  EXPECT_EQ(dist(hits[1]), 100.0f);  // the south hit, the south truth
  EXPECT_EQ(dist(hits[2]), 102.0f);  // second north hit; the third north truth stays alone

  const auto truth_hits = loop.Get<DTOFHit>("TRUTH");
  const auto truth_mc = loop.Get<DTOFHitMC>("TRUTH");
  ASSERT_EQ(truth_hits.size(), 4u);
  ASSERT_EQ(truth_mc.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const DTOFHitMC* mc = nullptr;
    truth_hits[i]->GetSingle(mc);
    EXPECT_EQ(mc, truth_mc[i]);
  }
}

TEST(SimulatedCounters, WithoutATruthFactoryTheHitsCarryNoTruth) {
  Calibration calibration;
  const std::string path = WriteFile(calibration.dir, "counters.zohm", 1, CounterRecord);
  DEventSourceZOHM source(path.c_str());
  DApplication app;
  mota::JEventLoop loop(&app);
  loop.AddFactory(new mota::JFactory<DTOFHit>());
  mota::JEvent event;
  ASSERT_EQ(source.GetEvent(event), NOERROR);
  loop.GetJEvent().SetJEventSource(&source);
  loop.GetJEvent().SetRef(event.GetRef());
  loop.GetJEvent().SetRunNumber(event.GetRunNumber());
  loop.PrepareForEvent();
  std::vector<const DTOFHit*> hits;
  loop.Get(hits);
  ASSERT_EQ(hits.size(), 3u);
  for (const DTOFHit* hit : hits)
    EXPECT_TRUE(hit->GetAssociatedObjects().empty());
  loop.PrepareForEvent();
  source.FreeEvent(loop.GetJEvent());
}

}  // namespace
