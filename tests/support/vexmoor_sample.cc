// vexmoor_sample: writes a simulated-event file of known truth for the reconstruction to be
// judged on.
//
//   vexmoor_sample [--seed N] [--events N] [--channel NAME] [--run N] [--first-event N]
//                  [--noise MEAN] [--no-eloss] [--no-scattering] [--raw RAWFILE]
//                  [-PKEY=VALUE...] FILE
//
// -P options go to the application, e.g. -PBFIELD_MAP=NoField for a sample without field.
// A stop signal (SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM) ends the file after the
// event in hand, so that it reads to its last event; the status is then 128 + the signal's
// number, and a later signal is only noted. The files are written beside their names and put in
// their places when they hold events: a job that fails, or is stopped before its first event,
// leaves what stood there as it was. A file that cannot be written to its end is named, with
// status 1. Each record holds the generated reaction (beam, target, thrown
// particles), the truth points and truth hits, and the smeared hits of both chambers, both
// calorimeters, the start counter, the time-of-flight wall, the tagger and the RF time. The same
// seed gives the same file; without --seed every job draws a seed of its own. The events are
// numbered from the first event number on in the given run, so that the jobs of one run, each
// from its own first number, merge without repeating an event. Every reaction records the seed
// (its low and high 32 bits in seed1 and seed2) and the event's place in the job (seed3, from
// 1); the first record's geometry element holds, as md5smear, the command line that writes the
// same file again. With --raw, the same events are also written as a raw-data file: every
// detector's hits as the flash ADCs and TDCs of their channels would have read them out.
#include "SampleDetector.h"
#include "SampleKinematics.h"
#include "SampleRaw.h"
#include "SampleRecord.h"
#include "SampleRunConstants.h"

#include <MOTA/JCalibration.h>
#include <MOTA/JOutputFile.h>
#include <MOTA/JStopSignals.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZOHM/zohm_s.hpp>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace {

struct Arguments {
  unsigned long long seed = 0;
  bool seed_given = false;
  long events = 100;
  std::string channel = "2pi";
  int run = 30000;
  long first_event = 1;
  sample::DetectorOptions detector;
  std::string file;
  std::string raw_file;                 ///< the same events as raw data, when given
  std::vector<std::string> parameters;  ///< -PKEY=VALUE, for the application
  bool help = false;
};

/// A seed of this job's own, so that jobs started without --seed differ.
unsigned long long DrawSeed() {
  std::random_device device;
  return (static_cast<unsigned long long>(device()) << 32) | device();
}

/// The command line that writes the same file again.
std::string Settings(const Arguments& a) {
  std::ostringstream text;
  text << "vexmoor_sample --seed " << a.seed << " --events " << a.events << " --channel "
       << a.channel << " --run " << a.run << " --first-event " << a.first_event << " --noise "
       << a.detector.cdc_noise;
  if (!a.detector.energy_loss) text << " --no-eloss";
  if (!a.detector.scattering) text << " --no-scattering";
  for (const std::string& parameter : a.parameters)
    text << " " << parameter;
  return text.str();
}

/// The seed and the event's place in the job, on the record's reaction; the settings on the
/// first record.
void RecordProvenance(const Arguments& a, long ordinal, zohm_s::ZOHM& record) {
  zohm_s::Random& random = record.getReactions().front().addRandoms(1, -1).front();
  random.setSeed1(static_cast<int32_t>(static_cast<uint32_t>(a.seed)));
  random.setSeed2(static_cast<int32_t>(static_cast<uint32_t>(a.seed >> 32)));
  random.setSeed3(static_cast<int32_t>(ordinal));
  random.setSeed4(0);
  if (ordinal != 1) return;
  zohm_s::Geometry& geometry = record.addGeometrys(1, -1).front();
  geometry.setMd5simulation("");
  geometry.setMd5reconstruction("");
  geometry.setMd5smear(Settings(a));
}

void Usage(std::ostream& out) {
  out << "Usage: vexmoor_sample [--seed N] [--events N] [--channel NAME] [--run N] [--first-event "
         "N]\n"
         "                      [--noise MEAN] [--no-eloss] [--no-scattering] [-PKEY=VALUE...] "
         "FILE\n"
         "Writes N simulated events (default 100) of a channel to FILE.\n"
         "--seed N          seed of the generator (default: one drawn for this job); the file\n"
         "                  records it, and the same seed and settings give the same file\n"
         "--run N           run number of the events (default 30000)\n"
         "--first-event N   number of the first event (default 1); the others follow it\n"
         "Channels:";
  for (const std::string& name : sample::ChannelNames())
    out << " " << name;
  out << " (default 2pi)\n"
         "--noise MEAN   mean number of noise hits per event in each chamber (default 5)\n"
         "--no-eloss, --no-scattering   switch energy loss or multiple scattering off\n"
         "--raw RAWFILE  also write the events as raw data: every detector's hits as the\n"
         "               flash ADCs and TDCs of their channels read them out\n"
         "-PKEY=VALUE    a parameter of the detector services, e.g. -PBFIELD_MAP=NoField\n";
}

/// The number after an option; throws std::invalid_argument naming the option. Whole numbers are
/// read exactly, so that every 64-bit seed that a file records gives that file again.
template <class T>
T Number(const std::string& option, const char* text) {
  if (!text) throw std::invalid_argument(option + " needs a value");
  char* end = nullptr;
  errno = 0;
  if constexpr (std::is_integral_v<T>) {
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || text[0] == '-' ||
        value > static_cast<unsigned long long>(std::numeric_limits<T>::max())) {
      throw std::invalid_argument(option + " needs a whole number from 0 to " +
                                  std::to_string(std::numeric_limits<T>::max()) + ", not \"" +
                                  text + "\"");
    }
    return static_cast<T>(value);
  } else {
    const double value = std::strtod(text, &end);
    if (errno != 0 || end == text || *end != '\0' || !(value >= 0) || !std::isfinite(value)) {
      throw std::invalid_argument(option + " needs a non-negative number, not \"" + text + "\"");
    }
    return static_cast<T>(value);
  }
}

Arguments Parse(int argc, char** argv) {
  Arguments a;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "-h" || arg == "--help") {
      a.help = true;
    } else if (arg == "--seed") {
      a.seed = Number<unsigned long long>(arg, next), ++i;
      a.seed_given = true;
    } else if (arg == "--events") {
      a.events = Number<long>(arg, next), ++i;
    } else if (arg == "--channel") {
      if (!next || !sample::IsChannel(next)) {
        throw std::invalid_argument(std::string("unknown channel \"") + (next ? next : "") + "\"");
      }
      a.channel = next, ++i;
    } else if (arg == "--run") {
      a.run = Number<int>(arg, next), ++i;
    } else if (arg == "--first-event") {
      a.first_event = Number<long>(arg, next), ++i;
    } else if (arg == "--noise") {
      a.detector.cdc_noise = a.detector.fdc_noise = Number<double>(arg, next), ++i;
    } else if (arg == "--raw") {
      if (!next) throw std::invalid_argument(arg + " needs a file name");
      a.raw_file = next, ++i;
    } else if (arg == "--no-eloss") {
      a.detector.energy_loss = false;
    } else if (arg == "--no-scattering") {
      a.detector.scattering = false;
    } else if (arg.rfind("-P", 0) == 0 && arg.find('=') != std::string::npos) {
      a.parameters.push_back(arg);
    } else if (!arg.empty() && arg[0] == '-') {
      throw std::invalid_argument("unknown option " + arg);
    } else if (a.file.empty()) {
      a.file = arg;
    } else {
      throw std::invalid_argument("more than one output file given");
    }
  }
  if (a.help) return a;
  if (a.file.empty()) throw std::invalid_argument("no output file given");
  constexpr long kLastEventNumber = 2147483647;  // event numbers are 32-bit in the file
  if (a.first_event < 1 || a.events > kLastEventNumber - a.first_event + 1) {
    throw std::invalid_argument("the event numbers from --first-event on must lie in 1 to " +
                                std::to_string(kLastEventNumber));
  }
  return a;
}

}  // namespace

int main(int argc, char** argv) {
  Arguments args;
  try {
    args = Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    std::cerr << "vexmoor_sample: " << e.what() << "\n";
    Usage(std::cerr);
    return 2;
  }
  if (args.help) {
    Usage(std::cout);
    return 0;
  }
  if (!args.seed_given) args.seed = DrawSeed();
  const mota::JStopSignalScope stop_signals;
  try {
    std::vector<std::string> app_args{"vexmoor_sample"};
    app_args.insert(app_args.end(), args.parameters.begin(), args.parameters.end());
    std::vector<char*> app_argv;
    for (std::string& arg : app_args)
      app_argv.push_back(arg.data());
    app_argv.push_back(nullptr);
    DApplication app(static_cast<int>(app_args.size()), app_argv.data());
    DGeometry* geometry = app.GetDGeometry(args.run);
    DMagneticFieldMap* field = app.GetBfield(args.run);
    if (mota::JCalibration* calibration = app.GetJCalibration(args.run)) {
      sample::ReadRunConstants(*calibration, args.detector);
    }
    const sample::SampleDetector detector(*geometry, *field, args.detector);
    auto cannot_open = [](const std::string& name) {
      const int reason = errno;
      std::cerr << "vexmoor_sample: cannot open " << name
                << " for writing: " << std::strerror(reason) << "\n";
      return 1;
    };
    std::optional<mota::JOutputFile> raw_output;
    std::ofstream raw_file;
    std::unique_ptr<sample::RawFileWriter> raw;
    if (!args.raw_file.empty()) {
      mota::JCalibration* calibration = app.GetJCalibration(args.run);
      if (!calibration) throw std::runtime_error("no calibration to write raw data with");
      raw_output.emplace(args.raw_file);
      raw_file.open(raw_output->Path(), std::ios::binary | std::ios::trunc);
      if (!raw_file) return cannot_open(args.raw_file);
      raw = std::make_unique<sample::RawFileWriter>(
          raw_file, sample::ReadoutMap::FromCalibration(*calibration),
          sample::ReadDigitisationScales(*calibration));
    }

    mota::JOutputFile output(args.file);
    std::ofstream file(output.Path(), std::ios::binary | std::ios::trunc);
    if (!file) return cannot_open(args.file);
    sample::Random random(args.seed);
    long written = 0;
    auto failed = [&](const std::string& reason) {
      std::cerr << "vexmoor_sample: writing " << args.file << " failed after " << written
                << " events: " << reason << "\n";
      return 1;
    };
    zohm_s::ostream stream(file);
    for (long n = 1; n <= args.events && mota::StopSignalReceived() == 0; ++n) {
      sample::SampleEvent event;
      event.event_number = static_cast<int>(args.first_event + n - 1);
      event.run_number = args.run;
      sample::GenerateReaction(args.channel, random, event);
      detector.Simulate(random, event);
      zohm_s::ZOHM record;
      sample::FillRecord(event, record);
      RecordProvenance(args, n, record);
      if (raw) raw->Write(event);
      try {
        stream << record;
      } catch (const std::exception& e) {
        return failed(e.what());
      }
      written = n;
    }
    try {
      stream.close();
    } catch (const std::exception& e) {
      return failed(e.what());
    }
    file.close();
    if (!file) return failed("the file could not be closed");
    if (raw) {
      raw->Close();
      raw_file.close();
      if (!raw_file) {
        std::cerr << "vexmoor_sample: writing " << args.raw_file << " failed\n";
        return 1;
      }
    }
    const int signal = mota::StopSignalReceived();
    if (signal != 0 && written == 0) {
      std::cerr << "vexmoor_sample: stopped by signal " << signal << " before its first event; "
                << args.file << " is left as it was\n";
      return 128 + signal;
    }
    // A failure that the detector services stepped over stands in the application's status,
    // and the files are then not put in place.
    if (!output.Finish() || (raw && !raw_output->Finish())) {
      std::cerr << "vexmoor_sample: the detector services failed; " << args.file
                << " is left as it was\n";
      return 1;
    }
    if (raw) {
      std::cout << "vexmoor_sample: " << written << " events written as raw data to "
                << args.raw_file << " (" << raw->HitsLeftOut()
                << " hits the readout cannot hold left out)\n";
    }
    if (signal != 0) {
      std::cerr << "vexmoor_sample: stopped by signal " << signal << ": " << written << " of "
                << args.events << " events written to " << args.file << "\n";
      return 128 + signal;
    }
    std::cout << "vexmoor_sample: " << args.events << " events of " << args.channel << " (seed "
              << args.seed << ", run " << args.run << ", events " << args.first_event << " to "
              << args.first_event + args.events - 1 << ") written to " << args.file << "\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "vexmoor_sample: " << e.what() << "\n";
    return 1;
  }
}
