#include "G4OpenGL2PSAction.hh"

#include <gl2ps.h>

#include <cstdio>

namespace {
// Primitives sorted back to front by depth: a binary space partition would split the many
// coplanar and crossing faces of a detector into hundreds of megabytes.
constexpr GLint kSort = GL2PS_SIMPLE_SORT;
}  // namespace

G4OpenGL2PSAction::G4OpenGL2PSAction() = default;

G4OpenGL2PSAction::~G4OpenGL2PSAction() {
  if (fFile != nullptr) {
    gl2psEndPage();
    std::fclose(fFile);
  }
}

void G4OpenGL2PSAction::setLineWidth(int width) {
  fLineWidth = width;
  if (fFile != nullptr) gl2psLineWidth(GLfloat(width));
}

void G4OpenGL2PSAction::setPointSize(int size) {
  fPointSize = size;
  if (fFile != nullptr) gl2psPointSize(GLfloat(size));
}

G4bool G4OpenGL2PSAction::enableFileWriting() {
  fFile = std::fopen(fFileName.c_str(), "wb");
  if (fFile == nullptr) return false;
  const GLint options =
      GL2PS_SILENT | GL2PS_BEST_ROOT | GL2PS_DRAW_BACKGROUND | GL2PS_USE_CURRENT_VIEWPORT;
  const GLint status =
      gl2psBeginPage(fFileName.c_str(), "Vexmoor", nullptr, GLint(fExportFormat), kSort, options,
                     GL_RGBA, 0, nullptr, 0, 0, 0, fBufferSize, fFile, fFileName.c_str());
  if (status != GL2PS_SUCCESS) {
    std::fclose(fFile);
    fFile = nullptr;
    std::remove(fFileName.c_str());
    return false;
  }
  gl2psLineWidth(GLfloat(fLineWidth));
  gl2psPointSize(GLfloat(fPointSize));
  return true;
}

G4bool G4OpenGL2PSAction::disableFileWriting() {
  if (fFile == nullptr) return false;
  const GLint status = gl2psEndPage();
  const G4bool written = std::ferror(fFile) == 0;
  const G4bool closed = std::fclose(fFile) == 0;
  fFile = nullptr;
  const G4bool ok = status == GL2PS_SUCCESS && written && closed;
  fLastFailureWasOverflow = status == GL2PS_OVERFLOW;
  if (!ok) std::remove(fFileName.c_str());
  return ok;
}

// Only an overflow is mended by a larger buffer; a failed write is not retried.
G4bool G4OpenGL2PSAction::extendBufferSize() {
  if (!fLastFailureWasOverflow || fBufferSize > kBufferSizeLimit / 2) return false;
  fBufferSize *= 2;
  return true;
}

void G4OpenGL2PSAction::resetBufferSizeParameters() {
  fBufferSize = kDefaultBufferSize;
  fLastFailureWasOverflow = true;
}

GLint Geant4_gl2psTextOpt(const char* str, const char* fontname, GLshort fontsize, GLint align,
                          GLfloat angle) {
  return gl2psTextOpt(str, fontname, fontsize, align, angle);
}
