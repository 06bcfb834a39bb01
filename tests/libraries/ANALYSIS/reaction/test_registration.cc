// The registration of the analysis factories on an event loop, and the factory template on the
// analysis data types.
#include <ANALYSIS/ANALYSIS_init.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <gtest/gtest.h>

#include <TROOT.h>

#include <string>
#include <vector>

namespace {

struct Row {
  const char* data_class;
  const char* tag;
  int use_factory;
};

// The registration table: data class, tag, and whether the source is skipped (use_factory).
const std::vector<Row> kRegistered = {
    {"DReaction", "Thrown", 1},
    {"DParticleCombo", "Thrown", 1},
    {"DAnalysisUtilities", "", 0},
    {"DParticleComboBlueprint", "", 0},
    {"DEventRFBunch", "Combo", 1},
    {"DTrackTimeBased", "Combo", 1},
    {"DDetectorMatches", "Combo", 1},
    {"DChargedTrackHypothesis", "Combo", 0},
    {"DNeutralParticleHypothesis", "Combo", 1},
    {"DParticleCombo", "PreKinFit", 0},
    {"DKinFitResults", "", 0},
    {"DBeamPhoton", "KinFit", 1},
    {"DChargedTrackHypothesis", "KinFit", 0},
    {"DNeutralParticleHypothesis", "KinFit", 0},
    {"DParticleCombo", "", 0},
    {"DMCThrownMatching", "", 0},
    {"DAnalysisResults", "PreKinFit", 0},
    {"DAnalysisResults", "", 0},
    {"DEventWriterROOT", "", 1},
};

TEST(Registration, AddsTheNineteenFactoriesInTableOrderBehindTheEarlierOnes) {
  mota::JEventLoop loop;
  loop.AddFactory(new mota::JFactory<DMCThrown>());
  ANALYSIS_init(&loop);
  const std::vector<mota::JFactory_base*> factories = loop.GetFactories();
  ASSERT_EQ(factories.size(), 1 + kRegistered.size());
  for (size_t i = 0; i < kRegistered.size(); ++i) {
    const Row& row = kRegistered[i];
    mota::JFactory_base* factory = factories[1 + i];
    EXPECT_STREQ(factory->GetDataClassName(), row.data_class) << "row " << i + 1;
    EXPECT_EQ(factory->TagText(), row.tag) << "row " << i + 1;
    EXPECT_EQ(factory->use_factory, row.use_factory) << row.data_class << ":" << row.tag;
    EXPECT_EQ(loop.GetFactory(row.data_class, row.tag), factory)
        << row.data_class << ":" << row.tag;
  }
  EXPECT_EQ(loop.GetFactory("DParticleCombo", "KinFit"), nullptr);

  // A second call adds a second set, which requests never reach.
  ANALYSIS_init(&loop);
  EXPECT_EQ(loop.GetFactories().size(), 1 + 2 * kRegistered.size());
  EXPECT_EQ(loop.GetFactory("DParticleCombo", "PreKinFit"), factories[10]);
  loop.End();
}

TEST(Registration, LeavesNoHistogramFileOrParameterBehind) {
  mota::JParameterManager parameters;
  mota::JParameterManager* const saved = gPARMS;
  gPARMS = &parameters;
  const size_t files = gROOT->GetListOfFiles()->GetSize();
  const size_t objects = gROOT->GetList()->GetSize();
  for (bool named_output : {false, true}) {
    if (named_output) parameters.SetUserParameter("OUTPUT_FILENAME", "omega.root", "test");
    const size_t registered = parameters.GetParameters().size();
    mota::JEventLoop loop;
    ANALYSIS_init(&loop);
    EXPECT_EQ(parameters.GetParameters().size(), registered);
    EXPECT_EQ(static_cast<size_t>(gROOT->GetListOfFiles()->GetSize()), files);
    EXPECT_EQ(static_cast<size_t>(gROOT->GetList()->GetSize()), objects);
    loop.End();
  }
  gPARMS = saved;
}

TEST(Registration, FactoriesOfOneTypeKeepTheirTagsApartAndPrintAddressesOnly) {
  mota::JEventLoop loop;
  ANALYSIS_init(&loop);
  auto& prefit = dynamic_cast<mota::JFactory<DParticleCombo>&>(
      *loop.GetFactory("DParticleCombo", "PreKinFit"));
  auto& fitted = dynamic_cast<mota::JFactory<DParticleCombo>&>(*loop.GetFactory("DParticleCombo"));
  std::vector<DParticleCombo*> handed{new DParticleCombo, new DParticleCombo};
  const DParticleCombo* second = handed[1];
  prefit.CopyTo(handed);
  std::vector<DParticleCombo*> none;
  fitted.CopyTo(none);

  std::vector<const DParticleCombo*> combos;
  loop.Get(combos, "PreKinFit");
  EXPECT_EQ(combos.size(), 2u);
  combos.clear();
  loop.Get(combos);
  EXPECT_TRUE(combos.empty());
  EXPECT_EQ(prefit.GetByID(second->id), second);
  EXPECT_EQ(fitted.GetByID(second->id), nullptr);

  std::vector<mota::JObject::Row> rows;
  EXPECT_EQ(prefit.toStrings(rows), 2);
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(rows[1].size(), 1u);
  EXPECT_EQ(rows[1][0].first, "JObject");
  loop.End();
}

}  // namespace
