// Views of the generated decay chain (MCTRUTH/DThrownDecayChain.h) of a simulated event, made of
// the generated particles themselves (never copies, NOT_OBJECT_OWNER):
//   "Primary"     the products of the production step;
//   "Decaying"    the parent of every later step, in step order;
//   "FinalState"  every product of every step whose type is a final-state type.
// The chain is built here from the event's DMCThrown list by the same function that the analysis
// utilities call: identification lies below the analysis library and cannot reach those.
// An event without generated particles gives three empty lists.
#ifndef PID_DMCTHROWN_FACTORY_SELECTIONS_H
#define PID_DMCTHROWN_FACTORY_SELECTIONS_H

#include <MCTRUTH/DMCThrown.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <MOTA/JFactory.h>

/// The common part: the chain of the event, then the selection of the derived view.
class DMCThrown_factory_Selection : public mota::JFactory<DMCThrown> {
 protected:
  virtual void Select(const DThrownSteps& locThrownSteps) = 0;

 private:
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

class DMCThrown_factory_Primary : public DMCThrown_factory_Selection {
 public:
  const char* Tag() override { return "Primary"; }

 private:
  void Select(const DThrownSteps& locThrownSteps) override;
};

class DMCThrown_factory_Decaying : public DMCThrown_factory_Selection {
 public:
  const char* Tag() override { return "Decaying"; }

 private:
  void Select(const DThrownSteps& locThrownSteps) override;
};

class DMCThrown_factory_FinalState : public DMCThrown_factory_Selection {
 public:
  const char* Tag() override { return "FinalState"; }

 private:
  void Select(const DThrownSteps& locThrownSteps) override;
};

#endif  // PID_DMCTHROWN_FACTORY_SELECTIONS_H
