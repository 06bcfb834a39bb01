// The framework's factory template on the data types whose factories the analysis library
// registers, made once here for every library that requests them.
#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JFactory.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

template class mota::JFactory<DReaction>;
template class mota::JFactory<DParticleCombo>;
template class mota::JFactory<DParticleComboBlueprint>;
template class mota::JFactory<DAnalysisUtilities>;
template class mota::JFactory<DAnalysisResults>;
template class mota::JFactory<DKinFitResults>;
template class mota::JFactory<DMCThrownMatching>;
template class mota::JFactory<DEventWriterROOT>;
template class mota::JFactory<DTrackTimeBased>;
template class mota::JFactory<DEventRFBunch>;
template class mota::JFactory<DDetectorMatches>;
template class mota::JFactory<DChargedTrackHypothesis>;
template class mota::JFactory<DNeutralParticleHypothesis>;
template class mota::JFactory<DBeamPhoton>;
