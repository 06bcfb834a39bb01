#include <MOTA/JEventLoop.h>
#include <PID/DNeutralParticle_factory.h>
#include <PID/DNeutralShower.h>

#include <map>
#include <set>

jerror_t DNeutralParticle_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DNeutralParticleHypothesis*> hypotheses;
  loop->Get(hypotheses);
  std::map<mota::oid_t, std::vector<const DNeutralParticleHypothesis*>> by_shower;
  for (const DNeutralParticleHypothesis* hypothesis : hypotheses)
    by_shower[hypothesis->dNeutralShowerID].push_back(hypothesis);
  for (auto& entry : by_shower) {
    auto* particle = new DNeutralParticle;
    particle->dNeutralParticleHypotheses = std::move(entry.second);
    particle->dNeutralParticleHypotheses.front()->GetSingle(particle->dNeutralShower);
    if (particle->dNeutralShower) particle->AddAssociatedObject(particle->dNeutralShower);
    _data.push_back(particle);
  }
  return NOERROR;
}

jerror_t DNeutralParticle_factory_PreSelect::init() {
  SetFactoryFlag(NOT_OBJECT_OWNER);
  return NOERROR;
}

jerror_t DNeutralParticle_factory_PreSelect::evnt(mota::JEventLoop* loop, int) {
  _data.clear();
  std::vector<const DNeutralParticle*> particles;
  std::vector<const DNeutralShower*> showers;
  loop->Get(particles);
  loop->Get(showers, "PreSelect");
  const std::set<const DNeutralShower*> selected(showers.begin(), showers.end());
  for (const DNeutralParticle* particle : particles)
    if (selected.count(particle->dNeutralShower))
      _data.push_back(const_cast<DNeutralParticle*>(particle));
  return NOERROR;
}
