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
