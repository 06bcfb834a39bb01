#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory_base.h>

#include <TAxis.h>
#include <TH1I.h>
#include <TH2I.h>

namespace {

constexpr double kBytesPerKB = 1024.0;

/// The bin label of a factory: "<class>" or "<class>:<tag>".
std::string FactoryLabel(mota::JFactory_base* locFactory) {
  const std::string locTag = locFactory->TagText();
  return locTag.empty() ? locFactory->GetDataClassName()
                        : std::string(locFactory->GetDataClassName()) + ":" + locTag;
}

}  // namespace

DHistogramAction_ObjectMemory::DHistogramAction_ObjectMemory(const DReaction* locReaction,
                                                             std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_ObjectMemory", false, locActionUniqueString) {}

void DHistogramAction_ObjectMemory::Initialize(mota::JEventLoop* locEventLoop) {
  const std::vector<mota::JFactory_base*> locFactories = locEventLoop->GetFactories();
  const int locNumFactories = static_cast<int>(locFactories.size());
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  // The first loop to book labels the bins with its factories; every loop then finds its own
  // factories' bins by label, so loops with the same registrations fill the same bins.
  const auto BookPerFactory = [&](const char* locName, const char* locTitle, unsigned int locMax) {
    const bool locExists = gDirectory->Get(locName) != nullptr;
    TH2I* locHist =
        GetOrCreate_Histogram<TH2I>(locName, locTitle, locNumFactories, 0.5, locNumFactories + 0.5,
                                    static_cast<int>(locMax), 0.0, locMax);
    if (!locExists) {
      for (int loc_i = 0; loc_i < locNumFactories; ++loc_i)
        locHist->GetXaxis()->SetBinLabel(loc_i + 1, FactoryLabel(locFactories[loc_i]).c_str());
    }
    return locHist;
  };
  dHist_NumObjects = BookPerFactory("NumObjects", ";;# Objects", dMaxNumObjects);
  dHist_Memory = BookPerFactory("Memory", ";;Memory (kB)", dMaxMemoryKB);
  dHist_TotalMemory =
      GetOrCreate_Histogram<TH1I>("TotalMemory", ";Total Memory of the Event's Objects (kB)",
                                  dMaxTotalMemoryKB / 10, 0.0, dMaxTotalMemoryKB);
  dHist_PoolSizes = GetOrCreate_Histogram<TH2I>("PoolSizes", ";;Pool Size", 2, 0.5, 2.5,
                                                dMaxPoolSize, 0.0, dMaxPoolSize);
  dHist_PoolSizes->GetXaxis()->SetBinLabel(1, "DParticleComboStep");
  dHist_PoolSizes->GetXaxis()->SetBinLabel(2, "DKinematicData");
  dFactoryBins.clear();
  for (mota::JFactory_base* locFactory : locFactories) {
    const int locBin = dHist_NumObjects->GetXaxis()->FindFixBin(FactoryLabel(locFactory).c_str());
    if (locBin >= 1 && locBin <= dHist_NumObjects->GetXaxis()->GetNbins())
      dFactoryBins.emplace_back(locFactory, locBin);
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_ObjectMemory::Perform_Action(mota::JEventLoop* locEventLoop,
                                                   const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  // (bin, objects, kB) of every factory that made or received its objects for this event.
  std::vector<std::tuple<int, int, double>> locCounts;
  double locTotalBytes = 0.0;
  for (const auto& locFactoryBin : dFactoryBins) {
    mota::JFactory_base* locFactory = locFactoryBin.first;
    if (!locFactory->Get_evnt_called()) continue;
    const int locNumObjects = locFactory->GetNrows(false);
    const double locBytes =
        static_cast<double>(locNumObjects) * static_cast<double>(locFactory->GetDataClassSize());
    locTotalBytes += locBytes;
    locCounts.emplace_back(locFactoryBin.second, locNumObjects, locBytes / kBytesPerKB);
  }
  size_t locStepPoolSize = 0;
  size_t locKinematicDataPoolSize = 0;
  const auto* locPreKinFitFactory = dynamic_cast<const DParticleCombo_factory_PreKinFit*>(
      locEventLoop->GetFactory("DParticleCombo", "PreKinFit"));
  if (locPreKinFitFactory != nullptr) {
    locStepPoolSize = locPreKinFitFactory->Get_ParticleComboStepPoolSize();
    locKinematicDataPoolSize = locPreKinFitFactory->Get_KinematicDataPoolSize();
    locTotalBytes += locStepPoolSize * sizeof(DParticleComboStep) +
                     locKinematicDataPoolSize * sizeof(DKinematicData);
  }
  RootWriteGuard locLock;
  for (const auto& locCount : locCounts) {
    dHist_NumObjects->Fill(std::get<0>(locCount), std::get<1>(locCount));
    dHist_Memory->Fill(std::get<0>(locCount), std::get<2>(locCount));
  }
  dHist_TotalMemory->Fill(locTotalBytes / kBytesPerKB);
  if (locPreKinFitFactory != nullptr) {
    dHist_PoolSizes->Fill(1, locStepPoolSize);
    dHist_PoolSizes->Fill(2, locKinematicDataPoolSize);
  }
  return true;
}
