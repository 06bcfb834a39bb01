#include "DTPOLHit_factory.h"

#include <algorithm>
#include <utility>

using calibrated_hits::Format;

bool DTPOLSectorHit_fadc_cmp(const DTPOLSectorDigiHit* a, const DTPOLSectorDigiHit* b) {
  if (a->sector != b->sector) return a->sector < b->sector;
  return a->pulse_time < b->pulse_time;
}

bool DTPOLRingHit_fadc_cmp(const DTPOLRingDigiHit* a, const DTPOLRingDigiHit* b) {
  if (a->ring != b->ring) return a->ring < b->ring;
  return a->pulse_time < b->pulse_time;
}

void DTPOLHit_factory::DefineParameters() {
  RegisterParameter("TPOL:ADC_THRESHOLD", ADC_THRESHOLD, 120.0,
                    "Software pulse integral threshold");
  a_scale = 0.0001;
  t_scale = 0.0625;
  t_base = 0;
}

jerror_t DTPOLHit_factory::brun(mota::JEventLoop* loop, int32_t run) {
  jout << "In DTPOLHit_factory, loading constants..." << endMsg;
  return LoadConstants(loop, run);
}

jerror_t DTPOLHit_factory::LoadConstants(mota::JEventLoop* loop, int32_t) {
  LoadKeyValues(loop, "/TPOL/digi_scales",
                {{"TPOL_ADC_ASCALE", &a_scale}, {"TPOL_ADC_TSCALE", &t_scale}});
  LoadKeyValues(loop, "/TPOL/base_time_offset", {{"TPOL_BASE_TIME_OFFSET", &t_base}});
  LoadTable(loop, "/TPOL/gains", a_gains);
  LoadTable(loop, "/TPOL/pedestals", a_pedestals);
  LoadTable(loop, "/TPOL/adc_timing_offsets", adc_time_offsets);

  // The hit making reads one entry a sector of these; a short table stops the run here.
  const std::pair<const char*, size_t> used[] = {
      {"/TPOL/pedestals", a_pedestals.size()},
      {"/TPOL/adc_timing_offsets", adc_time_offsets.size()},
  };
  for (const auto& [path, entries] : used) {
    if (entries < NSECTORS) {
      calibrated_hits::ReportAndThrow(
          Format("Bad # of sectors in %s! found=%zu , should be %d", path, entries, NSECTORS));
    }
  }
  return NOERROR;
}

void DTPOLHit_factory::OrderADCHits(std::vector<const DTPOLSectorDigiHit*>& digihits) const {
  std::sort(digihits.begin(), digihits.end(), DTPOLSectorHit_fadc_cmp);
}

void DTPOLHit_factory::FinishEvent(mota::JEventLoop* loop) {
  // Ring pulses are read and ordered, but no hit is made from them.
  std::vector<const DTPOLRingDigiHit*> rings;
  loop->Get(rings);
  std::sort(rings.begin(), rings.end(), DTPOLRingHit_fadc_cmp);
}

void DTPOLHit_factory::CheckSector(int sector) const {
  if (sector < 1 || sector > NSECTORS) {
    throw mota::JException(Format(
        "DTPOLSectorDigiHit sector out of range! sector=%d (should be 1-%d)", sector, NSECTORS));
  }
}

std::optional<double> DTPOLHit_factory::PedestalWithoutIntegralRecord(
    const DTPOLSectorDigiHit& digihit) const {
  CheckSector(digihit.sector);
  return Entry(a_pedestals, static_cast<size_t>(digihit.sector - 1));
}

DTPOLHit* DTPOLHit_factory::MakeADCHit(const DTPOLSectorDigiHit& digihit, const DADCPulse& pulse) {
  CheckSector(digihit.sector);
  if (digihit.pulse_time == 0) return nullptr;
  auto* hit = new DTPOLHit;
  hit->sector = digihit.sector;
  hit->dE = static_cast<float>(pulse.integral);
  hit->t_fADC = static_cast<float>(ADCTime(
      digihit.pulse_time, Entry(adc_time_offsets, static_cast<size_t>(digihit.sector - 1))));
  hit->has_sector = true;
  hit->t = hit->t_fADC;
  return hit;
}

double DTPOLHit_factory::GetConstant(const std::vector<double>& table, int sector) const {
  CheckIndex(sector, 1, NSECTORS,
             "Bad sector # requested in DTPOLHit_factory::GetConstant()! requested=%d , should be "
             "%ud",
             sector, NSECTORS);
  return Entry(table, static_cast<size_t>(sector - 1));
}

double DTPOLHit_factory::GetConstant(const std::vector<double>& table, const DTPOLHit* hit) const {
  return GetConstant(table, hit->sector);
}

double DTPOLHit_factory::GetConstant(const std::vector<double>& table,
                                     const DTPOLSectorDigiHit* digihit) const {
  return GetConstant(table, digihit->sector);
}
