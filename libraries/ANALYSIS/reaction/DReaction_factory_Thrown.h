// DReaction_factory_Thrown: the generated reaction "Thrown" of every event: a production step
// (the generated beam on the target to the primary generated particles) and one decay step per
// generated particle that decays, in the order of the generated decay chain, so that reaction
// step i is generated step i. An event without generated particles gets one reaction without
// steps.
//
// The reaction is not a user reaction: the combination factories skip the factory tagged
// "Thrown", so it never gets blueprints, fits or actions. Its steps belong to this factory's
// pool (at most 5 are kept from one event to the next) and are valid during the event only.
#ifndef ANALYSIS_REACTION_DREACTION_FACTORY_THROWN_H
#define ANALYSIS_REACTION_DREACTION_FACTORY_THROWN_H

#include <ANALYSIS/combos/DResourcePool.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <MOTA/JFactory.h>

class DAnalysisUtilities;

class DReaction_factory_Thrown : public mota::JFactory<DReaction> {
 public:
  DReaction_factory_Thrown() { use_factory = 1; }
  const char* Tag() override { return "Thrown"; }

  /// A step in its fresh state, from the pool.
  DReactionStep* Get_ReactionStepResource();
  /// The reaction "Thrown" of the event's generated decay chain; the caller takes it over.
  DReaction* Build_ThrownReaction(mota::JEventLoop* locEventLoop,
                                  const DThrownSteps& locThrownSteps);

 private:
  /// Steps kept from one event to the next.
  static constexpr size_t kMaxReactionStepPoolSize = 5;

  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* locEventLoop, int eventnumber) override;
  jerror_t fini() override;

  const DAnalysisUtilities* dAnalysisUtilities = nullptr;
  DResourcePool<DReactionStep> dReactionStepPool;
};

#endif  // ANALYSIS_REACTION_DREACTION_FACTORY_THROWN_H
