#ifndef G4OPENGLVIEWER_HH
#define G4OPENGLVIEWER_HH

#include <cfloat>
#include <string>
#include <vector>

#include "G4OpenGL.hh"
#include "G4OpenGLViewerPickMap.hh"
#include "G4VViewer.hh"

class G4OpenGLSceneHandler;
class G4OpenGL2PSAction;
class G4Text;

/// The window-system independent part of the OpenGL viewers: GL state, clearing, viewport and
/// camera (projection, look-at, light, cutaway clip planes), haloing, mouse rotation, picking
/// with a 3-D point per hit, text while a vector file is written, and export to files (vector
/// through gl2ps, or a pixel dump). Its concrete viewers supply the window, the draw operation
/// and FinishView; every call runs on the thread that holds the viewer's GL context.
/// Lengths in mm, window sizes in pixels, rotation angles in degrees scaled by fRot_sens.
class G4OpenGLViewer : virtual public G4VViewer {
  friend class G4OpenGLSceneHandler;
  friend class G4OpenGLStoredSceneHandler;
  friend class G4VisCommandsMessenger;

 public:
  virtual void ClearView() override;
  virtual bool exportImage(std::string name = "", int width = -1, int height = -1);
  bool setExportImageFormat(std::string format, bool quiet = false);

 protected:
  G4OpenGLViewer(G4OpenGLSceneHandler& scene);
  virtual ~G4OpenGLViewer();
  virtual void SetView() override;
  virtual void ResetView() override;
  virtual void DrawText(const G4Text&);
  void ChangePointSize(G4double size);
  void ChangeLineWidth(G4double width);
  void HaloingFirstPass();
  void HaloingSecondPass();
  void HLRFirstPass();
  void HLRSecondPass();
  void HLRThirdPass();
  void InitializeGLView();
  void ResizeGLView();
  void ResizeWindow(unsigned int width, unsigned int height);
  /// The report of every object under the point (x, y counted from the top of the window):
  /// each record's point report once, skipping a record near the last one reported.
  virtual G4String Pick(GLdouble x, GLdouble y);
  /// One record per selection hit; the caller owns them.
  std::vector<G4OpenGLViewerPickMap*> GetPickDetails(GLdouble x, GLdouble y);
  /// The report of the records, which it deletes: "Too many hits" for none.
  static G4String ReportPicks(const std::vector<G4OpenGLViewerPickMap*>& records);
  virtual void CreateFontLists() {}
  void rotateScene(G4double dx, G4double dy);
  void rotateSceneToggle(G4double dx, G4double dy);
  void ClearViewWithoutFlush();

  void setExportSize(G4int X, G4int Y);
  bool setExportFilename(G4String name, G4bool inc = true);
  std::string getRealPrintFilename();
  unsigned int getWinWidth() const { return fWinSize_x; }
  unsigned int getWinHeight() const { return fWinSize_y; }
  G4bool sizeHasChanged() const { return fSizeHasChanged; }
  G4int getRealExportWidth();
  G4int getRealExportHeight();
  void addExportImageFormat(std::string format);
  bool printEPS();
  bool printVectoredEPS();
  bool printNonVectoredEPS();
  bool printGl2PS();
  /// The front buffer's pixels, rows from the bottom up, in a new array the caller owns
  /// (delete[]); null when it cannot be allocated.
  GLubyte* grabPixels(int inColor, unsigned int width, unsigned int height);
  bool isGl2psWriting();
  GLdouble getSceneNearWidth();
  GLdouble getSceneFarWidth();
  GLdouble getSceneDepth();
  void g4GluPickMatrix(GLdouble x, GLdouble y, GLdouble width, GLdouble height, GLint viewport[4]);
  void g4GluLookAt(GLdouble eyex, GLdouble eyey, GLdouble eyez, GLdouble centerx, GLdouble centery,
                   GLdouble centerz, GLdouble upx, GLdouble upy, GLdouble upz);

  G4bool fPrintColour;
  G4bool fVectoredPs;
  const G4OpenGLSceneHandler& fOpenGLSceneHandler;
  G4Colour background;
  G4bool transparency_enabled;
  G4bool antialiasing_enabled;
  G4bool haloing_enabled;
  G4double fStartTime, fEndTime;
  G4double fFadeFactor;
  G4bool fDisplayHeadTime;
  G4double fDisplayHeadTimeX, fDisplayHeadTimeY;
  G4double fDisplayHeadTimeSize;
  G4double fDisplayHeadTimeRed, fDisplayHeadTimeGreen, fDisplayHeadTimeBlue;
  G4bool fDisplayLightFront;
  G4double fDisplayLightFrontX, fDisplayLightFrontY, fDisplayLightFrontZ, fDisplayLightFrontT;
  G4double fDisplayLightFrontRed, fDisplayLightFrontGreen, fDisplayLightFrontBlue;
  G4OpenGL2PSAction* fGL2PSAction;
  G4double fRot_sens;
  G4double fPan_sens;
  unsigned int fWinSize_x, fWinSize_y;
  std::vector<std::string> fExportImageFormatVector;
  std::string fDefaultExportImageFormat;
  std::string fExportImageFormat;
  int fExportFilenameIndex;
  G4int fPrintSizeX;
  G4int fPrintSizeY;
  G4float fPointSize;
  G4String fExportFilename;
  G4String fDefaultExportFilename;
  G4bool fSizeHasChanged;
  int fGl2psDefaultLineWith;
  int fGl2psDefaultPointSize;
  bool fGlViewInitialized;
  bool fIsGettingPickInfos;
  /// The buffer grabPixels reads: the front (shown) one, or the back one while a frame drawn
  /// for export has not been shown yet.
  GLenum fGrabBuffer = GL_FRONT;

 private:
  void rotateSceneThetaPhi(G4double dx, G4double dy);
  void rotateSceneInViewDirection(G4double dx, G4double dy);
  /// GL_MAX_VIEWPORT_DIMS.
  void MaxViewportDims(GLint dims[2]) const;
};

#endif
