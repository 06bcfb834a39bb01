// DEventWriterREST: appends one summary (REST) record per event to a summary file that every
// processing thread shares.
//
// Each event loop gets its own writer from DEventWriterREST_factory (registered by ZOHM_init).
// All writers share one process-wide table of open files, guarded by the application's write
// lock "RESTWriter": a file is opened at its first record, with bzip2 compression and CRC-32
// checks unless "ZOHM:USE_COMPRESSION" or "ZOHM:USE_INTEGRITY_CHECKS" is 0, and begins with a
// marker record; each record is written whole under the lock. The last writer destroyed closes
// every file; a file whose end cannot be written is reported and fails the run.
#ifndef ZOHM_SOURCES_DEVENTWRITERREST_H
#define ZOHM_SOURCES_DEVENTWRITERREST_H

#include <MOTA/JFactory.h>
#include <MOTA/JObject.h>

#include <string>

namespace mota {
class JEventLoop;
}
namespace zohm_r {
class ZOHM;
}

class DEventWriterREST : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DEventWriterREST)

  /// Counts the writer in and registers the two stream settings; `loop` is not used.
  DEventWriterREST(mota::JEventLoop* loop, std::string locOutputFileBaseName);
  ~DEventWriterREST() override;

  /// The base name, then "_" and `locOutputFileNameSubString` when that is not empty, ".zohm".
  std::string Get_OutputFileName(std::string locOutputFileNameSubString) const;
  /// Converts the loop's current event into a record and appends it to the file of the
  /// sub-name. True when written or when the event held nothing to write; false when a new
  /// file cannot be opened. Stream errors pass out as std::runtime_error.
  bool Write_RESTEvent(mota::JEventLoop* locEventLoop,
                       std::string locOutputFileNameSubString) const;
  /// Appends `locRecord` to the file `locOutputFileName`, opening it (stream settings and
  /// marker record) at its first record; false, with no message, when it cannot be opened.
  bool Write_RESTEvent(std::string locOutputFileName, zohm_r::ZOHM& locRecord) const;

  std::string dOutputFileBaseName;
  bool ZOHM_USE_COMPRESSION = true;
  bool ZOHM_USE_INTEGRITY_CHECKS = true;
};

/// Gives its loop one writer, made at the first request and kept for the loop's life.
class DEventWriterREST_factory : public mota::JFactory<DEventWriterREST> {
 public:
  DEventWriterREST_factory() : mota::JFactory<DEventWriterREST>("") { use_factory = 1; }

 protected:
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

 private:
  std::string dOutputFileBaseName;
};

#endif  // ZOHM_SOURCES_DEVENTWRITERREST_H
