#include <MOTA/JGeometry.h>

#include <MOTA/JStreamLog.h>

namespace mota {

JGeometry::JGeometry(std::string url, int32_t run, std::string context)
    : url_(std::move(url)),
      run_requested_(run),
      run_min_(run),
      run_max_(run),
      context_(std::move(context)) {}

JGeometry::~JGeometry() = default;

void JGeometry::SetRunRange(int32_t run_min, int32_t run_max) {
  run_min_ = run_min;
  run_max_ = run_max;
}

void JGeometry::ReportBadValue(const std::string& xpath, const std::string& text) {
  jerr << "Geometry query " << xpath << ": \"" << text
       << "\" does not convert to the type asked for" << std::endl;
}

}  // namespace mota
