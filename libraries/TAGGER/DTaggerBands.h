#ifndef TAGGER_DTAGGERBANDS_H
#define TAGGER_DTAGGERBANDS_H

#include <cstdint>
#include <ostream>
#include <string>

namespace mota {
class JEventLoop;
}

/// The per-run energy bands of a tagger's channels (hodoscope counters, microscope columns),
/// shared by both geometries. A band is [xlow, xhigh] as fractions of the photon beam's
/// endpoint energy; channel n's entries sit at index n of arrays of `count` + 1 entries.
namespace tagger_bands {

/// The name path of a geometry's table for a run, with the tag as a further field when set:
/// "<path>:<run>" or "<path>:<run>:<tag>".
std::string RunPath(const std::string& path, int32_t run, const std::string& tag);

/// The endpoint energy of the run, GeV; 0, with a line on standard error naming `owner` and
/// the path, when the table lacks the key.
double EndpointEnergy(mota::JEventLoop* loop, const std::string& tag, int32_t run,
                      const char* owner);

/// Fills the bands from the range table `path` of the run, whose rows name their channel in
/// the column `channel_key`. A table without exactly `count` rows leaves every band [0, 0] and
/// writes a line naming `owner` and the path on `errors`. A row naming a channel outside 0 to
/// `count` throws a JException naming the table.
void ReadBands(mota::JEventLoop* loop, const std::string& path, const std::string& tag, int32_t run,
               unsigned count, const char* channel_key, double* xlow, double* xhigh,
               const char* owner, std::ostream& errors);

/// The first channel from 1 to `count` whose band holds E / endpoint, both edges included;
/// false, with `channel` = count + 1, when none does or the fraction is not a number.
bool FindChannel(double E, double endpoint, unsigned count, const double* xlow, const double* xhigh,
                 unsigned& channel);

}  // namespace tagger_bands

#endif
