// The stored OpenGL viewer in an X11 window: the window and its GL context, its events
// (rotation, zoom, picking, exposure, resizing) and raster pictures.

#include "G4OpenGLStoredXViewer.hh"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "G4OpenGLStoredSceneHandler.hh"
#include "G4OpenGLStoredX.hh"
#include "G4ios.hh"

namespace {

/// Attribute lists tried in turn for the window's visual: double-buffered RGBA with depth and
/// stencil, then without stencil.
const int kVisualWithStencil[] = {GLX_RGBA,
                                  GLX_DOUBLEBUFFER,
                                  GLX_RED_SIZE,
                                  1,
                                  GLX_GREEN_SIZE,
                                  1,
                                  GLX_BLUE_SIZE,
                                  1,
                                  GLX_DEPTH_SIZE,
                                  16,
                                  GLX_STENCIL_SIZE,
                                  1,
                                  None};
const int kVisualWithoutStencil[] = {
    GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1,   GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE,
    1,        GLX_DEPTH_SIZE,   16,           None};

/// A drag shorter than this (pixels, summed over both axes) is a click.
constexpr int kClickTolerance = 3;
constexpr G4double kWheelZoom = 1.25;
constexpr long kEventMask =
    ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;

/// The process's one connection to the X server, opened on first use and kept to the end:
/// with some GLX implementations a connection cannot be opened again once one that used GLX
/// was closed. Null when DISPLAY names no reachable server.
Display* SharedDisplay() {
  static Display* display = XOpenDisplay(nullptr);
  return display;
}

G4String DisplayName() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr ? name : "";
}

/// A PNG chunk: length, type, data and the CRC of type and data.
bool WriteChunk(FILE* file, const char type[4], const std::vector<unsigned char>& data) {
  const auto be32 = [](unsigned long v, unsigned char out[4]) {
    out[0] = (v >> 24) & 0xff;
    out[1] = (v >> 16) & 0xff;
    out[2] = (v >> 8) & 0xff;
    out[3] = v & 0xff;
  };
  unsigned char length[4], crcBytes[4];
  be32(data.size(), length);
  uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(type), 4);
  if (!data.empty()) crc = crc32(crc, data.data(), uInt(data.size()));
  be32(crc, crcBytes);
  return std::fwrite(length, 1, 4, file) == 4 && std::fwrite(type, 1, 4, file) == 4 &&
         (data.empty() || std::fwrite(data.data(), 1, data.size(), file) == data.size()) &&
         std::fwrite(crcBytes, 1, 4, file) == 4;
}

/// An 8-bit RGB PNG of rows given from the bottom up.
bool WritePng(const std::string& fileName, const unsigned char* rgb, unsigned width,
              unsigned height) {
  std::vector<unsigned char> raw;
  raw.reserve(std::size_t(height) * (3 * width + 1));
  for (unsigned row = 0; row < height; ++row) {
    raw.push_back(0);  // no filter
    const unsigned char* line = rgb + std::size_t(height - 1 - row) * 3 * width;
    raw.insert(raw.end(), line, line + 3 * std::size_t(width));
  }
  uLongf packedSize = compressBound(uLong(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK) {
    return false;
  }
  packed.resize(packedSize);
  std::vector<unsigned char> header(13, 0);
  for (int i = 0; i < 4; ++i) {
    header[i] = (width >> (24 - 8 * i)) & 0xff;
    header[4 + i] = (height >> (24 - 8 * i)) & 0xff;
  }
  header[8] = 8;  // bits per channel
  header[9] = 2;  // RGB
  FILE* file = std::fopen(fileName.c_str(), "wb");
  if (file == nullptr) return false;
  static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  bool ok = std::fwrite(kSignature, 1, 8, file) == 8 && WriteChunk(file, "IHDR", header) &&
            WriteChunk(file, "IDAT", packed) && WriteChunk(file, "IEND", {});
  if (std::fclose(file) != 0) ok = false;
  if (!ok) std::remove(fileName.c_str());
  return ok;
}

}  // namespace

G4OpenGLStoredXViewer::G4OpenGLStoredXViewer(G4OpenGLStoredSceneHandler& sceneHandler,
                                             const G4String& name)
    : G4VViewer(sceneHandler, sceneHandler.IncrementViewCount(), name),
      G4OpenGLStoredViewer(sceneHandler) {
  addExportImageFormat("png");
}

G4OpenGLStoredXViewer::~G4OpenGLStoredXViewer() {
  if (fDisplay == nullptr) return;
  if (fContext != nullptr) {
    glXMakeCurrent(fDisplay, None, nullptr);
    glXDestroyContext(fDisplay, fContext);
  }
  if (fWindow != 0) XDestroyWindow(fDisplay, fWindow);
  XFlush(fDisplay);
}

void G4OpenGLStoredXViewer::Initialise() {
  fDisplay = SharedDisplay();
  if (fDisplay == nullptr) {
    G4cerr << "G4OpenGLStoredXViewer::Initialise error - cannot open the X display \""
           << DisplayName() << "\"; set DISPLAY to a running X server." << G4endl;
    return;
  }
  const int screen = DefaultScreen(fDisplay);
  XVisualInfo* visual = glXChooseVisual(fDisplay, screen, const_cast<int*>(kVisualWithStencil));
  if (visual == nullptr) {
    visual = glXChooseVisual(fDisplay, screen, const_cast<int*>(kVisualWithoutStencil));
  }
  if (visual == nullptr) {
    G4cerr << "G4OpenGLStoredXViewer::Initialise error - the X display \"" << DisplayName()
           << "\" offers no double-buffered RGBA visual with a depth buffer." << G4endl;
    return;
  }
  fContext = glXCreateContext(fDisplay, visual, nullptr, True);
  if (fContext == nullptr) {
    G4cerr << "G4OpenGLStoredXViewer::Initialise error - no OpenGL context on \"" << DisplayName()
           << "\"." << G4endl;
    XFree(visual);
    return;
  }
  const Window root = RootWindow(fDisplay, visual->screen);
  XSetWindowAttributes attributes;
  attributes.colormap = XCreateColormap(fDisplay, root, visual->visual, AllocNone);
  attributes.border_pixel = 0;
  attributes.event_mask = kEventMask;
  const unsigned width = unsigned(std::max(1, fVP.GetWindowSizeHintX()));
  const unsigned height = unsigned(std::max(1, fVP.GetWindowSizeHintY()));
  fWindow = XCreateWindow(fDisplay, root, 0, 0, width, height, 0, visual->depth, InputOutput,
                          visual->visual, CWBorderPixel | CWColormap | CWEventMask, &attributes);
  XFree(visual);
  XStoreName(fDisplay, fWindow, fName.c_str());
  Atom deleteAtom = XInternAtom(fDisplay, "WM_DELETE_WINDOW", False);
  fDeleteAtom = deleteAtom;
  XSetWMProtocols(fDisplay, fWindow, &deleteAtom, 1);
  XMapWindow(fDisplay, fWindow);
  XEvent mapped;
  do {
    XWindowEvent(fDisplay, fWindow, StructureNotifyMask, &mapped);
  } while (mapped.type != MapNotify);
  glXMakeCurrent(fDisplay, fWindow, fContext);

  InitializeGLView();
  // Colours drive the lit material; normals stay unit after scaling; both sides are lit, so
  // that the inside of a cut volume shows.
  glEnable(GL_COLOR_MATERIAL);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_NORMALIZE);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
  fGlViewInitialized = true;
}

void G4OpenGLStoredXViewer::DrawView() {
  if (fWindow == 0) return;
  KernelVisitDecision();
  ProcessView();
  DrawDisplayLists();
  FinishView();
}

// Only a rendered frame is shown: the passes of picking and of vector output draw nothing.
void G4OpenGLStoredXViewer::FinishView() {
  if (fWindow == 0) return;
  GLint mode = GL_RENDER;
  glGetIntegerv(GL_RENDER_MODE, &mode);
  if (mode == GL_RENDER && !isGl2psWriting()) {
    glXSwapBuffers(fDisplay, fWindow);
  } else {
    glFlush();
  }
}

void G4OpenGLStoredXViewer::ShowView() {
  if (fWindow != 0) XFlush(fDisplay);
}

void G4OpenGLStoredXViewer::Redraw() {
  SetView();
  ClearView();
  DrawView();
}

// Some X servers (Xvfb among them) give no pixels back from a window's front buffer: a
// picture is read from the back buffer of a frame drawn for it, before it is shown.
void G4OpenGLStoredXViewer::DrawFrameForGrab() {
  SetView();
  ClearView();
  KernelVisitDecision();
  ProcessView();
  DrawDisplayLists();
  glFinish();
  fGrabBuffer = GL_BACK;
}

void G4OpenGLStoredXViewer::ShowFrame() {
  fGrabBuffer = GL_FRONT;
  FinishView();
}

G4int G4OpenGLStoredXViewer::GetEventDescriptor() const {
  return fDisplay != nullptr ? ConnectionNumber(fDisplay) : -1;
}

G4bool G4OpenGLStoredXViewer::ProcessEvents() {
  if (fWindow == 0) return false;
  G4bool handled = false;
  G4bool redraw = false;
  // Only this window's events: the connection is shared with any other viewer.
  XEvent event;
  while (XCheckWindowEvent(fDisplay, fWindow, kEventMask, &event)) {
    handled = true;
    switch (event.type) {
      case Expose:
        if (event.xexpose.count == 0) redraw = true;
        break;
      case ConfigureNotify:
        ResizeWindow(unsigned(event.xconfigure.width), unsigned(event.xconfigure.height));
        if (sizeHasChanged()) redraw = true;
        break;
      case ButtonPress:
        if (event.xbutton.button == Button1) {
          fButtonDown = true;
          fDragged = false;
          fPressX = fLastX = event.xbutton.x;
          fPressY = fLastY = event.xbutton.y;
        } else if (event.xbutton.button == Button4 || event.xbutton.button == Button5) {
          fVP.MultiplyZoomFactor(event.xbutton.button == Button4 ? kWheelZoom : 1. / kWheelZoom);
          redraw = true;
        }
        break;
      case MotionNotify:
        if (!fButtonDown) break;
        if (std::abs(event.xmotion.x - fPressX) + std::abs(event.xmotion.y - fPressY) >
            kClickTolerance) {
          fDragged = true;
        }
        if (fDragged) {
          rotateScene(G4double(event.xmotion.x - fLastX), G4double(event.xmotion.y - fLastY));
          fLastX = event.xmotion.x;
          fLastY = event.xmotion.y;
          redraw = true;
        }
        break;
      case ButtonRelease:
        if (event.xbutton.button != Button1) break;
        fButtonDown = false;
        if (!fDragged && fVP.IsPicking()) {
          if (redraw) {
            Redraw();
            redraw = false;
          }
          PickAt(event.xbutton.x, event.xbutton.y);
        }
        break;
      default:
        break;
    }
  }
  // A window manager's request to close the window is answered by keeping it: the viewer
  // lives as long as the visualisation does, and "exit" ends the program.
  while (XCheckTypedWindowEvent(fDisplay, fWindow, ClientMessage, &event)) {
    handled = true;
    if (Atom(event.xclient.data.l[0]) == fDeleteAtom) {
      G4cout << "G4OpenGLStoredXViewer: the window stays open while the program runs; "
                "\"exit\" at the prompt ends it."
             << G4endl;
    }
  }
  if (redraw) Redraw();
  return handled;
}

G4String G4OpenGLStoredXViewer::PickAt(int x, int y) {
  const G4String report = Pick(GLdouble(x), GLdouble(y));
  G4cout << report;
  if (report.empty() || report.back() != '\n') G4cout << G4endl;
  G4cout << std::flush;
  return report;
}

bool G4OpenGLStoredXViewer::exportImage(std::string name, int width, int height) {
  std::string format = fExportImageFormat;
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) format = name.substr(dot + 1);
  if (format != "png") {
    // A pixel dump is taken from a frame drawn for it, as a raster picture is.
    DrawFrameForGrab();
    const bool exported = G4OpenGLViewer::exportImage(name, width, height);
    ShowFrame();
    return exported;
  }
  if (!setExportFilename(name)) return false;
  if (width != -1 && height != -1 &&
      (unsigned(width) != getWinWidth() || unsigned(height) != getWinHeight())) {
    G4cout << "G4OpenGLStoredXViewer::exportImage: a raster picture has the window's size, "
           << getWinWidth() << "x" << getWinHeight() << G4endl;
  }
  const std::string fileName = getRealPrintFilename();
  DrawFrameForGrab();
  const bool written = ExportRaster(fileName);
  ShowFrame();
  if (!written) {
    G4cerr << "Error saving file... " << fileName << G4endl;
    return false;
  }
  G4cout << "File " << fileName << " size: " << getWinWidth() << "x" << getWinHeight()
         << " has been saved " << G4endl;
  if (fExportFilenameIndex != -1) ++fExportFilenameIndex;
  return true;
}

bool G4OpenGLStoredXViewer::ExportRaster(const std::string& fileName) {
  if (fWindow == 0) return false;
  const std::unique_ptr<GLubyte[]> pixels(grabPixels(1, getWinWidth(), getWinHeight()));
  if (!pixels) {
    G4cerr << "Failed to get pixels from OpenGl viewport" << G4endl;
    return false;
  }
  return WritePng(fileName, pixels.get(), getWinWidth(), getWinHeight());
}

G4OpenGLStoredX::G4OpenGLStoredX()
    : G4VGraphicsSystem("OpenGLStoredX", "OGLSX",
                        "OpenGL in an X window, with display lists; picking and export") {}

G4VSceneHandler* G4OpenGLStoredX::CreateSceneHandler(const G4String& name) {
  return new G4OpenGLStoredSceneHandler(*this, name);
}

G4VViewer* G4OpenGLStoredX::CreateViewer(G4VSceneHandler& sceneHandler, const G4String& name) {
  return new G4OpenGLStoredXViewer(static_cast<G4OpenGLStoredSceneHandler&>(sceneHandler), name);
}

G4bool G4OpenGLStoredX::IsAvailable(G4String& why) const {
  Display* display = SharedDisplay();
  if (display == nullptr) {
    why = DisplayName().empty() ? "DISPLAY is not set"
                                : "the X display \"" + DisplayName() + "\" cannot be opened";
    return false;
  }
  int errorBase, eventBase;
  if (!glXQueryExtension(display, &errorBase, &eventBase)) {
    why = "the X display \"" + DisplayName() + "\" has no OpenGL (GLX)";
    return false;
  }
  return true;
}
