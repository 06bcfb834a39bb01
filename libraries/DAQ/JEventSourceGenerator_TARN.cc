#include <DAQ/JEventSourceGenerator_TARN.h>
#include <DAQ/JEventSource_TARN.h>
#include <TARN/tarnException.h>
#include <TARN/tarnFileChannel.h>

namespace {
constexpr int kProbeBufferSize = 1000000;
}

double JEventSourceGenerator_TARN::CheckOpenable(std::string source) {
  try {
    tarn::tarnFileChannel channel(source, "r", kProbeBufferSize);
    channel.open();
    channel.close();
    return 0.5;
  } catch (const tarn::tarnException&) {
    return source.compare(0, 3, "RX:") == 0 ? 0.1 : 0.0;
  }
}

mota::JEventSource* JEventSourceGenerator_TARN::MakeJEventSource(std::string source) {
  return new JEventSource_TARN(source.c_str());
}
