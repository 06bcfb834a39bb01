# Reactions, combination blueprints and combinations, their labels, the generated reaction and
# combination, and the base of the analysis actions.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DReactionStep.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReaction.cc
  ${CMAKE_CURRENT_LIST_DIR}/StepLabels.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleComboBlueprintStep.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleComboBlueprint.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleComboStep.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleCombo.cc
  ${CMAKE_CURRENT_LIST_DIR}/DReaction_factory_Thrown.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleCombo_factory_Thrown.cc
  ${CMAKE_CURRENT_LIST_DIR}/DAnalysisFactoryInstances.cc
  ${CMAKE_CURRENT_LIST_DIR}/../actions/DAnalysisAction.cc)
