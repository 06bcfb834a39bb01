#ifndef VEXMOOR_TESTS_VIEWER_XCLICK_HH
#define VEXMOOR_TESTS_VIEWER_XCLICK_HH

#include <string>

namespace viewertest {

/// Moves the pointer of an X display to (x, y) on its root window and clicks the left button
/// there, through the XTest extension; false when the display cannot be opened.
bool ClickAt(const std::string& display, int x, int y);

}  // namespace viewertest

#endif
