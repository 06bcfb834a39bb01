#include "SampleRunConstants.h"

#include <MOTA/JCalibration.h>

#include <cmath>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace sample {

namespace {

/// The tagger bands of a table with columns (`channel`, "xlow", "xhigh"); empty when missing.
std::vector<TaggerBand> ReadBands(mota::JCalibration& calibration, const char* table,
                                  const char* channel) {
  std::vector<std::map<std::string, double>> rows;
  std::vector<TaggerBand> bands;
  if (calibration.Get(table, rows)) return bands;
  for (auto& row : rows) {
    if (!row.count(channel) || !row.count("xlow") || !row.count("xhigh")) return {};
    bands.push_back({static_cast<int>(row[channel]), row["xlow"], row["xhigh"]});
  }
  return bands;
}

/// The RF period, the endpoint energy and the tagger bands of the run, where tables give them.
void ReadBeamConstants(mota::JCalibration& calibration, DetectorOptions& options) {
  std::vector<double> period;
  if (!calibration.Get("PHOTON_BEAM/RF/rf_period", period) && !period.empty() && period[0] > 0) {
    options.rf_period = period[0];
  }
  std::map<std::string, double> endpoint;
  if (!calibration.Get("PHOTON_BEAM/endpoint_energy", endpoint) &&
      endpoint.count("PHOTON_BEAM_ENDPOINT_ENERGY") &&
      endpoint["PHOTON_BEAM_ENDPOINT_ENERGY"] > 0) {
    options.endpoint = endpoint["PHOTON_BEAM_ENDPOINT_ENERGY"];
  }
  options.microscope =
      ReadBands(calibration, "PHOTON_BEAM/microscope/scaled_energy_range", "column");
  options.hodoscope =
      ReadBands(calibration, "PHOTON_BEAM/hodoscope/scaled_energy_range", "counter");
}

/// The barrel's readout constants of the run; a missing table leaves the nominal values.
void ReadBarrelReadout(mota::JCalibration& calibration, BarrelReadout& readout) {
  std::map<std::string, double> scales, bases;
  if (!calibration.Get("BCAL/digi_scales", scales)) {
    if (scales.count("BCAL_ADC_TSCALE")) readout.adc_time_scale = scales["BCAL_ADC_TSCALE"];
    if (scales.count("BCAL_TDC_SCALE")) readout.tdc_time_scale = scales["BCAL_TDC_SCALE"];
  }
  if (!calibration.Get("BCAL/base_time_offset", bases)) {
    if (bases.count("BCAL_BASE_TIME_OFFSET")) readout.adc_base = bases["BCAL_BASE_TIME_OFFSET"];
    if (bases.count("BCAL_TDC_BASE_TIME_OFFSET")) {
      readout.tdc_base = bases["BCAL_TDC_BASE_TIME_OFFSET"];
    }
  }
  if (readout.adc_time_scale <= 0 || readout.tdc_time_scale <= 0) {
    throw std::runtime_error("BCAL/digi_scales: the time scales must be positive");
  }
  const struct {
    const char* table;
    std::vector<double>& values;
  } lists[] = {{"BCAL/ADC_gains", readout.gains},
               {"BCAL/ADC_timing_offsets", readout.adc_offsets},
               {"BCAL/TDC_offsets", readout.tdc_offsets}};
  for (const auto& list : lists) {
    if (calibration.Get(list.table, list.values)) list.values.clear();
  }
  // The attenuation length of a cell is the first value of its row.
  std::vector<std::vector<double>> rows;
  readout.attenuation.clear();
  if (!calibration.Get("BCAL/attenuation_parameters", rows)) {
    for (const std::vector<double>& row : rows) {
      if (row.empty() || !(row[0] > 0)) {
        throw std::runtime_error(
            "BCAL/attenuation_parameters: every cell needs a positive attenuation length");
      }
      readout.attenuation.push_back(row[0]);
    }
  }
}

/// The time-of-flight bars' light speeds, attenuation length and end resolutions of the run; a
/// missing table leaves the nominal values.
void ReadTofReadout(mota::JCalibration& calibration, TofReadout& readout) {
  std::vector<double> speeds;
  if (!calibration.Get("TOF/propagation_speed", speeds)) {
    for (double speed : speeds) {
      if (!(speed > 0)) throw std::runtime_error("TOF/propagation_speed: speeds must be positive");
    }
    readout.speeds = speeds;
  }
  std::map<std::string, double> parameters;
  if (!calibration.Get("TOF/tof_parms", parameters) && parameters.count("TOF_ATTEN_LENGTH")) {
    if (!(parameters["TOF_ATTEN_LENGTH"] > 0)) {
      throw std::runtime_error("TOF/tof_parms: TOF_ATTEN_LENGTH must be positive");
    }
    readout.attenuation = parameters["TOF_ATTEN_LENGTH"];
  }
  std::vector<double> sigmas;
  if (!calibration.Get("TOF/time_resolution", sigmas)) {
    for (double sigma : sigmas) {
      if (!(sigma > 0) || !std::isfinite(sigma))
        throw std::runtime_error("TOF/time_resolution: resolutions must be positive");
    }
    readout.time_resolutions = sigmas;
  }
}

}  // namespace

void ReadRunConstants(mota::JCalibration& calibration, DetectorOptions& options) {
  ReadBeamConstants(calibration, options);
  ReadBarrelReadout(calibration, options.barrel);
  ReadTofReadout(calibration, options.tof);
}

}  // namespace sample
