#include "DBCALClump_factory.h"

#include <BCAL/DBCALDigiConstants.h>
#include <BCAL/DBCALHit.h>
#include <MOTA/JException.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSectors = DBCALClump::kSectors;
constexpr int kLayers = 4;
constexpr float kEarliest = 0.0f;  // ns
constexpr float kLatest = 200.0f;  // ns
/// Light velocity along the fibres (cm/ns) and the transit time over 390 cm, ns. The walk
/// below the seed uses 16.5 cm/ns, as the clumps were tuned with.
constexpr double kVelocityUp = 16.75;
constexpr double kTransitUp = 23.28358208955224;
constexpr double kVelocityDown = 16.5;
constexpr double kTransitDown = 23.636363636363637;
constexpr float kSingleHitEnergy = 50.0f;

int Wrap(int sector) {
  return ((sector % kSectors) + kSectors) % kSectors;
}

/// One end's hits by sector index and layer index.
struct EndTable {
  const DBCALHit* cell[kSectors][kLayers] = {};
  float E[kSectors] = {};
  int N[kSectors] = {};
  bool Has(int g, int k) const { return cell[Wrap(g)][k] != nullptr; }
};

/// Emission time of a pair, ns: ((t_up + t_down) - L/v) / 2, the sum in single precision.
float MeanTime(const DBCALHit& up, const DBCALHit& down, double transit) {
  return static_cast<float>((static_cast<float>(down.t + up.t) - transit) * 0.5);
}

/// Both ends' hits, and the cells lit at both ends with a positive emission time.
struct BarrelTable {
  EndTable up;
  EndTable down;
  bool paired[kSectors][kLayers] = {};
};

/// The hits inside the time window, by end, sector and layer; a hit outside the barrel throws.
void FillEnds(const std::vector<const DBCALHit*>& hits, BarrelTable& barrel) {
  for (const DBCALHit* hit : hits) {
    if (!(hit->t > kEarliest && hit->t < kLatest)) continue;
    if (hit->module < 1 || hit->module > 48 || hit->sector < 1 || hit->sector > 4 ||
        hit->layer < 1 || hit->layer > kLayers) {
      throw mota::JException(calibrated_hits::Format(
          "DBCALClump_factory: hit of module %d, layer %d, sector %d lies outside the barrel",
          hit->module, hit->layer, hit->sector));
    }
    EndTable& end = hit->end == 0 ? barrel.up : barrel.down;
    end.cell[4 * (hit->module - 1) + (hit->sector - 1)][hit->layer - 1] = hit;
  }
}

/// Cells lit at both ends need a positive emission time, or both hits go.
void PairEnds(BarrelTable& barrel) {
  EndTable& up = barrel.up;
  EndTable& down = barrel.down;
  for (int g = 0; g < kSectors; ++g) {
    for (int k = 0; k < kLayers; ++k) {
      if (!up.cell[g][k] || !down.cell[g][k]) continue;
      if (MeanTime(*up.cell[g][k], *down.cell[g][k], kTransitUp) > 0) {
        barrel.paired[g][k] = true;
      } else {
        up.cell[g][k] = down.cell[g][k] = nullptr;
      }
    }
  }
}

/// A one-ended hit without a hit of its end beside it, or behind it, is noise.
void DropLonelyOneEndedHits(BarrelTable& barrel) {
  for (int g = 0; g < kSectors; ++g) {
    for (int k = 0; k < kLayers; ++k) {
      const int next_layer = k < kLayers - 1 ? k + 1 : kLayers - 2;
      for (EndTable* end : {&barrel.up, &barrel.down}) {
        if (barrel.paired[g][k] || !end->cell[g][k]) continue;
        if (!end->Has(g - 1, k) && !end->Has(g + 1, k) && !end->Has(g, next_layer) &&
            !end->Has(g + 1, next_layer)) {
          end->cell[g][k] = nullptr;
        }
      }
    }
  }
}

/// Each end's energy and hit count per sector; a sector with one hit between two empty ones
/// contributes nothing.
void SumSectors(BarrelTable& barrel) {
  EndTable& up = barrel.up;
  EndTable& down = barrel.down;
  for (EndTable* end : {&up, &down}) {
    for (int g = 0; g < kSectors; ++g) {
      for (int k = 0; k < kLayers; ++k) {
        if (!end->cell[g][k]) continue;
        end->E[g] += end->cell[g][k]->E;
        ++end->N[g];
      }
    }
  }
  for (int g = 1; g < kSectors - 1; ++g) {
    if (up.N[g - 1] + down.N[g - 1] == 0 && up.N[g] + down.N[g] <= 1 &&
        up.N[g + 1] + down.N[g + 1] == 0) {
      up.E[g] = down.E[g] = 0.0f;
      up.N[g] = down.N[g] = 0;
    }
  }
}

/// Of the sectors lit at both ends, the one with the most energy at one end; -1 for none.
int FindSeed(const BarrelTable& barrel) {
  const EndTable& up = barrel.up;
  const EndTable& down = barrel.down;
  int max_up = -1;
  int max_down = -1;
  for (int g = 0; g < kSectors; ++g) {
    if (!(up.E[g] > 0 && down.E[g] > 0)) continue;
    if (max_up < 0 || up.E[g] > up.E[max_up]) max_up = g;
    if (max_down < 0 || down.E[g] > down.E[max_down]) max_down = g;
  }
  if (max_up < 0) return -1;
  return up.E[max_up] > down.E[max_down] ? max_up : max_down;
}

/// Cells lit at both ends in layers 1 to 3 of the seed and its two neighbours.
int CountPairedAroundSeed(const BarrelTable& barrel, int seed) {
  int count = 0;
  for (int g = seed - 1; g <= seed + 1; ++g) {
    for (int k = 0; k < 3; ++k) {
      if (barrel.up.Has(g, k) && barrel.down.Has(g, k)) ++count;
    }
  }
  return count;
}

/// The hits of one clump, and for each cell lit at both ends its emission time (ns), its
/// position along the fibres (cm), sector and layer.
struct ClumpHits {
  std::vector<const DBCALHit*> up;
  std::vector<const DBCALHit*> down;
  std::vector<float> mean_time;
  std::vector<float> delta_time;
  std::vector<int> sector;
  std::vector<int> layer;
};

/// Takes sector g's up-end hits out of the table; z = (t_down - t_up) v / 2.
void TakeUpSector(BarrelTable& barrel, int g, double velocity, double transit, ClumpHits& clump) {
  EndTable& up = barrel.up;
  for (int k = 0; k < kLayers; ++k) {
    const DBCALHit* hit_up = up.cell[g][k];
    if (!hit_up) continue;
    if (const DBCALHit* hit_down = barrel.down.cell[g][k]) {
      clump.mean_time.push_back(MeanTime(*hit_up, *hit_down, transit));
      clump.delta_time.push_back(
          static_cast<float>(static_cast<float>(hit_down->t - hit_up->t) * 0.5 * velocity));
      clump.sector.push_back(g);
      clump.layer.push_back(k);
    }
    clump.up.push_back(hit_up);
    up.cell[g][k] = nullptr;
  }
  up.N[g] = 0;
  up.E[g] = 0.0f;
}

void TakeDownSector(BarrelTable& barrel, int g, ClumpHits& clump) {
  EndTable& down = barrel.down;
  for (int k = 0; k < kLayers; ++k) {
    if (!down.cell[g][k]) continue;
    clump.down.push_back(down.cell[g][k]);
    down.cell[g][k] = nullptr;
  }
  down.N[g] = 0;
  down.E[g] = 0.0f;
}

/// The connected sectors on either side of the seed, each end walked on its own: the up end
/// first above the seed, then below it, then the down end likewise.
ClumpHits TakeClump(BarrelTable& barrel, int seed) {
  ClumpHits clump;
  const EndTable& up = barrel.up;
  const EndTable& down = barrel.down;
  for (int g = seed; up.N[Wrap(g)] != 0; ++g)
    TakeUpSector(barrel, Wrap(g), kVelocityUp, kTransitUp, clump);
  for (int g = seed - 1; up.N[Wrap(g)] != 0; --g)
    TakeUpSector(barrel, Wrap(g), kVelocityDown, kTransitDown, clump);
  for (int g = seed; down.N[Wrap(g)] != 0; ++g)
    TakeDownSector(barrel, Wrap(g), clump);
  for (int g = seed - 1; down.N[Wrap(g)] != 0; --g)
    TakeDownSector(barrel, Wrap(g), clump);
  return clump;
}

}  // namespace

jerror_t DBCALClump_factory::brun(mota::JEventLoop* loop) {
  std::map<std::string, double> parms;
  if (loop->GetCalib("BCAL/mc_parms", parms)) {
    std::cout << "DBCALClumpo_factory: Error loading values from BCAL MC data base" << std::endl;
    VELOCITY = 15.0;
    return NOERROR;
  }
  VELOCITY = parms["C_EFFECTIVE"];
  return NOERROR;
}

jerror_t DBCALClump_factory::evnt(mota::JEventLoop* loop, int eventnumber) {
  std::vector<const DBCALHit*> hits;
  loop->Get(hits);
  BarrelTable barrel;
  FillEnds(hits, barrel);
  PairEnds(barrel);
  DropLonelyOneEndedHits(barrel);
  SumSectors(barrel);

  for (int seed = FindSeed(barrel); seed >= 0; seed = FindSeed(barrel)) {
    const int paired_near_seed = CountPairedAroundSeed(barrel, seed);
    if (paired_near_seed == 0) break;
    ClumpHits taken = TakeClump(barrel, seed);
    if (taken.up.empty() || taken.down.empty()) {
      std::cout << "Error no hits in this Clump!!!! Event: " << eventnumber
                << "      cnt= " << paired_near_seed << std::endl;
      continue;
    }
    const bool single_ended = taken.up.size() == 1 || taken.down.size() == 1;
    auto clump = std::make_unique<DBCALClump>(std::move(taken.up), std::move(taken.down));
    clump->MeanTime = std::move(taken.mean_time);
    clump->DeltaTime = std::move(taken.delta_time);
    clump->Sector = std::move(taken.sector);
    clump->Layer = std::move(taken.layer);
    clump->AnalyzeClump();
    if (single_ended && clump->ClumpE.front() < kSingleHitEnergy) continue;
    _data.push_back(clump.release());
  }
  return NOERROR;
}
