#ifndef MOTA_JCALIBRATIONGENERATOR_H
#define MOTA_JCALIBRATIONGENERATOR_H

#include <cstdint>
#include <string>

namespace mota {

class JCalibration;

/// Makes calibration objects of one backend. The application asks every registered generator
/// how likely it can open a URL and makes the object with the most likely one.
class JCalibrationGenerator {
 public:
  virtual ~JCalibrationGenerator() = default;
  virtual const char* Description() = 0;
  /// Likelihood, between 0 and 1, that MakeJCalibration succeeds for these arguments; 0 means
  /// "not mine".
  virtual double CheckOpenable(std::string url, int32_t run, std::string context) = 0;
  /// A new calibration object that the caller owns. May throw when the source cannot be opened.
  virtual JCalibration* MakeJCalibration(std::string url, int32_t run, std::string context) = 0;
};

}  // namespace mota

#endif  // MOTA_JCALIBRATIONGENERATOR_H
