# The blueprint factory and search, and the combination factories before and after the fit.
list(APPEND ANALYSIS_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DComboPools.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleComboBlueprint_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleCombo_factory.cc
  ${CMAKE_CURRENT_LIST_DIR}/DParticleCombo_factory_PreKinFit.cc)
