#include <PID/DChargedTrack.h>
#include <TMath.h>

const DChargedTrackHypothesis* DChargedTrack::Get_BestTrackingFOM() const {
  if (dChargedTrackHypotheses.empty()) return nullptr;
  const DChargedTrackHypothesis* best = dChargedTrackHypotheses.front();
  double best_probability = -2.0;
  for (const DChargedTrackHypothesis* hypothesis : dChargedTrackHypotheses) {
    if (hypothesis->dNDF_Track == 0) continue;
    const double probability =
        TMath::Prob(hypothesis->dChiSq_Track, static_cast<int>(hypothesis->dNDF_Track));
    if (probability > best_probability) {
      best_probability = probability;
      best = hypothesis;
    }
  }
  return best;
}

bool DChargedTrack::Contains_Charge(int charge) const {
  for (const DChargedTrackHypothesis* hypothesis : dChargedTrackHypotheses)
    if (ParticleCharge(hypothesis->PID()) == charge) return true;
  return false;
}

int DChargedTrack::Get_Charge() const {
  const DChargedTrackHypothesis* best = Get_BestFOM();
  return best ? ParticleCharge(best->PID()) : 0;
}
