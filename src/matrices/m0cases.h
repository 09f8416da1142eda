// Closed-form lag-0 matrix M0 = E[f f^T]: the internal core and its pieces.
//
// Every sum over weight indices in an element of M0 is split into pieces, one
// per ordering of the summation indices relative to the element's indices
// and to each other (tools/generate/m0_pieces.py derives them). Within a
// piece the coincidence case and every gap are fixed, so each index tuple is
// evaluated straight from the 60 coefficient values and the exponential
// rows: no look-up, no sorting, no dispatch per tuple.
#pragma once

#include <cstdint>

namespace vestral {

// Everything a piece reads and the buffer it adds into.
struct M0Frame {
  std::int64_t q;          // matrix dimension q+1
  const double *values;    // the 60 coefficient values in slot order
  const double *rows;      // row 0 of the exponential rows: rows[3*g + k-1] =
                           // exp(g*delta*psi_k); rows 1..q are read
  const double *weights;   // w_0..w_q
  double intercept;        // mu
  double *work;            // (q+1)^2 doubles, row-major
};

using M0PieceFunction = void (*)(const M0Frame &);

struct M0Piece {
  M0PieceFunction run;
  const char *label;       // region, term, number within the term (and pass)
  const char *ordering;    // ages of the term's indices, ascending
};

// The pieces in execution order: cornerElement 5, firstRow 20, firstColumn
// 20, innerBlock 3 intercept-intercept, 13 + 13 intercept-weight and 75
// weight-weight. The intercept-weight pieces of the first row, first column
// and inner block appear twice, once for each factor e.
constexpr int kM0PieceCount = 149;
extern const M0Piece kM0Pieces[kM0PieceCount];

// Adds one piece into frame.work.
inline void m0casesPiece(int piece, const M0Frame &frame) { kM0Pieces[piece].run(frame); }

// Adds every piece, in order, into frame.work (zero-filled by the caller for
// M0 itself).
void m0casesCore(const M0Frame &frame);

}  // namespace vestral
