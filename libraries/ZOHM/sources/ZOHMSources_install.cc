// Registers the readers of ZOHM files with every DApplication while "ZOHM:ENABLE" is on.
#include "DEventSourceZOHMGenerator.h"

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
     }});

}  // namespace
