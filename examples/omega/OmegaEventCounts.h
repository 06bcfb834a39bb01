// The bins of the omega plugin's event-count histograms, shared by the plugin that fills them
// and omega_peaks that reads them.
#ifndef OMEGA_OMEGAEVENTCOUNTS_H
#define OMEGA_OMEGAEVENTCOUNTS_H

namespace omega_counts {

/// Bins of "NumEvents".
enum EventCount { kAnalysed = 1, kSelected = 2 };

/// Bins of "TrueCombination", on simulated events: in the acceptance; of them, with a selected
/// combination, and with the generated combination selected; of them, with the five particles
/// pre-selected, and of those with the generated combination selected; of all events, with the
/// generated combination selected; and of the accepted events, those that lose a generated photon
/// to the pre-selection's barrel energy threshold, to its barrel cell-count threshold (a shower
/// above the energy threshold), to its forward energy threshold, and those that lose a generated
/// track to the pre-selection.
enum TruthCount {
  kInAcceptance = 1,
  kAcceptedSelected,
  kAcceptedTrue,
  kPreSelected,
  kPreSelectedTrue,
  kSelectedTrue,
  kLostToBarrelEnergy,
  kLostToBarrelCells,
  kLostToForwardEnergy,
  kLostTrack
};
constexpr int kNumTruthCounts = kLostTrack;
constexpr const char* kTruthCountLabels[kNumTruthCounts] = {
    "InAcceptance",        "AcceptedSelected", "AcceptedTrue",       "PreSelected",
    "PreSelectedTrue",     "SelectedTrue",     "LostToBarrelEnergy", "LostToBarrelCells",
    "LostToForwardEnergy", "LostTrack"};

}  // namespace omega_counts

#endif  // OMEGA_OMEGAEVENTCOUNTS_H
