#include <ANALYSIS/reaction/StepLabels.h>

namespace step_labels {

namespace {

bool IsMissingPosition(size_t locIndex, int locMissingIndex) {
  return locMissingIndex >= 0 && locIndex == static_cast<size_t>(locMissingIndex);
}

bool HasMissing(const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex) {
  return locMissingIndex >= 0 && static_cast<size_t>(locMissingIndex) < locFinalPIDs.size();
}

}  // namespace

std::string PlainName(Particle_t locInitialPID, Particle_t locTargetPID,
                      const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex) {
  std::string locName = ParticleType(locInitialPID);
  if (locTargetPID != Unknown) locName += std::string("_") + ParticleType(locTargetPID);
  locName += "_->";
  for (size_t i = 0; i < locFinalPIDs.size(); ++i) {
    if (!IsMissingPosition(i, locMissingIndex)) {
      locName += std::string("_") + ParticleType(locFinalPIDs[i]);
    }
  }
  if (HasMissing(locFinalPIDs, locMissingIndex)) {
    locName += std::string("_(") + ParticleType(locFinalPIDs[locMissingIndex]) + ")";
  }
  return locName;
}

std::string InitialROOTName(Particle_t locInitialPID, Particle_t locTargetPID) {
  std::string locName = ParticleName_ROOT(locInitialPID);
  if (locTargetPID != Unknown) locName += ParticleName_ROOT(locTargetPID);
  return locName;
}

std::string FinalROOTName(const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex,
                          bool locMarkMissing) {
  std::string locName;
  for (size_t i = 0; i < locFinalPIDs.size(); ++i) {
    if (!IsMissingPosition(i, locMissingIndex)) locName += ParticleName_ROOT(locFinalPIDs[i]);
  }
  if (locMarkMissing && HasMissing(locFinalPIDs, locMissingIndex)) {
    locName += std::string("(") + ParticleName_ROOT(locFinalPIDs[locMissingIndex]) + ")";
  }
  return locName;
}

void FinalROOTNames(const std::deque<Particle_t>& locFinalPIDs, int locMissingIndex,
                    std::deque<std::string>& locParticleNames) {
  locParticleNames.clear();
  for (size_t i = 0; i < locFinalPIDs.size(); ++i) {
    if (!IsMissingPosition(i, locMissingIndex)) {
      locParticleNames.push_back(ParticleName_ROOT(locFinalPIDs[i]));
    }
  }
  if (HasMissing(locFinalPIDs, locMissingIndex)) {
    locParticleNames.push_back(std::string("(") + ParticleName_ROOT(locFinalPIDs[locMissingIndex]) +
                               ")");
  }
}

}  // namespace step_labels
