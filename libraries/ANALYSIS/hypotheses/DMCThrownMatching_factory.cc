#include <ANALYSIS/hypotheses/DMCThrownMatching_factory.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>

#include <TDecompChol.h>
#include <TMath.h>
#include <TMatrixDSym.h>
#include <TVectorD.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

int ChargeSign(Particle_t locPID) {
  const int charge = ParticleCharge(locPID);
  return (charge > 0) - (charge < 0);
}

/// The hypothesis a generated particle is compared with: the one of its type, else the first of
/// largest figure of merit among those of its charge sign; null when the particle has none.
template <class Hypothesis>
const Hypothesis* ComparedHypothesis(const std::vector<const Hypothesis*>& locHypotheses,
                                     Particle_t locThrownPID) {
  const Hypothesis* best = nullptr;
  for (const Hypothesis* hypothesis : locHypotheses) {
    if (ChargeSign(hypothesis->PID()) != ChargeSign(locThrownPID)) continue;
    if (hypothesis->PID() == locThrownPID) return hypothesis;
    if (best == nullptr || hypothesis->dFOM > best->dFOM) best = hypothesis;
  }
  return best;
}

const std::vector<const DChargedTrackHypothesis*>& HypothesesOf(const DChargedTrack* locTrack) {
  return locTrack->dChargedTrackHypotheses;
}
const std::vector<const DNeutralParticleHypothesis*>& HypothesesOf(
    const DNeutralParticle* locNeutralParticle) {
  return locNeutralParticle->dNeutralParticleHypotheses;
}

/// Cost of a pair that may not be matched: far above any -ln P (at most 745) or distance.
constexpr double kForbidden = 1.0e9;

/// The assignment of rows to columns of least total cost (rows <= columns), by the Hungarian
/// method with potentials: row r goes to column result[r]. Ties resolve by index, never by
/// address.
std::vector<int> MinCostAssignment(const std::vector<std::vector<double>>& locCost) {
  const int n = static_cast<int>(locCost.size());
  const int m = n > 0 ? static_cast<int>(locCost[0].size()) : 0;
  std::vector<double> u(n + 1, 0.0), v(m + 1, 0.0), way_cost(m + 1);
  std::vector<int> row_of(m + 1, 0), way(m + 1, 0);
  std::vector<bool> used(m + 1);
  for (int r = 1; r <= n; r++) {
    row_of[0] = r;
    int column = 0;
    std::fill(way_cost.begin(), way_cost.end(), std::numeric_limits<double>::infinity());
    std::fill(used.begin(), used.end(), false);
    do {
      used[column] = true;
      const int row = row_of[column];
      double delta = std::numeric_limits<double>::infinity();
      int next = 0;
      for (int j = 1; j <= m; j++) {
        if (used[j]) continue;
        const double reduced = locCost[row - 1][j - 1] - u[row] - v[j];
        if (reduced < way_cost[j]) {
          way_cost[j] = reduced;
          way[j] = column;
        }
        if (way_cost[j] < delta) {
          delta = way_cost[j];
          next = j;
        }
      }
      for (int j = 0; j <= m; j++) {
        if (used[j]) {
          u[row_of[j]] += delta;
          v[j] -= delta;
        } else {
          way_cost[j] -= delta;
        }
      }
      column = next;
    } while (row_of[column] != 0);
    do {
      const int previous = way[column];
      row_of[column] = row_of[previous];
      column = previous;
    } while (column != 0);
  }
  std::vector<int> result(n, -1);
  for (int j = 1; j <= m; j++) {
    if (row_of[j] != 0) result[row_of[j] - 1] = j - 1;
  }
  return result;
}

/// Pairs (i, j) of least total cost, each index at most once; forbidden pairs are never made.
template <class Record>
void AssignOneToOne(const std::vector<std::vector<double>>& locCost, Record locRecord) {
  const size_t rows = locCost.size();
  const size_t columns = rows > 0 ? locCost[0].size() : 0;
  if (rows == 0 || columns == 0) return;
  const bool transposed = rows > columns;
  std::vector<std::vector<double>> cost = locCost;
  if (transposed) {
    cost.assign(columns, std::vector<double>(rows));
    for (size_t i = 0; i < rows; i++) {
      for (size_t j = 0; j < columns; j++)
        cost[j][i] = locCost[i][j];
    }
  }
  const std::vector<int> assignment = MinCostAssignment(cost);
  for (size_t a = 0; a < assignment.size(); a++) {
    if (assignment[a] < 0) continue;
    const size_t i = transposed ? static_cast<size_t>(assignment[a]) : a;
    const size_t j = transposed ? a : static_cast<size_t>(assignment[a]);
    if (locCost[i][j] < kForbidden) locRecord(i, j);
  }
}

/// Generated to reconstructed particles, one to one, of greatest joint probability: the least
/// sum of -ln P over the pairs.
template <class Particle, class Record>
void MatchOneToOne(const std::vector<const DMCThrown*>& locThrown,
                   const std::vector<const Particle*>& locParticles, Record locRecord) {
  std::vector<std::vector<double>> cost(locThrown.size(),
                                        std::vector<double>(locParticles.size(), kForbidden));
  std::vector<std::vector<double>> fom(locThrown.size(),
                                       std::vector<double>(locParticles.size(), 0.0));
  for (size_t i = 0; i < locThrown.size(); i++) {
    for (size_t j = 0; j < locParticles.size(); j++) {
      const auto* hypothesis =
          ComparedHypothesis(HypothesesOf(locParticles[j]), locThrown[i]->PID());
      if (hypothesis == nullptr) continue;
      fom[i][j] = DMCThrownMatching_factory::Calc_MatchFOM(hypothesis, locThrown[i]);
      if (fom[i][j] > 0.0) cost[i][j] = -std::log(fom[i][j]);
    }
  }
  AssignOneToOne(cost,
                 [&](size_t i, size_t j) { locRecord(locThrown[i], locParticles[j], fom[i][j]); });
}

/// Distance in the wall's plane between a truth crossing and a point, over the coordinates that
/// the point measures.
double WallDistance(const DTOFTruth* locTruth, const DTOFPoint* locPoint) {
  const double dx = locPoint->Is_XPositionWellDefined() ? locPoint->pos.X() - locTruth->x : 0.0;
  const double dy = locPoint->Is_YPositionWellDefined() ? locPoint->pos.Y() - locTruth->y : 0.0;
  return std::hypot(dx, dy);
}

/// Truth crossings to points, one to one, of least summed distance within the largest distance.
void MatchTOF(const std::vector<const DTOFTruth*>& locTruths,
              const std::vector<const DTOFPoint*>& locPoints, DMCThrownMatching* locMatching) {
  std::vector<std::vector<double>> distance(locTruths.size(),
                                            std::vector<double>(locPoints.size(), kForbidden));
  for (size_t i = 0; i < locTruths.size(); i++) {
    for (size_t j = 0; j < locPoints.size(); j++) {
      const double d = WallDistance(locTruths[i], locPoints[j]);
      if (d <= DMCThrownMatching_factory::kMaxTOFMatchDistance) distance[i][j] = d;
    }
  }
  AssignOneToOne(distance, [&](size_t i, size_t j) {
    locMatching->Add_Match(locTruths[i], locPoints[j], distance[i][j]);
  });
}

template <class T>
void GetIfProduced(mota::JEventLoop* loop, std::vector<const T*>& objects) {
  if (loop->GetFactory(T::static_className()) != nullptr) loop->Get(objects);
}

}  // namespace

double DMCThrownMatching_factory::Calc_MatchFOM(const DKinematicData* locReconstructed,
                                                const DKinematicData* locThrown) {
  TMatrixDSym covariance(3);
  const DMatrixDSym& errors = locReconstructed->errorMatrix();
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      covariance(i, j) = errors(i, j);
  }
  TDecompChol cholesky(covariance);
  if (!cholesky.Decompose()) return 0.0;
  const DVector3 delta = locReconstructed->momentum() - locThrown->momentum();
  TVectorD difference(3);
  for (int i = 0; i < 3; i++)
    difference(i) = delta[i];
  TVectorD solved(difference);
  cholesky.Solve(solved);
  const double chisq = difference * solved;
  if (!std::isfinite(chisq)) return 0.0;
  return TMath::Prob(chisq, 3);
}

jerror_t DMCThrownMatching_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DMCThrown*> thrown;
  loop->Get(thrown);
  if (thrown.empty()) return NOERROR;
  std::vector<const DChargedTrack*> tracks;
  std::vector<const DNeutralParticle*> neutrals;
  std::vector<const DTOFTruth*> tof_truths;
  std::vector<const DTOFPoint*> tof_points;
  loop->Get(tracks);
  loop->Get(neutrals);
  GetIfProduced(loop, tof_truths);
  GetIfProduced(loop, tof_points);

  std::vector<const DMCThrown*> thrown_charged, thrown_neutral;
  for (const DMCThrown* particle : thrown) {
    const Particle_t pid = particle->PID();
    if (!Is_FinalStateParticle(pid) || pid == Neutrino) continue;
    (ParticleCharge(pid) != 0 ? thrown_charged : thrown_neutral).push_back(particle);
  }

  auto* matching = new DMCThrownMatching;
  MatchOneToOne(thrown_charged, tracks,
                [matching](const DMCThrown* t, const DChargedTrack* track, double fom) {
                  matching->Add_Match(t, track, fom);
                });
  MatchOneToOne(thrown_neutral, neutrals,
                [matching](const DMCThrown* t, const DNeutralParticle* particle, double fom) {
                  matching->Add_Match(t, particle, fom);
                });
  MatchTOF(tof_truths, tof_points, matching);
  _data.push_back(matching);
  return NOERROR;
}
