#include <MOTA/JEventLoop.h>
#include <PID/DMCThrown_factory_Selections.h>

#include <particleType.h>

#include <vector>

jerror_t DMCThrown_factory_Selection::init() {
  SetFactoryFlag(NOT_OBJECT_OWNER);
  return NOERROR;
}

jerror_t DMCThrown_factory_Selection::evnt(mota::JEventLoop* loop, int) {
  _data.clear();
  std::vector<const DMCThrown*> thrown;
  loop->Get(thrown);
  DThrownSteps steps;
  Build_ThrownDecayChain(thrown, steps);
  Select(steps);
  return NOERROR;
}

void DMCThrown_factory_Primary::Select(const DThrownSteps& locThrownSteps) {
  if (locThrownSteps.empty()) return;
  for (const DMCThrown* product : locThrownSteps.front().second)
    _data.push_back(const_cast<DMCThrown*>(product));
}

void DMCThrown_factory_Decaying::Select(const DThrownSteps& locThrownSteps) {
  for (size_t i = 1; i < locThrownSteps.size(); ++i)
    _data.push_back(const_cast<DMCThrown*>(locThrownSteps[i].first));
}

void DMCThrown_factory_FinalState::Select(const DThrownSteps& locThrownSteps) {
  for (const DThrownStep& step : locThrownSteps) {
    for (const DMCThrown* product : step.second) {
      if (Is_FinalStateParticle(product->PID())) _data.push_back(const_cast<DMCThrown*>(product));
    }
  }
}
