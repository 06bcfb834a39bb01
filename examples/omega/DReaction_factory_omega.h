// DReaction_factory_omega: the reaction "omega", gamma p -> omega p, omega -> pi+ pi- pi0,
// pi0 -> gamma gamma, with a four-momentum and vertex fit, the cuts that select it and the
// histograms and tree that show it.
//
// Each event loop owns one factory and so its own reaction and actions. The reaction is made
// once, at the loop's first request, and kept for the loop's life (the factory is persistent);
// its steps live as long as the factory.
#ifndef EXAMPLES_OMEGA_DREACTION_FACTORY_OMEGA_H
#define EXAMPLES_OMEGA_DREACTION_FACTORY_OMEGA_H

#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <MOTA/JFactory.h>

class DReaction_factory_omega : public mota::JFactory<DReaction> {
 public:
  DReaction_factory_omega() {
    use_factory = 1;
    SetFactoryFlag(PERSISTANT);
  }
  /// The reaction goes before its steps.
  ~DReaction_factory_omega() override { HardReset(); }
  const char* Tag() override { return "omega"; }

  /// Name of the reaction, its histogram directory and the stem of its tree "omega_Tree".
  static constexpr const char* kReactionName = "omega";
  /// File of the reaction's tree.
  static constexpr const char* kTreeFileName = "tree_omega.root";

 private:
  jerror_t init() override;

  DReactionStep dProduction;  ///< gamma p -> omega p
  DReactionStep dOmegaDecay;  ///< omega -> pi+ pi- pi0
  DReactionStep dPi0Decay;    ///< pi0 -> gamma gamma
};

#endif  // EXAMPLES_OMEGA_DREACTION_FACTORY_OMEGA_H
