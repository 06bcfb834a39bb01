#include <ANALYSIS/hypotheses/ComboBunches.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_Combo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DNeutralParticleHypothesis_factory.h>
#include <PID/DNeutralShower.h>
#include <PID/DVertex.h>

jerror_t DNeutralParticleHypothesis_factory_Combo::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DParticleComboBlueprint*> blueprints;
  loop->Get(blueprints);
  if (blueprints.empty()) return NOERROR;
  std::vector<const DEventRFBunch*> bunches;
  const DVertex* event_vertex = nullptr;
  loop->Get(bunches, "Combo");
  loop->GetSingle(event_vertex);
  // Asking for the event's hypotheses readies particle identification for this run.
  std::vector<const DNeutralParticleHypothesis*> event_hypotheses;
  const auto* maker =
      dynamic_cast<const DNeutralParticleHypothesis_factory*>(loop->Get(event_hypotheses));
  if (maker == nullptr)
    throw mota::JException(
        "DNeutralParticleHypothesis_factory_Combo: the loop has no neutral hypothesis factory");

  DVertex vertex(*event_vertex);
  combo_bunches::ForEachParticle<DNeutralShower>(
      blueprints, bunches,
      [](const DParticleComboBlueprint* blueprint,
         std::deque<std::pair<const DNeutralShower*, Particle_t>>& showers) {
        blueprint->Get_DetectedNeutralShowerSourceObjects(showers);
      },
      [&](const DEventRFBunch* bunch, const DNeutralShower* shower, Particle_t pid) {
        vertex.dSpacetimeVertex.SetT(bunch->dTime);
        DNeutralParticleHypothesis* hypothesis =
            maker->Create_DNeutralParticleHypothesis(shower, pid, bunch, &vertex);
        if (hypothesis == nullptr) return;
        hypothesis->AddAssociatedObject(bunch);
        _data.push_back(hypothesis);
      });
  return NOERROR;
}
