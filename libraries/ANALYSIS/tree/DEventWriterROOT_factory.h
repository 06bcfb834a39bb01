// DEventWriterROOT_factory: makes the loop's one tree writer at the loop's first request and keeps
// it for the loop's life (persistent, never written to output); deleting the factory deletes the
// writer.
#ifndef ANALYSIS_TREE_DEVENTWRITERROOT_FACTORY_H
#define ANALYSIS_TREE_DEVENTWRITERROOT_FACTORY_H

#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <MOTA/JFactory.h>

class DEventWriterROOT_factory : public mota::JFactory<DEventWriterROOT> {
 public:
  DEventWriterROOT_factory() { use_factory = 1; }
  ~DEventWriterROOT_factory() override = default;

 private:
  jerror_t brun(mota::JEventLoop* locEventLoop, int32_t locRunNumber) override;
};

#endif  // ANALYSIS_TREE_DEVENTWRITERROOT_FACTORY_H
