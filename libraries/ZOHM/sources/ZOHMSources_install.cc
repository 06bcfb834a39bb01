// Registers the readers of event files with every DApplication while "ZOHM:ENABLE" is on: the
// simulated-event and summary readers, then the raw-data reader.
#include "DEventSourceZOHMGenerator.h"

#include <DAQ/JEventSourceGenerator_TARN.h>
#include <ZTGEOMETRY/DApplication.h>

namespace {

/// Before the raw-data reader: a ".zohm" name that neither word decides opens as simulated events.
constexpr int kZOHMReadersOrder = 10;

const bool registered = RegisterApplicationInstaller(
    {"ZOHM sources", kEventSources, kZOHMReadersOrder, [](DApplication& app) {
       // The simulated-event reader first: it wins a name that neither word decides.
       auto* generator = new DEventSourceZOHMGenerator;
       app.event_source_generator = generator;
       app.AddEventSourceGenerator(generator);
       app.AddEventSourceGenerator(new DEventSourceRESTGenerator);
       app.AddEventSourceGenerator(new JEventSourceGenerator_TARN);
     }});

}  // namespace
