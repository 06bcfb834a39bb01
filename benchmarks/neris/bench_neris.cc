// Reading and walking the detector's description, as every geometry service does once:
//   neris.read_ms  parse the files into one document (median of repeats)
//   neris.walk_ms  check the document and walk all 5680 placements with the base hooks
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMElement.hpp>

#include <NERIS/CodeWriter.h>
#include <NERIS/XString.h>
#include <NERIS/buildDOMDocument.h>

namespace {

constexpr int kRepeats = 7;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main() {
  std::vector<double> read, walk;
  for (int i = 0; i < kRepeats; ++i) {
    auto start = std::chrono::steady_clock::now();
    xercesc::DOMDocument* doc = neris::buildDOMDocument(VEXMOOR_DETECTOR, false);
    if (doc == nullptr) return 1;
    read.push_back(Milliseconds(start));
    start = std::chrono::steady_clock::now();
    neris::CodeWriter walker;
    walker.translate(doc->getElementById(neris::XString("everything").unicode_str()));
    walk.push_back(Milliseconds(start));
    doc->release();
  }
  std::printf("neris.read_ms\t%.2f\n", Median(read));
  std::printf("neris.walk_ms\t%.2f\n", Median(walk));
  return 0;
}
