#ifndef G4OPENGLSTOREDXVIEWER_HH
#define G4OPENGLSTOREDXVIEWER_HH

#include "G4OpenGLStoredViewer.hh"

typedef struct _XDisplay Display;
typedef struct __GLXcontextRec* GLXContext;

/// The stored OpenGL viewer in an X11 window through GLX, double-buffered. Mouse: the left
/// button drags to rotate, or with picking on a click prints the report of the point under
/// it; the wheel zooms. Exports also write a raster picture ("png"). The window is handled on
/// the thread that made it, when its events are processed.
class G4OpenGLStoredXViewer : public G4OpenGLStoredViewer {
 public:
  G4OpenGLStoredXViewer(G4OpenGLStoredSceneHandler& sceneHandler, const G4String& name);
  ~G4OpenGLStoredXViewer() override;

  void Initialise() override;
  void DrawView() override;
  void FinishView() override;
  void ShowView() override;
  G4bool ProcessEvents() override;
  G4int GetEventDescriptor() const override;
  G4bool IsValid() const override { return fWindow != 0; }
  bool exportImage(std::string name = "", int width = -1, int height = -1) override;
  /// Prints and returns the report of the point under the window pixel (x, y from the top).
  G4String PickAt(int x, int y);

 private:
  /// Writes the window as a PNG picture; false, with a message, when it cannot.
  bool ExportRaster(const std::string& fileName);
  void Redraw();
  /// Draws a frame into the back buffer and leaves it there for grabPixels; ShowFrame then
  /// shows it.
  void DrawFrameForGrab();
  void ShowFrame();

  Display* fDisplay = nullptr;
  unsigned long fWindow = 0;
  GLXContext fContext = nullptr;
  unsigned long fDeleteAtom = 0;
  int fPressX = 0, fPressY = 0, fLastX = 0, fLastY = 0;
  G4bool fButtonDown = false;
  G4bool fDragged = false;
};

#endif
