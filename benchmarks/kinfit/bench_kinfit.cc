// Cost of one kinematic fit of gamma p -> pi+ pi- p as the analysis meets it: fit particles made
// from the tracks, constraints, the fit and the pulls keyed by track. Four-momentum alone, and
// four-momentum with the common vertex of the three helices in 2 T.
// Prints "name<TAB>value" lines; microseconds per fit, the best of several runs.
#include "KinFitGenerator.h"

#include <KINFITTER/DKinFitter_Quorl.h>

#include <TGenPhaseSpace.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace kinfit_test;

namespace {

struct Event {
  TVector3 vertex;
  std::vector<std::unique_ptr<DKinematicData>> tracks;
};

std::vector<Event> MakeEvents(int count, double Bz) {
  Generator generator(7);
  ScopedRandom scoped_random(7);
  TLorentzVector initial(0, 0, 8.5, 8.5 + ParticleMass(Proton));
  double masses[3] = {ParticleMass(PiPlus), ParticleMass(PiMinus), ParticleMass(Proton)};
  TGenPhaseSpace phase_space;
  phase_space.SetDecay(initial, 3, masses);
  const Particle_t types[3] = {PiPlus, PiMinus, Proton};
  std::vector<Event> events(count);
  for (Event& event : events) {
    phase_space.Generate();
    event.vertex.SetXYZ(0.1 * generator.Gauss(), 0.1 * generator.Gauss(),
                        generator.Uniform(50, 80));
    for (int i = 0; i < 3; i++) {
      event.tracks.push_back(generator.Track(types[i], event.vertex, 0.0,
                                             phase_space.GetDecay(i)->Vect(), Bz, 2.0, 0.015, 0.003,
                                             0.04, 0.0));
    }
  }
  return events;
}

// Best time per fit over several passes through the events, microseconds.
template <typename Fit>
double MicrosecondsPerFit(const std::vector<Event>& events, Fit&& fit) {
  double best = 1e300;
  int converged = 0;
  for (int pass = 0; pass < 15; pass++) {
    converged = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Event& event : events)
      converged += fit(event) ? 1 : 0;
    const std::chrono::duration<double, std::micro> elapsed =
        std::chrono::steady_clock::now() - start;
    best = std::min(best, elapsed.count() / events.size());
  }
  if (converged != static_cast<int>(events.size())) {
    std::fprintf(stderr, "bench_kinfit: %d of %zu fits failed\n",
                 static_cast<int>(events.size()) - converged, events.size());
  }
  return best;
}

}  // namespace

int main() {
  UniformField field{2.0};
  DKinFitter_Quorl fitter;
  fitter.Set_BField(&field);
  DKinematicData beam;
  beam.setPID(Gamma);
  beam.setMomentum(TVector3(0, 0, 8.5));
  std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;

  auto fit = [&](const Event& event, bool with_vertex) {
    fitter.Reset_NewEvent();
    fitter.Reset_NewFit();
    const DKinFitParticle* beam_particle = fitter.Make_BeamParticle(&beam);
    const DKinFitParticle* target = fitter.Make_TargetParticle(Proton);
    std::deque<const DKinFitParticle*> final_state;
    for (const auto& track : event.tracks)
      final_state.push_back(fitter.Make_DetectedParticle(track.get()));
    fitter.Set_Constraint(fitter.Make_P4Constraint({beam_particle, target}, final_state));
    if (with_vertex) {
      fitter.Set_Constraint(fitter.Make_VertexConstraint({beam_particle, target}, final_state,
                                                         event.vertex + TVector3(0.2, -0.2, 0.5)));
    }
    if (!fitter.Fit_Reaction()) return false;
    fitter.Get_Pulls(pulls);
    return true;
  };

  const std::vector<Event> straight = MakeEvents(2000, 0.0);
  const std::vector<Event> helices = MakeEvents(2000, 2.0);
  const double p4_us =
      MicrosecondsPerFit(straight, [&](const Event& event) { return fit(event, false); });
  const double p4_vertex_us =
      MicrosecondsPerFit(helices, [&](const Event& event) { return fit(event, true); });
  std::printf("kinfit.p4_us\t%.2f\n", p4_us);
  std::printf("kinfit.p4_vertex_us\t%.2f\n", p4_vertex_us);
  return 0;
}
