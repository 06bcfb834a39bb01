// The default calibration directory: every table the services and the per-channel readers ask
// for is there, in the shape and size its readers expect.
#include "ServicesTestKit.h"

#include <gtest/gtest.h>

#include <map>

namespace {

TEST(DefaultCalibrations, ListsHoldOneValuePerChannel) {
  auto calib = services_test::DefaultCalibration();
  const struct {
    const char* table;
    size_t values;
  } cases[] = {
      {"/CDC/wire_gains", 3522},
      {"/CDC/timing_offsets", 3522},
      {"/BCAL/ADC_gains", 1536},
      {"/BCAL/ADC_timing_offsets", 1536},
      {"/BCAL/TDC_offsets", 1152},
      {"/FCAL/gains", 2800},
      {"/FCAL/timing_offsets", 2800},
      {"/FCAL/block_quality", 2800},
      {"/START_COUNTER/gains", 30},
      {"/START_COUNTER/adc_timing_offsets", 30},
      {"/START_COUNTER/tdc_timing_offsets", 30},
      {"TOF/gains", 176},
      {"TOF/adc_timing_offsets", 176},
      {"TOF/timing_offsets", 176},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/adc_gain_factors", 16},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/adc_timing_offsets", 16},
      {"/PHOTON_BEAM/pair_spectrometer/coarse/tdc_timing_offsets", 16},
      {"/FDC/package1/strip_gains", 12 * 192},
      {"/FDC/package4/strip_gains", 12 * 192},
      {"/FDC/package2/strip_pedestals", 12 * 192},
      {"/FDC/package3/strip_timing_offsets", 12 * 192},
      {"/FDC/package1/wire_timing_offsets", 6 * 96},
      {"/CDC/pedestals", 3522},
      {"PHOTON_BEAM/RF/rf_period", 1},
      {"TOF/propagation_speed", 88},
  };
  for (const auto& c : cases) {
    std::vector<double> values;
    EXPECT_FALSE(calib->Get(c.table, values)) << c.table;
    EXPECT_EQ(values.size(), c.values) << c.table;
  }
  std::vector<std::map<std::string, double>> rows;
  EXPECT_FALSE(calib->Get("FDC/strip_calib", rows));
  EXPECT_EQ(rows.size(), 192u);
  EXPECT_EQ(rows[0].count("qru") + rows[0].count("qrv"), 2u);
  EXPECT_FALSE(calib->Get("FDC/cell_offsets", rows));
  EXPECT_EQ(rows.size(), 24u);
  EXPECT_FALSE(calib->Get("FDC/wire_alignment", rows));
  EXPECT_EQ(rows.size(), 24u);
  for (const char* table :
       {"/START_COUNTER/propagation_speed", "START_COUNTER/attenuation_factor"}) {
    EXPECT_FALSE(calib->Get(table, rows)) << table;
    ASSERT_EQ(rows.size(), 30u) << table;
    EXPECT_EQ(rows[0].size(), 6u) << table;
  }
}

TEST(DefaultCalibrations, ScalesAndBaseTimesHoldTheirKeys) {
  auto calib = services_test::DefaultCalibration();
  const struct {
    const char* table;
    std::vector<std::string> keys;
  } cases[] = {
      {"/CDC/digi_scales", {"CDC_ADC_ASCALE", "CDC_ADC_TSCALE"}},
      {"/CDC/base_time_offset", {"CDC_BASE_TIME_OFFSET"}},
      {"/FDC/digi_scales", {"FDC_ADC_ASCALE", "FDC_ADC_TSCALE"}},
      {"/FDC/base_time_offset", {"FDC_BASE_TIME_OFFSET", "FDC_TDC_BASE_TIME_OFFSET"}},
      {"/START_COUNTER/digi_scales", {"SC_ADC_ASCALE", "SC_ADC_TSCALE"}},
      {"/START_COUNTER/base_time_offset", {"SC_BASE_TIME_OFFSET", "SC_TDC_BASE_TIME_OFFSET"}},
      {"/TOF/digi_scales", {"TOF_ADC_ASCALE", "TOF_ADC_TSCALE"}},
      {"/TOF/base_time_offset", {"TOF_BASE_TIME_OFFSET", "TOF_TDC_BASE_TIME_OFFSET"}},
      {"/TPOL/digi_scales", {"TPOL_ADC_ASCALE", "TPOL_ADC_TSCALE"}},
      {"/TPOL/base_time_offset", {"TPOL_BASE_TIME_OFFSET"}},
      {"/PHOTON_BEAM/pair_spectrometer/digi_scales",
       {"PS_ADC_ASCALE", "PS_ADC_TSCALE", "PSC_ADC_ASCALE", "PSC_ADC_TSCALE"}},
      {"/PHOTON_BEAM/pair_spectrometer/base_time_offset",
       {"PS_FINE_BASE_TIME_OFFSET", "PS_COARSE_BASE_TIME_OFFSET",
        "PS_COARSE_TDC_BASE_TIME_OFFSET"}},
      {"/PHOTON_BEAM/hodoscope/base_time_offset",
       {"TAGH_BASE_TIME_OFFSET", "TAGH_TDC_BASE_TIME_OFFSET"}},
      {"/PHOTON_BEAM/microscope/base_time_offset",
       {"TAGM_BASE_TIME_OFFSET", "TAGM_TDC_BASE_TIME_OFFSET"}},
      {"/FCAL/base_time_offset", {"FCAL_BASE_TIME_OFFSET"}},
      {"/BCAL/base_time_offset", {"BCAL_BASE_TIME_OFFSET", "BCAL_TDC_BASE_TIME_OFFSET"}},
      {"/PHOTON_BEAM/endpoint_energy:30000:mc", {"PHOTON_BEAM_ENDPOINT_ENERGY"}},
      {"/PHOTON_BEAM/RF/time_offset", {"TOF", "TAGH", "TAGM", "PSC"}},
      {"/PHOTON_BEAM/RF/time_offset_var", {"TOF", "TAGH", "TAGM", "PSC"}},
      {"/PHOTON_BEAM/RF/time_resolution_sq", {"TOF", "TAGH", "TAGM", "PSC"}},
  };
  for (const auto& c : cases) {
    std::map<std::string, double> values;
    EXPECT_FALSE(calib->Get(c.table, values)) << c.table;
    for (const auto& key : c.keys)
      EXPECT_EQ(values.count(key), 1u) << c.table << " " << key;
    EXPECT_EQ(values.size(), c.keys.size()) << c.table;
  }
}

TEST(DefaultCalibrations, MapNamesAndKeyedTables) {
  auto calib = services_test::DefaultCalibration();
  std::map<std::string, std::string> reconstruction, simulation, ps;
  EXPECT_FALSE(calib->Get("/Magnets/Solenoid/solenoid_map", reconstruction));
  EXPECT_FALSE(calib->Get("/Magnets/Solenoid/solenoid.map", simulation));
  EXPECT_FALSE(calib->Get("/Magnets/PairSpectrometer/ps_magnet_map", ps));
  EXPECT_EQ(reconstruction["map_name"], simulation["map_name"]);
  std::vector<double> coarse;
  EXPECT_FALSE(calib->Get(reconstruction["map_name"], coarse));
  EXPECT_FALSE(calib->Get(ps["map_name"], coarse));
  std::vector<std::map<std::string, double>> drift;
  EXPECT_FALSE(calib->Get("CDC/cdc_drift_table", drift));
  ASSERT_EQ(drift.size(), 79u);  // 0 to 0.78 cm in steps of 0.01
  EXPECT_EQ(drift[0]["t"], 0.0);
  for (size_t i = 1; i < drift.size(); ++i)
    EXPECT_GT(drift[i]["t"], drift[i - 1]["t"]);
  std::map<std::string, double> period, lorentz, resolution, tof;
  EXPECT_FALSE(calib->Get("TOF/tof_parms", tof));
  EXPECT_EQ(tof.size(), 4u);
  EXPECT_FALSE(calib->Get("CDC/cdc_resolution_parms", resolution));
  EXPECT_EQ(resolution.size(), 2u);
  EXPECT_FALSE(calib->Get("/PHOTON_BEAM/RF/rf_period", period));
  EXPECT_DOUBLE_EQ(period["rf_period"], 4.008016);
  EXPECT_FALSE(calib->Get("FDC/lorentz_deflection_parms", lorentz));
  EXPECT_EQ(lorentz.size(), 4u);
}

}  // namespace
