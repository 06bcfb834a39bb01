// What the combination factories share: the reactions they handle, and the pools of the steps
// and kinematic-data records they make per event.
#ifndef ANALYSIS_COMBOS_DCOMBOPOOLS_H
#define ANALYSIS_COMBOS_DCOMBOPOOLS_H

#include <ANALYSIS/combos/DResourcePool.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <DKinematicData.h>
#include <MOTA/JParameterManager.h>

#include <cstddef>
#include <utility>
#include <vector>

namespace mota {
class JEventLoop;
}
class DReaction;

/// The reactions of every DReaction factory of the loop but the one tagged "Thrown", in the
/// loop's factory order; each factory is asked for its objects (and so makes them) here.
void Get_AnalysisReactions(mota::JEventLoop* locEventLoop,
                           std::vector<const DReaction*>& locReactions);

/// A cut given by the user as the parameter `locKey` (no default is registered): the flag is set
/// and the value read; otherwise `locCut` is left as it was.
template <class V>
void Read_GivenCutParameter(const char* locKey, std::pair<bool, V>& locCut) {
  if (!gPARMS || !gPARMS->Exists(locKey)) return;
  locCut.first = true;
  gPARMS->GetParameter(locKey, locCut.second);
}

/// The blank state of a recycled kinematic-data record: type Unknown, mass flagged fixed, every
/// kinematic value, time, path length and tracking state 0, t0 and t1 at 0 with detector
/// SYS_NULL, both covariances cleared.
void Reset_PooledKinematicData(DKinematicData* locKinematicData);

/// The step and kinematic-data pools of one combination factory.
class DComboPools {
 public:
  void Set_MaxSizes(size_t locMaxNumSteps, size_t locMaxNumKinematicData) {
    dSteps.Set_MaxSize(locMaxNumSteps);
    dKinematicData.Set_MaxSize(locMaxNumKinematicData);
  }
  /// At the start of an event: trims both pools to their caps and offers every kept object.
  void Reset() {
    dSteps.Reset();
    dKinematicData.Reset();
  }
  /// A step with no links and no final particles (the vertex keeps its old value).
  DParticleComboStep* Get_Step() {
    return dSteps.Get([](DParticleComboStep& locStep) { locStep.Reset(); });
  }
  /// A blank record without associated objects.
  DKinematicData* Get_KinematicData() {
    return dKinematicData.Get([](DKinematicData& locKinematicData) {
      Reset_PooledKinematicData(&locKinematicData);
      locKinematicData.ClearAssociatedObjects();
    });
  }
  /// Offers a step handed out in this event again.
  void Recycle_Step(const DParticleComboStep* locStep) {
    dSteps.Recycle(const_cast<DParticleComboStep*>(locStep));
  }
  size_t Get_NumSteps() const { return dSteps.Get_Size(); }
  size_t Get_NumKinematicData() const { return dKinematicData.Get_Size(); }
  void Clear() {
    dSteps.Clear();
    dKinematicData.Clear();
  }

 private:
  DResourcePool<DParticleComboStep> dSteps;
  DResourcePool<DKinematicData> dKinematicData;
};

#endif  // ANALYSIS_COMBOS_DCOMBOPOOLS_H
