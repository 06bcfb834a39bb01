#ifndef FCAL_DCALORIMETERBLOCKGRID_H
#define FCAL_DCALORIMETERBLOCKGRID_H

#include <DVector2.h>
#include <MOTA/JException.h>

#include <string>

/// The block layout of a square calorimeter wall of N x N blocks of one pitch, centred on the
/// beam line. Block (row, column) is centred on the face at
///   x = pitch (column - centre),  y = pitch (row - centre)                        (cm)
/// where `centre` is the index, possibly half-integer, of the row and column on the beam line.
/// The active blocks are numbered as channels row by row from row 0, and within a row by
/// increasing column; every per-channel calibration list of the calorimeter follows that order.
///
/// Both calorimeters lay their blocks out with it; each says which blocks are active and
/// writes its own message for a request on an inactive block. Every answer is a table look-up
/// or one floating-point expression.
template <int N>
class DCalorimeterBlockGrid {
 public:
  static constexpr int kBlocksPerSide = N;

  bool isBlockActive(int row, int column) const {
    return InGrid(row, column) && m_activeBlock[row][column];
  }
  int numActiveBlocks() const { return m_numActiveBlocks; }

  /// Precondition: row and column in 0 to N - 1.
  DVector2 positionOnFace(int row, int column) const {
    if (!(row >= 0 && row < N)) Fail("row >= 0 && row < " + std::to_string(N));
    if (!(column >= 0 && column < N)) Fail("column >= 0 && column < " + std::to_string(N));
    return m_positionOnFace[row][column];
  }
  /// Precondition: channel in 0 to numActiveBlocks() - 1.
  DVector2 positionOnFace(int channel) const {
    // The grid's own size bounds the count, and lets the compiler see the tables' bounds.
    Require(channel >= 0 && channel < m_numActiveBlocks && channel < N * N,
            "channel >= 0 && channel < m_numActiveBlocks");
    return m_positionOnFace[m_row[channel]][m_column[channel]];
  }

  /// Row and column of a channel, unchecked beyond the table's own size.
  int row(int channel) const { return m_row[channel]; }
  int column(int channel) const { return m_column[channel]; }

  /// The row holding y (the column holding x), truncated toward zero and not range-checked:
  /// int(y / pitch + centre + 0.5). A value outside the grid is for isBlockActive to reject.
  int row(float y) const { return static_cast<int>(y / pitch_ + centre_ + 0.5); }
  int column(float x) const { return static_cast<int>(x / pitch_ + centre_ + 0.5); }

  /// A broken precondition is refused in every build: a channel or block index can come from
  /// the data, and the caller's thread ends the run with the message.
  static void Require(bool condition, const char* text) {
    if (!condition) Fail(text);
  }
  [[noreturn]] static void Fail(const std::string& text) {
    throw mota::JException("Assertion failed: " + text);
  }

  bool m_activeBlock[N][N] = {};
  DVector2 m_positionOnFace[N][N];
  int m_channelNumber[N][N] = {};
  int m_row[N * N] = {};
  int m_column[N * N] = {};
  int m_numActiveBlocks = 0;

 protected:
  /// Lays the blocks out; `is_active(x, y)` decides from the block centre whether it is active.
  template <class IsActive>
  void Lay(double pitch, double centre, IsActive is_active) {
    pitch_ = pitch;
    centre_ = centre;
    m_numActiveBlocks = 0;
    for (int r = 0; r < N; ++r) {
      for (int c = 0; c < N; ++c) {
        const double x = pitch * (c - centre);
        const double y = pitch * (r - centre);
        m_positionOnFace[r][c].Set(x, y);
        m_activeBlock[r][c] = is_active(x, y);
        if (!m_activeBlock[r][c]) continue;
        m_channelNumber[r][c] = m_numActiveBlocks;
        m_row[m_numActiveBlocks] = r;
        m_column[m_numActiveBlocks] = c;
        ++m_numActiveBlocks;
      }
    }
  }

  /// The channel of an active block, or -1 for any other block (the caller reports it).
  int ActiveChannel(int row, int column) const {
    return isBlockActive(row, column) ? m_channelNumber[row][column] : -1;
  }

  static bool InGrid(int row, int column) {
    return row >= 0 && row < N && column >= 0 && column < N;
  }

 private:
  double pitch_ = 1.0;
  double centre_ = 0.0;
};

#endif
