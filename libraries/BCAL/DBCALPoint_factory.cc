#include "DBCALPoint_factory.h"

#include <BCAL/DBCALDigiConstants.h>
#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DCalibratedHitFactory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <cstdio>
#include <map>

namespace {

/// Light may appear up to this far beyond either end of the fibres before a pair is refused (cm).
constexpr float kWindowTolerance = 60.0f;

/// The first hit of largest energy.
const DBCALUnifiedHit* MostEnergetic(const std::vector<const DBCALUnifiedHit*>& hits) {
  const DBCALUnifiedHit* best = hits.front();
  for (const DBCALUnifiedHit* hit : hits) {
    if (hit->E > best->E) best = hit;
  }
  return best;
}

}  // namespace

DBCALPoint_factory::DBCALPoint_factory() {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("BCALPOINT:PRINTCALIBRATION", PRINTCALIBRATION,
                                "Print the calibration parameters.");
  }
}

jerror_t DBCALPoint_factory::brun(mota::JEventLoop* loop, int32_t runnumber) {
  static std::set<int> runs_announced;
  static std::mutex print_mutex;
  const bool announce = bcal::FirstTimeForRun(runs_announced, print_mutex, runnumber);

  auto* app = dynamic_cast<DApplication*>(loop->GetJApplication());
  if (!app)
    throw mota::JException("DBCALPoint_factory: the event loop's application is no DApplication");
  app->GetDGeometry(static_cast<unsigned int>(runnumber))->GetTargetZ(m_z_target_center);
  if (announce) jout << "in DBCALPoint_factory, loading constants ..." << endMsg;

  attenuation_parameters.clear();
  attenuation_parms_t rows;
  loop->GetCalib("/BCAL/attenuation_parameters", rows);
  attenuation_parameters.assign(rows.begin(), rows.end());
  if (PRINTCALIBRATION) {
    for (int module = 1; module <= BCAL_NUM_MODULES; ++module) {
      for (int layer = 1; layer <= BCAL_NUM_LAYERS; ++layer) {
        for (int sector = 1; sector <= BCAL_NUM_SECTORS; ++sector) {
          double lengths[3] = {0.0, 0.0, 0.0};
          const size_t id = static_cast<size_t>(GetCalibIndex(module, layer, sector));
          if (id < attenuation_parameters.size()) {
            for (size_t k = 0; k < 3 && k < attenuation_parameters[id].size(); ++k)
              lengths[k] = attenuation_parameters[id][k];
          }
          std::printf("%2i  %2i  %2i %12.4f %12.4f %12.4f\n", module, layer, sector, lengths[0],
                      lengths[1], lengths[2]);
        }
      }
    }
  }

  effective_velocities.clear();
  effective_vel_t velocities;
  loop->GetCalib("/BCAL/effective_velocities", velocities);
  effective_velocities.assign(velocities.begin(), velocities.end());
  return NOERROR;
}

double DBCALPoint_factory::GetEffectiveVelocity(int id) const {
  if (id < 0 || static_cast<size_t>(id) >= effective_velocities.size()) {
    throw mota::JException(calibrated_hits::Format(
        "DBCALPoint_factory: no value for cell %d in /BCAL/effective_velocities (%zu values)", id,
        effective_velocities.size()));
  }
  return effective_velocities[static_cast<size_t>(id)];
}

bool DBCALPoint_factory::GetAttenuationParameters(int id, double& attenuation_length,
                                                  double& attenuation_L1,
                                                  double& attenuation_L2) const {
  if (id < 0 || static_cast<size_t>(id) >= attenuation_parameters.size() ||
      attenuation_parameters[static_cast<size_t>(id)].size() < 3) {
    throw mota::JException(calibrated_hits::Format(
        "DBCALPoint_factory: no three values for cell %d in /BCAL/attenuation_parameters (%zu "
        "rows)",
        id, attenuation_parameters.size()));
  }
  const std::vector<double>& row = attenuation_parameters[static_cast<size_t>(id)];
  attenuation_length = row[0];
  attenuation_L1 = row[1];
  attenuation_L2 = row[2];
  return true;
}

jerror_t DBCALPoint_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DBCALUnifiedHit*> hits;
  loop->Get(hits);
  if (hits.empty()) return NOERROR;

  std::map<int, cellHits> cells;
  for (const DBCALUnifiedHit* hit : hits) {
    cellHits& cell = cells[DBCALGeometry::cellId(hit->module, hit->layer, hit->sector)];
    (hit->end == DBCALGeometry::kUpstream ? cell.uphits : cell.dnhits).push_back(hit);
  }

  const float half_fibre = DBCALGeometry::BCALFIBERLENGTH * 0.5f;
  for (const auto& [cell_id, cell] : cells) {
    if (cell.uphits.empty() || cell.dnhits.empty()) continue;
    const DBCALUnifiedHit* up = MostEnergetic(cell.uphits);
    const DBCALUnifiedHit* down = MostEnergetic(cell.dnhits);
    const int id = GetCalibIndex(up->module, up->layer, up->sector);

    const float velocity = static_cast<float>(GetEffectiveVelocity(id));
    const float z_window = velocity * 0.5f * (up->t - down->t);
    if (z_window > half_fibre + kWindowTolerance || z_window < -half_fibre - kWindowTolerance) {
      continue;
    }

    double attenuation_length = DBCALGeometry::ATTEN_LENGTH;
    double attenuation_L1 = -1.0;
    double attenuation_L2 = -1.0;
    GetAttenuationParameters(id, attenuation_length, attenuation_L1, attenuation_L2);

    auto* point = new DBCALPoint(*up, *down, m_z_target_center, attenuation_length);
    point->AddAssociatedObject(up);
    point->AddAssociatedObject(down);
    _data.push_back(point);
  }
  return NOERROR;
}
