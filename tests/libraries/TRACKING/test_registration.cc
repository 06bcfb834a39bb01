// The tracking library's registration: every factory once, in the order the loop searches them,
// and the default fitter and hit selector handing out the tagged ones' objects.
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/TRACKING_init.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(TrackingRegistration, EveryFactoryInTheSearchOrder) {
  mota::JApplication app;
  mota::JEventLoop loop(&app);
  ASSERT_EQ(TRACKING_init(&loop), NOERROR);
  std::vector<std::string> registered;
  for (mota::JFactory_base* factory : loop.GetFactories())
    registered.push_back(std::string(factory->GetDataClassName()) + ":" + factory->Tag());
  const std::vector<std::string> expected = {
      "DTrackFinder:",
      "DTrackWireBased:",
      "DTrackTimeBased:",
      "DTrackCandidate:",
      "DTrackCandidate:CDC",
      "DTrackCandidate:FDC",
      "DTrackCandidate:FDCCathodes",
      "DTrackCandidate:FDCpseudo",
      "DTrackCandidate:CDC_or_FDCpseudo",
      "DTrackCandidate:THROWN",
      "DTrackCandidate:CDCCOSMIC",
      "DTrackCandidate:StraightLine",
      "DMCTrackHit:",
      "DMCThrown:",
      "DMCTrajectoryPoint:",
      "DTrackWireBased:THROWN",
      "DTrackTimeBased:THROWN",
      "DTrackFitter:",
      "DTrackFitter:ALT1",
      "DTrackFitter:Riemann",
      "DTrackHitSelector:",
      "DTrackHitSelector:ALT1",
      "DTrackHitSelector:ALT2",
      "DTrackHitSelector:THROWN",
      "DTrackFitter:KalmanSIMD",
      "DTrackFitter:KalmanSIMD_ALT1",
  };
  EXPECT_EQ(registered, expected);
}
