#ifndef G4OPENGL2PSACTION_HH
#define G4OPENGL2PSACTION_HH

#include <cstdio>

#include "G4OpenGL.hh"
#include "globals.hh"

/// Writes what the viewer draws to a vector file through gl2ps: a page is begun on a file
/// (`enableFileWriting`), the scene drawn, and the page ended (`disableFileWriting`), which
/// fails when the feedback buffer was too small; `extendBufferSize` doubles it up to a limit.
class G4OpenGL2PSAction {
 public:
  G4OpenGL2PSAction();
  ~G4OpenGL2PSAction();
  G4OpenGL2PSAction(const G4OpenGL2PSAction&) = delete;
  G4OpenGL2PSAction& operator=(const G4OpenGL2PSAction&) = delete;

  /// The gl2ps format code: 0 ps, 1 eps, 3 pdf, 4 svg.
  void setExportImageFormat(unsigned int format) { fExportFormat = format; }
  void setFileName(const char* name) { fFileName = name; }
  void setLineWidth(int width);
  void setPointSize(int size);
  /// Opens the file and begins a page; false when either fails.
  G4bool enableFileWriting();
  /// Ends the page and closes the file; false on a buffer overflow or a failed write, whose
  /// partial file is removed.
  G4bool disableFileWriting();
  G4bool fileWritingEnabled() const { return fFile != nullptr; }
  /// Doubles the feedback buffer after an overflow; false once it would exceed the limit, or
  /// when the last page failed for another reason.
  G4bool extendBufferSize();
  void resetBufferSizeParameters();

 private:
  static constexpr GLint kDefaultBufferSize = 2 * 1024 * 1024;
  static constexpr GLint kBufferSizeLimit = 1024 * 1024 * 1024;
  G4String fFileName;
  FILE* fFile = nullptr;
  GLint fBufferSize = kDefaultBufferSize;
  unsigned int fExportFormat = 3;
  int fLineWidth = 1;
  int fPointSize = 2;
  G4bool fLastFailureWasOverflow = true;
};

/// The toolkit's text call of gl2ps.
GLint Geant4_gl2psTextOpt(const char* str, const char* fontname, GLshort fontsize, GLint align,
                          GLfloat angle);

#endif
