// The omega analysis's kinematic fit judged by what it is given: on simulated omega events (made
// and reconstructed first, as the demo makes them), each measured quantity the fit reads is set
// against the sample generator's truth over the error the fit is told, and the fit's own pulls
// are shown beside those of the same particles.
//
// Inputs, over every generated particle matched to a measured one (within 0.05 rad):
//   beam.<tagger>.E            (E - E_true) / sigma_E of the beam photon, tagm or tagh
//   <type>.<region>.p, .px, .py, .pz   (p - p_true) / sigma of the track's hypothesis of its
//                              generated type, region forward (below 20 degrees) or central
//   <type>.<region>.xx, .xy, .xz   the point the track reports, its closest approach to the beam
//                              line, against the generated track's, over its error
//   gamma.<calorimeter>.E      (E - E_true) / sigma_E of the photon's shower, fcal or bcal
//   gamma.fcal.radial          the shower's radius from the beam line against the photon's line at
//                              the shower's z, over its error: where the centroid and the depth
//                              disagree, the photon's direction tilts
//   gamma.bcal.z               the shower's z against the photon's line at the shower's radius
//   gamma.bcal.below18.e, gamma.bcal.above18.e   the barrel's energy input of photons below and
//                              above 18 degrees: below it they reach the barrel beyond z = 260 cm,
//                              where their line runs 48 radiation lengths or more in it, and
//                              they are most of the barrel photons of omega events
// Fits, of confidence level 0.05 or more whose every particle is its generated one:
//   fit.<class>.<pull>         the fit's pull (e, px, py, pz, xx, xy, xz) of that class, and
//   fit.<class>.input          the input pull (E, or pz for tracks) of the same particles, so that
//                              a bias the fit spreads over the others shows where it enters;
//                              for barrel photons also fit.gamma.bcal.below18.input and
//                              .above18.input
// Refits of the same fits, the fitter judged apart from its inputs: each of the fit's measured
// inputs is replaced by the generator's truth (for a photon, its line at the shower's radius or
// z) drawn again from the input's own covariance, and the chain is fitted as the analysis fits
// it:
//   refit.truth.<class>.<pull>     every input drawn from truth: a fitter without fault gives
//                                  means of 0 and widths of 1, and its confidence level
//                                  (refit.truth.cl, over every refit) a mean and median of 0.5
//   refit.<kept>.beam.pz, refit.<kept>.<kept>.<pull>   all drawn from truth but the inputs of
//                                  one class (beam, proton, piplus, piminus, gamma.bcal,
//                                  gamma.fcal), which keep their measured values: what that
//                                  class's measurements alone bring into the beam's pull and
//                                  into its own
// Each as figures omega_inputs.<name>.mean, .median and .width (half the 16-84% interval), and
// .n, the entries they are taken of; the medians tell a bias apart from tails, such as the energy
// that photons near the forward calorimeter's beam hole lose into it. A median of n entries of
// width w is known to about 1.25 w / sqrt(n), a width to about w / sqrt(n): of the default 4000
// events some 150 to 200 pions of each charge are central, and 50 to 70 of them in good fits, so
// that their figures are known to 0.1 to 0.2 only, and a departure of that size is no fault
// until a larger run (a first argument of 40000) holds it.
// A first argument sets the events (default 4000).
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <KINFITTER/DKinFitChain.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <TFile.h>
#include <TMatrixDSymEigen.h>
#include <TVectorD.h>

#include "OmegaSummary.h"
#include "ScratchFolder.h"

#include "../hits/FiguresOnly.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultEvents = 4000;
constexpr double kMatchAngle = 0.05;        ///< rad
constexpr double kForwardTheta = 20.0;      ///< degrees
constexpr double kFitConfidenceCut = 0.05;  ///< as the analysis histograms its pulls
constexpr double kBarrelEndTheta = 18.0;    ///< degrees
const std::filesystem::path kPlugins = VEXMOOR_PLUGIN_DIR;
const char* const kPullNames[] = {"e", "px", "py", "pz", "xx", "xy", "xz", "t"};
const char* const kAxes[] = {"x", "y", "z"};

/// The generated particle of `type` nearest in direction to `p`, or null beyond the match angle.
const DMCThrown* Generated(const std::vector<const DMCThrown*>& thrown, int type,
                           const DVector3& p) {
  const DMCThrown* best = nullptr;
  for (const DMCThrown* t : thrown) {
    if (t->type != type) continue;
    if (!best || t->momentum().Angle(p) < best->momentum().Angle(p)) best = t;
  }
  return best && best->momentum().Angle(p) <= kMatchAngle ? best : nullptr;
}

/// A generated track's closest approach to the beam line, where a fitted track reports its
/// point: its straight line from the vertex, d = -(v_T . u_T) / |u_T|^2 along the unit direction
/// u; over the beam spot's millimetre a helix of 0.1 GeV/c in 2 T departs from it by 3 microns.
DVector3 ClosestApproachToBeamLine(const DMCThrown& t) {
  const DVector3 v = t.position(), u = t.momentum().Unit();
  return v - ((v.X() * u.X() + v.Y() * u.Y()) / u.Perp2()) * u;
}

/// The particle's name as a figure's name takes it: pi+ as piplus, Proton as proton.
std::string FigureName(Particle_t type) {
  std::string name;
  for (const char c : std::string(ParticleType(type))) {
    if (c == '+') {
      name += "plus";
    } else if (c == '-') {
      name += "minus";
    } else {
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return name;
}

std::string TrackClass(Particle_t type, const DVector3& p_true) {
  const bool forward = p_true.Theta() * 180.0 / M_PI < kForwardTheta;
  return FigureName(type) + (forward ? ".forward" : ".central");
}

std::string BeamClass(const DBeamPhoton& beam) {
  return beam.t0_detector() == SYS_TAGM ? "beam.tagm" : "beam.tagh";
}

std::string PhotonClass(const DNeutralShower& shower) {
  return shower.dDetectorSystem == SYS_FCAL ? "gamma.fcal" : "gamma.bcal";
}

/// The barrel's photons split by their generated polar angle; empty for forward showers.
std::string BarrelBand(const DNeutralShower& shower, const DVector3& p_true) {
  if (shower.dDetectorSystem == SYS_FCAL) return "";
  return p_true.Theta() * 180.0 / M_PI < kBarrelEndTheta ? "gamma.bcal.below18"
                                                         : "gamma.bcal.above18";
}

/// The class of inputs that a refit keeps measured: the beam, a track's type or a photon's
/// calorimeter.
const char* const kRefitClasses[] = {"beam",    "proton",     "piplus",
                                     "piminus", "gamma.bcal", "gamma.fcal"};

/// A draw from N(0, V) for a symmetric V that is positive semi-definite (a track's 7x7 error
/// matrix has rank 5 or 6): the eigenvectors scaled by Gaussian draws of the roots of their
/// eigenvalues.
TVectorD DrawFrom(const TMatrixDSym& V, std::mt19937_64& random) {
  const TMatrixDSymEigen eigen(V);
  const TVectorD& values = eigen.GetEigenValues();
  const TMatrixD& vectors = eigen.GetEigenVectors();
  std::normal_distribution<double> gauss;
  TVectorD draw(V.GetNrows());
  for (int k = 0; k < V.GetNrows(); ++k) {
    if (!(values(k) > 0)) continue;
    const double g = gauss(random) * std::sqrt(values(k));
    for (int i = 0; i < V.GetNrows(); ++i)
      draw(i) += vectors(i, k) * g;
  }
  return draw;
}

/// Where the photon's line from `vertex` along the unit vector `u` meets a barrel shower's radius
/// (the root s > 0 of |v_T + s u_T|^2 = r^2) or a forward shower's z.
DVector3 PhotonLineAtShower(const DNeutralShower& shower, const DVector3& vertex,
                            const DVector3& u) {
  const DVector3 at = shower.dSpacetimeVertex.Vect();
  if (shower.dDetectorSystem == SYS_FCAL) return vertex + ((at.Z() - vertex.Z()) / u.Z()) * u;
  const double uu = u.Perp2(), vu = vertex.X() * u.X() + vertex.Y() * u.Y();
  return vertex + ((-vu + std::sqrt(vu * vu - uu * (vertex.Perp2() - at.Perp2()))) / uu) * u;
}

/// The refits of one generated combination: its chain of measured inputs, each input's truth
/// beside it, fitted again with the inputs drawn from truth except those of a kept class.
class TruthRefit {
 public:
  struct Truth {
    double E_beam;
    const std::vector<const DMCThrown*>* thrown;
    const std::vector<const DNeutralShower*>* showers;
  };

  explicit TruthRefit(const DMagneticFieldMap* field) {
    if (field) fitter_.Set_BField(field);
    fitter_.Set_ShowerFinder([this](const DKinematicData* input, DKinFitter_Quorl::Shower& out) {
      const auto found = showers_.find(input);
      if (found == showers_.end()) return false;
      out = found->second;
      return true;
    });
  }

  /// Fits `combo` with every input drawn from truth but those of class `kept` (empty: none);
  /// `seed` fixes the draws. Hands each pull of a fit of confidence level `cut` or more to
  /// `keep` with its input's class; false when an input has no generated particle or the fit
  /// fails.
  template <class Keep>
  bool Fit(const DParticleCombo& combo, const Truth& truth, const std::string& kept, uint64_t seed,
           double cut, Keep&& keep) {
    std::mt19937_64 random(seed);
    inputs_.clear();
    showers_.clear();
    classes_.clear();
    std::vector<DKinFitChainStep> steps(combo.Get_NumParticleComboSteps());
    for (size_t i = 0; i < steps.size(); ++i) {
      const DParticleComboStep& step = *combo.Get_ParticleComboStep(i);
      DKinFitChainStep& chain = steps[i];
      if (i == 0) {
        const DKinematicData* beam = step.Get_InitialParticle_Measured();
        if (!beam) return false;
        DKinematicData& drawn = Input(*beam, "beam");
        if (kept != "beam") {
          std::normal_distribution<double> gauss;
          drawn.setMomentum(DVector3(
              0.0, 0.0, truth.E_beam + gauss(random) * std::sqrt(beam->errorMatrix()(2, 2))));
        }
        chain.dInitialParticle = &drawn;
      }
      chain.dTargetPID = step.Get_TargetParticleID();
      chain.dApplyMassConstraintFlag = combo.Get_ApplyKinFitMassConstraintOnInitialParticleFlag(i);
      for (size_t k = 0; k < step.Get_NumFinalParticles(); ++k) {
        const int decay = step.Get_DecayStepIndex(k);
        if (decay == DKinFitChainStep::kMissing) {
          chain.Add_Missing(step.Get_FinalParticleID(k));
        } else if (decay >= 0) {
          chain.Add_Decaying(step.Get_FinalParticleID(k), decay);
        } else {
          const DKinematicData* measured = step.Get_FinalParticle_Measured(k);
          const DKinematicData* drawn = measured ? Draw(*measured, truth, kept, random) : nullptr;
          if (!drawn) return false;
          chain.Add_Detected(drawn);
        }
      }
    }
    fitter_.Reset_NewEvent();
    fitter_.Reset_NewFit();
    DKinFitChain chain(std::move(steps));
    const TLorentzVector guess = combo.Get_ParticleComboStep(0)->Get_SpacetimeVertex();
    if (!chain.Set_Up(fitter_, combo.Get_Reaction()->Get_KinFitType(), guess) ||
        !fitter_.Fit_Reaction())
      return false;
    if (fitter_.Get_ConfidenceLevel() < cut) return true;
    std::map<const DKinematicData*, std::map<DKinFitPullType, double>> pulls;
    fitter_.Get_Pulls(pulls);
    for (const auto& [input, its_pulls] : pulls) {
      const auto found = classes_.find(input);
      if (found == classes_.end()) continue;
      for (const auto& [kind, value] : its_pulls)
        keep(found->second, kind, value);
    }
    return true;
  }

  double ConfidenceLevel() const { return fitter_.Get_ConfidenceLevel(); }

 private:
  DKinematicData& Input(const DKinematicData& measured, const std::string& input_class) {
    inputs_.push_back(measured);
    classes_[&inputs_.back()] = input_class;
    return inputs_.back();
  }

  /// A final particle's input: a track's momentum and position, or a photon's shower energy and
  /// place, drawn about its generated particle unless its class is kept.
  const DKinematicData* Draw(const DKinematicData& measured, const Truth& truth,
                             const std::string& kept, std::mt19937_64& random) {
    const DMCThrown* t = Generated(*truth.thrown, measured.PID(), measured.momentum());
    if (!t) return nullptr;
    const auto* photon = dynamic_cast<const DNeutralParticleHypothesis*>(&measured);
    if (!photon) {
      DKinematicData& drawn = Input(measured, FigureName(measured.PID()));
      if (kept == FigureName(measured.PID())) return &drawn;
      const TVectorD d = DrawFrom(measured.errorMatrix(), random);
      drawn.setMomentum(t->momentum() + DVector3(d(0), d(1), d(2)));
      drawn.setPosition(t->position() + DVector3(d(3), d(4), d(5)));
      return &drawn;
    }
    const auto shower =
        std::find_if(truth.showers->begin(), truth.showers->end(),
                     [&](const auto* s) { return s->id == photon->dNeutralShowerID; });
    if (shower == truth.showers->end()) return nullptr;
    const DNeutralShower& s = **shower;
    DKinematicData& drawn = Input(measured, PhotonClass(s));
    DKinFitter_Quorl::Shower& fit_shower = showers_[&drawn];
    fit_shower.energy = s.dEnergy;
    fit_shower.position = s.dSpacetimeVertex.Vect();
    fit_shower.time = s.dSpacetimeVertex.T();
    fit_shower.covariance = &s.dCovarianceMatrix;
    if (kept == PhotonClass(s)) return &drawn;
    const TVectorD d = DrawFrom(s.dCovarianceMatrix, random);  // E, x, y, z, t
    fit_shower.energy = t->momentum().Mag() + d(0);
    fit_shower.position =
        PhotonLineAtShower(s, t->position(), t->momentum().Unit()) + DVector3(d(1), d(2), d(3));
    return &drawn;
  }

  DKinFitter_Quorl fitter_;
  std::deque<DKinematicData> inputs_;  ///< stable addresses: the chain and the maps hold them
  std::map<const DKinematicData*, DKinFitter_Quorl::Shower> showers_;
  std::map<const DKinematicData*, std::string> classes_;
};

class Judge : public mota::JEventProcessor {
 public:
  const char* className() override { return "Judge"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t event) override {
    std::vector<const DMCThrown*> thrown;
    std::vector<const DMCReaction*> reactions;
    std::vector<const DBeamPhoton*> beams;
    std::vector<const DChargedTrack*> tracks;
    std::vector<const DNeutralShower*> showers;
    std::vector<const DKinFitResults*> fits;
    loop->Get(thrown);
    loop->Get(reactions);
    loop->Get(beams);
    loop->Get(tracks);
    loop->Get(showers);
    loop->Get(fits);
    if (reactions.empty() || thrown.empty()) return NOERROR;
    const std::lock_guard<std::mutex> guard(lock_);
    if (!refit_) {
      auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
      const auto run = static_cast<unsigned int>(loop->GetJEvent().GetRunNumber());
      refit_ = std::make_unique<TruthRefit>(app ? app->GetBfield(run) : nullptr);
    }
    const double E_beam = reactions.front()->beam.energy();
    const DVector3 vertex = thrown.front()->position();
    for (const DBeamPhoton* beam : beams) {
      const double variance = beam->errorMatrix()(2, 2);
      if (variance > 0)
        Keep(BeamClass(*beam) + ".E", (beam->energy() - E_beam) / std::sqrt(variance));
    }
    for (const DMCThrown* t : thrown) {
      const Particle_t type = static_cast<Particle_t>(t->type);
      if (type == Gamma) {
        JudgePhoton(*t, vertex, showers);
      } else if (ParticleCharge(type) != 0) {
        JudgeTrack(*t, tracks);
      }
    }
    for (const DKinFitResults* fit : fits)
      JudgeFit(*fit, thrown, showers, E_beam, event);
    return NOERROR;
  }

  void Print() const {
    for (const auto& [name, values] : series_) {
      if (values.size() < 10) continue;
      std::vector<double> v = values;
      std::sort(v.begin(), v.end());
      double sum = 0;
      for (double x : v)
        sum += x;
      auto quantile = [&](double f) { return v[static_cast<size_t>(f * (v.size() - 1))]; };
      std::printf("omega_inputs.%s.n\t%zu\n", name.c_str(), v.size());
      std::printf("omega_inputs.%s.mean\t%.3f\n", name.c_str(), sum / v.size());
      std::printf("omega_inputs.%s.median\t%.3f\n", name.c_str(), quantile(0.5));
      std::printf("omega_inputs.%s.width\t%.3f\n", name.c_str(),
                  0.5 * (quantile(0.84) - quantile(0.16)));
    }
  }

 private:
  void Keep(const std::string& name, double value) {
    if (std::isfinite(value)) series_[name].push_back(value);
  }

  void JudgeTrack(const DMCThrown& t, const std::vector<const DChargedTrack*>& tracks) {
    const Particle_t type = static_cast<Particle_t>(t.type);
    const DChargedTrackHypothesis* best = nullptr;
    for (const DChargedTrack* track : tracks) {
      const DChargedTrackHypothesis* h = track->Get_Hypothesis(type);
      if (h && (!best || h->momentum().Angle(t.momentum()) < best->momentum().Angle(t.momentum())))
        best = h;
    }
    if (!best || best->momentum().Angle(t.momentum()) > kMatchAngle) return;
    const DMatrixDSym& V = best->errorMatrix();
    const DVector3& p = best->momentum();
    // sigma_p^2 = u^T V u over the momentum block, u = p / |p|.
    double variance_p = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        variance_p += p[i] * p[j] * V(i, j) / p.Mag2();
    }
    const std::string name = TrackClass(type, t.momentum());
    Keep(name + ".p", (p.Mag() - t.momentum().Mag()) / std::sqrt(variance_p));
    const DVector3 at = best->position(), at_true = ClosestApproachToBeamLine(t);
    for (int k = 0; k < 3; ++k) {
      Keep(name + ".p" + kAxes[k], (p[k] - t.momentum()[k]) / std::sqrt(V(k, k)));
      Keep(name + ".x" + kAxes[k], (at[k] - at_true[k]) / std::sqrt(V(3 + k, 3 + k)));
    }
  }

  void JudgePhoton(const DMCThrown& t, const DVector3& vertex,
                   const std::vector<const DNeutralShower*>& showers) {
    const DNeutralShower* best = nullptr;
    for (const DNeutralShower* s : showers) {
      const double angle = (s->dSpacetimeVertex.Vect() - vertex).Angle(t.momentum());
      if (angle <= kMatchAngle &&
          (!best || angle < (best->dSpacetimeVertex.Vect() - vertex).Angle(t.momentum())))
        best = s;
    }
    if (!best) return;
    const DMatrixDSym& V = best->dCovarianceMatrix;  // E, x, y, z, t
    const DVector3 at = best->dSpacetimeVertex.Vect();
    const DVector3 u = t.momentum().Unit();
    const std::string name = PhotonClass(*best);
    const double energy_pull = (best->dEnergy - t.momentum().Mag()) / std::sqrt(V(0, 0));
    Keep(name + ".e", energy_pull);
    const std::string band = BarrelBand(*best, t.momentum());
    if (!band.empty()) Keep(band + ".e", energy_pull);
    const DVector3 line = PhotonLineAtShower(*best, vertex, u);
    if (best->dDetectorSystem == SYS_FCAL) {
      // sigma_r^2 = (x^2 Vxx + y^2 Vyy + 2 x y Vxy) / r^2.
      const double r = at.Perp();
      const double variance_r =
          (at.X() * at.X() * V(1, 1) + at.Y() * at.Y() * V(2, 2) + 2 * at.X() * at.Y() * V(1, 2)) /
          (r * r);
      Keep(name + ".radial", (r - line.Perp()) / std::sqrt(variance_r));
    } else {
      Keep(name + ".z", (at.Z() - line.Z()) / std::sqrt(V(3, 3)));
    }
  }

  void JudgeFit(const DKinFitResults& fit, const std::vector<const DMCThrown*>& thrown,
                const std::vector<const DNeutralShower*>& showers, double E_beam, uint64_t event) {
    if (fit.Get_ConfidenceLevel() < kFitConfidenceCut) return;
    DKinFitResults::PullMap pulls;
    fit.Get_Pulls(pulls);
    struct Judged {
      std::string name;
      double input;
      const std::map<DKinFitPullType, double>* pulls;
      std::string band;  ///< barrel photons: their polar-angle band
    };
    std::vector<Judged> judged;
    for (const auto& [source, its_pulls] : pulls) {
      if (!source) continue;  // the RF bunch
      if (const auto* beam = dynamic_cast<const DBeamPhoton*>(source)) {
        judged.push_back({BeamClass(*beam),
                          (beam->energy() - E_beam) / std::sqrt(beam->errorMatrix()(2, 2)),
                          &its_pulls, ""});
        continue;
      }
      const DMCThrown* t = Generated(thrown, source->PID(), source->momentum());
      if (!t) return;  // not the generated combination
      if (const auto* photon = dynamic_cast<const DNeutralParticleHypothesis*>(source)) {
        const auto shower = std::find_if(showers.begin(), showers.end(), [&](const auto* s) {
          return s->id == photon->dNeutralShowerID;
        });
        if (shower == showers.end()) return;
        judged.push_back({PhotonClass(**shower),
                          ((*shower)->dEnergy - t->momentum().Mag()) /
                              std::sqrt((*shower)->dCovarianceMatrix(0, 0)),
                          &its_pulls, BarrelBand(**shower, t->momentum())});
      } else {
        judged.push_back({TrackClass(source->PID(), t->momentum()),
                          (source->pz() - t->pz()) / std::sqrt(source->errorMatrix()(2, 2)),
                          &its_pulls, ""});
      }
    }
    for (const Judged& j : judged) {
      Keep("fit." + j.name + ".input", j.input);
      if (!j.band.empty()) Keep("fit." + j.band + ".input", j.input);
      for (const auto& [kind, value] : *j.pulls)
        Keep("fit." + j.name + "." + kPullNames[kind], value);
    }
    Refit(fit, {E_beam, &thrown, &showers}, event);
  }

  /// The refits of a fit of the generated combination, with draws fixed by the event's number.
  void Refit(const DKinFitResults& fit, const TruthRefit::Truth& truth, uint64_t event) {
    std::set<const DParticleCombo*> combos;
    fit.Get_ParticleCombos(combos);
    if (combos.empty()) return;
    // The combinations of one fit share its inputs: any of them gives its chain.
    const DParticleCombo& combo = **combos.begin();
    uint64_t seed = event * (std::size(kRefitClasses) + 1);
    const bool fitted = refit_->Fit(combo, truth, "", seed, kFitConfidenceCut,
                                    [&](const std::string& name, DKinFitPullType kind, double v) {
                                      Keep("refit.truth." + name + "." + kPullNames[kind], v);
                                    });
    if (fitted) Keep("refit.truth.cl", refit_->ConfidenceLevel());
    for (const std::string kept : kRefitClasses) {
      refit_->Fit(combo, truth, kept, ++seed, kFitConfidenceCut,
                  [&](const std::string& name, DKinFitPullType kind, double v) {
                    if (name == kept) {
                      Keep("refit." + kept + "." + name + "." + kPullNames[kind], v);
                    } else if (name == "beam" && kind == d_PzPull) {
                      Keep("refit." + kept + ".beam.pz", v);
                    }
                  });
    }
  }

  std::mutex lock_;
  std::map<std::string, std::vector<double>> series_;
  std::unique_ptr<TruthRefit> refit_;  ///< made at the first event, with the run's field
};

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(100, std::atoi(argv[1])) : kDefaultEvents;
  const std::filesystem::path bin = kPlugins.parent_path().parent_path() / "bin";
  bench_support::ScratchFolder work("omega_inputs_truth");
  if (!work) return 1;
  work.Enter();
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  if (!bench_support::MakeOmegaSummary("omega_inputs_truth", bin, 3, events)) return 1;

  std::vector<std::string> arguments = {"omega_inputs_truth", "--plugin=omega", "--nthreads=4",
                                        "-POUTPUT_FILENAME=zt_root.root", "pela_rest.zohm"};
  std::vector<char*> app_argv;
  for (std::string& argument : arguments)
    app_argv.push_back(argument.data());
  app_argv.push_back(nullptr);
  Judge judge;
  std::optional<FiguresOnly> quiet(std::in_place);
  {
    DApplication app(static_cast<int>(arguments.size()), app_argv.data());
    app.AddPluginPath(kPlugins.string());
    app.AddProcessor(&judge);
    std::unique_ptr<TFile> file(TFile::Open("zt_root.root", "RECREATE"));
    if (app.Run() != 0) return 1;
    file->Write();
    file->Close();
  }
  quiet.reset();
  judge.Print();
  return 0;
}
