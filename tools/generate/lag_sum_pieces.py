#!/usr/bin/env python3
"""Accumulation pieces of the closed-form lag sum computeMNcases.

S = sum_(a=1..N) ((K-a)/K) E[f_0 f_a^T],  N = n-q-1, K = N+1.

Every term of E[f_0 f_a^T] is a product of weights (and the intercept) times
a joint moment of squared increments at grid indices that are either fixed
(-x: indices of f_0 and e_0) or rise with the lag (a-x: indices of f_a and
e_a). Between the lags at which a rising index meets a fixed one the sorted
order of the indices does not change, and each term of the moment is a slot
value times rows x_k^g whose exponents g are affine in the lag.

A piece is one such order case of one term, written as its chain of grid
indices (`a-c < -u < a-v < -r`), sometimes with one more condition that
divides an order case between two pieces. Everything else is derived here:
  - the index region: the relations of the chain among the indices, and the
    condition that the lags of the order case, clipped to 1..N, are not
    empty; Fourier-Motzkin elimination turns it into nested loops;
  - the lags: a crossing lag (the chain has a rising index equal to a fixed
    one) or a segment L..U, L the largest of 1 and the lower bounds, U the
    smallest of N and the upper bounds; a tail when nothing bounds it above;
  - the gaps between the sorted indices as affine functions of the lag, the
    moment's coincidence case and, for each of its slots, the exponent of each
    step factor and the lag ratio (the slopes).
A segment's lag-weighted sum sum_(a=L..U) (K-a) T(a) of a term T is written
T(A) * S_rho(L, U), A the end of the segment at which T is largest, S_rho a
sum of powers rho^m <= 1 that the library tabulates once per call and ratio.

Usage:
  lag_sum_pieces.py --output ROOT    write the generated C++ (src/matrices/generated)
                                     and the order-case list (tests/data) under ROOT
  lag_sum_pieces.py --compare ROOT   fail unless ROOT holds the current output
  lag_sum_pieces.py --check [TABLES] brute-force check of the derived pieces
                                     (and against the reference tables)
The output is deterministic: it depends on nothing but this file, slots.py and
linear.py.
"""

import argparse
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from linear import Lin, Ineq, ge, gt, prune, eliminate, drop_redundant  # noqa: E402

# --- the moments --------------------------------------------------------------

from slots import SLOT_NAMES  # noqa: E402

# Slots of each coincidence case, by number of grid indices. Two indices:
# case 0 distinct, 1 coincident. Three: (W = 0) + 2 (D = 0), D the bottom
# gap. Four: (W = 0) + 2 (D = 0) + 4 (H = 0), H the bottom gap.
CASE_SLOTS = {
    2: {0: [1, 2], 1: [3]},
    3: {0: [4, 5, 6, 7, 8], 1: [9, 10, 11], 2: [12, 13], 3: [14]},
    4: {0: list(range(15, 29)), 1: list(range(29, 38)), 2: list(range(38, 45)),
        3: list(range(45, 49)), 4: list(range(49, 54)), 5: [54, 55, 56],
        6: [57, 58], 7: [59]},
}
GAP_LETTERS = {2: ["W"], 3: ["D", "W"], 4: ["H", "D", "W"]}  # bottom up
RATE = {"A": 0, "B": 1, "C": 2}


def slot_pairs(slot):
    """Rate-gap pairs of a slot's name: [(rate index, gap letter)]."""
    name = SLOT_NAMES[slot]
    suffix = name[name.index("c", 2) + 1:] if not name.endswith("c") else ""
    return [(RATE[suffix[k]], suffix[k + 1]) for k in range(0, len(suffix), 2)]


# --- the terms ------------------------------------------------------------------

# Each term: element variables, summation indices (fixed ones first: loop
# order outer to inner), its grid indices, the power of the intercept.
TERMS = {
    "corner-ww": dict(elems=[], idx=["j", "i"], grid=["a-i", "-j"], mu=0),
    "corner-iw": dict(elems=[], idx=["j"], grid=[], mu=1),
    "corner-ii": dict(elems=[], idx=[], grid=[], mu=2),
    "col-ww": dict(elems=["h"], idx=["k", "j"], grid=["-h", "-k", "a-j"], mu=0),
    "col-iwm": dict(elems=["h"], idx=["j"], grid=["a-j", "-h"], mu=1),
    "col-iwc": dict(elems=["h"], idx=["j"], grid=["-j", "-h"], mu=1),
    "col-ii": dict(elems=["h"], idx=[], grid=[], mu=2),
    "row-ww": dict(elems=["j"], idx=["t", "s"], grid=["a-s", "-t", "a-j"], mu=0),
    "row-iwm": dict(elems=["j"], idx=["s"], grid=["-s", "a-j"], mu=1),
    "row-iwc": dict(elems=["j"], idx=["s"], grid=["a-s", "a-j"], mu=1),
    "row-ii": dict(elems=["j"], idx=[], grid=[], mu=2),
    "inner-ii": dict(elems=["r", "c"], idx=[], grid=["-r", "a-c"], mu=2),
    "inner-iw1": dict(elems=["r", "c"], idx=["v"], grid=["a-v", "-r", "a-c"], mu=1),
    "inner-iw2": dict(elems=["r", "c"], idx=["u"], grid=["-u", "-r", "a-c"], mu=1),
    "inner-ww": dict(elems=["r", "c"], idx=["u", "v"], grid=["-u", "a-v", "-r", "a-c"], mu=0),
}
REGION_OF = {"corner": "corner", "col": "firstColumn", "row": "firstRow", "inner": "innerBlock"}


# --- the pieces -----------------------------------------------------------------

# (piece, term, order case, extra condition, scaling). The scaling names how
# the element total is divided and added; "std" is total / K once, with the
# intercept multiplied into the total first.
def _p(n, term, chain, cond=None, scale="std", part=None):
    return dict(n=n, term=term, chain=chain, cond=cond, scale=scale, part=part)


PIECES = [
    _p(1, "corner-ww", "a-i < -j"),
    _p(2, "corner-ww", "-j < a-i", scale="corner", part="T"),
    _p(2, "corner-ww", "a-i = -j", scale="corner", part="C"),
    _p(2, "corner-iw", "const", scale="corner", part="I"),
    _p(2, "corner-ii", "const", scale="corner", part="Q"),
    # firstColumn, weight-product term
    _p(3, "col-ww", "a-j < -k < -h"),
    _p(4, "col-ww", "-k < a-j < -h"),
    _p(5, "col-ww", "-k < -h < a-j"),
    _p(6, "col-ww", "a-j = -k < -h"),
    _p(7, "col-ww", "-k < a-j = -h"),
    _p(8, "col-ww", "a-j < -h < -k"),
    _p(9, "col-ww", "-h < a-j < -k"),
    _p(10, "col-ww", "-h < -k < a-j"),
    _p(11, "col-ww", "a-j = -h < -k"),
    _p(12, "col-ww", "-h < a-j = -k"),
    _p(13, "col-ww", "a-j < -k = -h"),
    _p(14, "col-ww", "-k = -h < a-j"),
    _p(15, "col-ww", "a-j = -k = -h"),
    # firstColumn, intercept terms
    _p(16, "col-iwm", "a-j < -h"),
    _p(17, "col-iwm", "-h < a-j"),
    _p(18, "col-iwm", "a-j = -h", scale="crossing-slot"),
    _p(19, "col-iwc", "-j < -h", scale="every"),
    _p(20, "col-iwc", "-h < -j", scale="every"),
    _p(21, "col-iwc", "-j = -h", scale="every-one"),
    _p(22, "col-ii", "const", scale="const-ii"),
    # firstRow, weight-product term
    _p(23, "row-ww", "a-s < a-j < -t"),
    _p(24, "row-ww", "a-j < a-s < -t"),
    _p(25, "row-ww", "a-j < -t < a-s"),
    _p(26, "row-ww", "a-j = a-s < -t"),
    _p(27, "row-ww", "a-j < a-s = -t"),
    _p(28, "row-ww", "a-s < -t < a-j"),
    _p(29, "row-ww", "-t < a-s < a-j"),
    _p(30, "row-ww", "-t < a-j < a-s"),
    _p(31, "row-ww", "-t = a-s < a-j"),
    _p(32, "row-ww", "-t < a-s = a-j"),
    _p(33, "row-ww", "a-s < a-j = -t"),
    _p(34, "row-ww", "-t = a-j < a-s"),
    _p(35, "row-ww", "a-j = a-s = -t"),
    # firstRow, intercept terms
    _p(36, "row-iwm", "a-j < -s"),
    _p(37, "row-iwm", "-s < a-j"),
    _p(38, "row-iwm", "a-j = -s", scale="crossing-slot"),
    _p(39, "row-iwc", "a-s < a-j", scale="every"),
    _p(40, "row-iwc", "a-j < a-s", scale="every"),
    _p(41, "row-iwc", "a-j = a-s", scale="every-one"),
    _p(42, "row-ii", "const", scale="const-ii"),
    # innerBlock, intercept-square term
    _p(43, "inner-ii", "a-c < -r", scale="split"),
    _p(44, "inner-ii", "-r < a-c", scale="split"),
    _p(45, "inner-ii", "a-c = -r"),
    # innerBlock, intercept-weight term: the weight of e_a ...
    _p(46, "inner-iw1", "a-v < a-c < -r"),
    _p(47, "inner-iw1", "a-c < a-v < -r"),
    _p(48, "inner-iw1", "a-c < -r < a-v"),
    _p(49, "inner-iw1", "a-c = a-v < -r", scale="split"),
    _p(50, "inner-iw1", "a-c < a-v = -r"),
    _p(51, "inner-iw1", "a-v < -r < a-c"),
    _p(52, "inner-iw1", "-r < a-v < a-c"),
    _p(53, "inner-iw1", "-r < a-c < a-v"),
    _p(54, "inner-iw1", "-r = a-v < a-c"),
    _p(55, "inner-iw1", "-r < a-c = a-v", scale="split"),
    _p(56, "inner-iw1", "a-v < a-c = -r"),
    _p(57, "inner-iw1", "a-c = -r < a-v"),
    _p(58, "inner-iw1", "a-c = a-v = -r", scale="crossing-one"),
    # ... and the weight of e_0
    _p(59, "inner-iw2", "a-c < -u < -r"),
    _p(60, "inner-iw2", "-u < a-c < -r"),
    _p(61, "inner-iw2", "-u < -r < a-c"),
    _p(62, "inner-iw2", "a-c = -u < -r"),
    _p(63, "inner-iw2", "-u < -r = a-c", scale="crossing-shared"),
    _p(64, "inner-iw2", "a-c < -r < -u"),
    _p(65, "inner-iw2", "-r < a-c < -u"),
    _p(66, "inner-iw2", "-r < -u < a-c"),
    _p(67, "inner-iw2", "a-c = -r < -u", scale="crossing-shared"),
    _p(68, "inner-iw2", "-r < -u = a-c"),
    _p(69, "inner-iw2", "a-c < -r = -u", scale="split"),
    _p(70, "inner-iw2", "-r = -u < a-c", scale="split"),
    _p(71, "inner-iw2", "a-c = -r = -u", scale="crossing-one"),
    # innerBlock, weight-product term: u > r ...
    _p(72, "inner-ww", "a-v < a-c < -u < -r"),
    _p(73, "inner-ww", "a-c < a-v < -u < -r"),
    _p(74, "inner-ww", "a-c < -u < a-v < -r", "v-r <= c-u"),
    _p(75, "inner-ww", "a-c < -u < a-v < -r", "c-u < v-r"),
    _p(76, "inner-ww", "a-c < -u < -r < a-v"),
    _p(77, "inner-ww", "a-c = a-v < -u < -r"),
    _p(78, "inner-ww", "a-c < -u = a-v < -r"),
    _p(79, "inner-ww", "a-c < -u < -r = a-v"),
    _p(80, "inner-ww", "a-v < -u < a-c < -r", "c-r < v-u"),
    _p(81, "inner-ww", "a-v < -u < a-c < -r", "v-u <= c-r"),
    _p(82, "inner-ww", "-u < a-v < a-c < -r"),
    _p(83, "inner-ww", "-u < a-c < a-v < -r"),
    _p(84, "inner-ww", "-u < a-c < -r < a-v", "v-r <= c-u"),
    _p(85, "inner-ww", "-u < a-c < -r < a-v", "c-u < v-r"),
    _p(86, "inner-ww", "-u = a-v < a-c < -r"),
    _p(87, "inner-ww", "-u < a-c = a-v < -r"),
    _p(88, "inner-ww", "-u < a-c < -r = a-v"),
    _p(89, "inner-ww", "a-v < -u < -r < a-c"),
    _p(90, "inner-ww", "-u < a-v < -r < a-c", "c-r < v-u"),
    _p(91, "inner-ww", "-u < a-v < -r < a-c", "v-u <= c-r"),
    _p(92, "inner-ww", "-u < -r < a-v < a-c"),
    _p(93, "inner-ww", "-u < -r < a-c < a-v"),
    _p(94, "inner-ww", "-u = a-v < -r < a-c"),
    _p(95, "inner-ww", "-u < -r = a-v < a-c"),
    _p(96, "inner-ww", "-u < -r < a-c = a-v"),
    _p(97, "inner-ww", "a-v < -u = a-c < -r"),
    _p(98, "inner-ww", "-u = a-c < a-v < -r"),
    _p(99, "inner-ww", "-u = a-c < -r < a-v"),
    _p(100, "inner-ww", "-u = a-c = a-v < -r"),
    _p(101, "inner-ww", "-u = a-c < -r = a-v"),
    _p(102, "inner-ww", "a-v < -u < -r = a-c"),
    _p(103, "inner-ww", "-u < a-v < -r = a-c"),
    _p(104, "inner-ww", "-u < -r = a-c < a-v"),
    _p(105, "inner-ww", "-u = a-v < -r = a-c"),
    _p(106, "inner-ww", "-u < -r = a-c = a-v"),
    # ... u < r ...
    _p(107, "inner-ww", "a-v < a-c < -r < -u"),
    _p(108, "inner-ww", "a-c < a-v < -r < -u"),
    _p(109, "inner-ww", "a-c < -r < a-v < -u", "v-u <= c-r"),
    _p(110, "inner-ww", "a-c < -r < a-v < -u", "c-r < v-u"),
    _p(111, "inner-ww", "a-c < -r < -u < a-v"),
    _p(112, "inner-ww", "a-c = a-v < -r < -u"),
    _p(113, "inner-ww", "a-c < -r = a-v < -u"),
    _p(114, "inner-ww", "a-c < -r < -u = a-v"),
    _p(115, "inner-ww", "a-v < -r < a-c < -u", "c-u < v-r"),
    _p(116, "inner-ww", "a-v < -r < a-c < -u", "v-r <= c-u"),
    _p(117, "inner-ww", "-r < a-v < a-c < -u"),
    _p(118, "inner-ww", "-r < a-c < a-v < -u"),
    _p(119, "inner-ww", "-r < a-c < -u < a-v", "v-u <= c-r"),
    _p(120, "inner-ww", "-r < a-c < -u < a-v", "c-r < v-u"),
    _p(121, "inner-ww", "-r = a-v < a-c < -u"),
    _p(122, "inner-ww", "-r < a-c = a-v < -u"),
    _p(123, "inner-ww", "-r < a-c < -u = a-v"),
    _p(124, "inner-ww", "a-v < -r < -u < a-c"),
    _p(125, "inner-ww", "-r < a-v < -u < a-c", "c-u < v-r"),
    _p(126, "inner-ww", "-r < a-v < -u < a-c", "v-r <= c-u"),
    _p(127, "inner-ww", "-r < -u < a-v < a-c"),
    _p(128, "inner-ww", "-r < -u < a-c < a-v"),
    _p(129, "inner-ww", "-r = a-v < -u < a-c"),
    _p(130, "inner-ww", "-r < -u = a-v < a-c"),
    _p(131, "inner-ww", "-r < -u < a-c = a-v"),
    _p(132, "inner-ww", "a-v < -r = a-c < -u"),
    _p(133, "inner-ww", "-r = a-c < a-v < -u"),
    _p(134, "inner-ww", "-r = a-c < -u < a-v"),
    _p(135, "inner-ww", "-r = a-c = a-v < -u"),
    _p(136, "inner-ww", "-r = a-c < -u = a-v"),
    _p(137, "inner-ww", "a-v < -r < -u = a-c"),
    _p(138, "inner-ww", "-r < a-v < -u = a-c"),
    _p(139, "inner-ww", "-r < -u = a-c < a-v"),
    _p(140, "inner-ww", "-r = a-v < -u = a-c"),
    _p(141, "inner-ww", "-r < -u = a-c = a-v"),
    # ... u = r
    _p(142, "inner-ww", "a-v < a-c < -r = -u"),
    _p(143, "inner-ww", "a-c < a-v < -r = -u"),
    _p(144, "inner-ww", "a-c < -r = -u < a-v"),
    _p(145, "inner-ww", "a-c = a-v < -r = -u", scale="split"),
    _p(146, "inner-ww", "a-c < -r = -u = a-v"),
    _p(147, "inner-ww", "a-v < -r = -u < a-c"),
    _p(148, "inner-ww", "-r = -u < a-v < a-c"),
    _p(149, "inner-ww", "-r = -u < a-c < a-v"),
    _p(150, "inner-ww", "-r = -u = a-v < a-c"),
    _p(151, "inner-ww", "-r = -u < a-c = a-v", scale="split"),
    _p(152, "inner-ww", "a-v < -r = -u = a-c"),
    _p(153, "inner-ww", "-r = -u = a-c < a-v"),
    _p(154, "inner-ww", "a-c = a-v = -r = -u"),
]
PIECE_COUNT = 154

# The ratios of the segment sums: pairs {rho, 1/rho} given by the exponent
# vector (x1, x2, x3) of rho, first nonzero entry positive.
RATIO_PAIRS = [(1, 0, 0), (0, 1, 0), (2, 0, 0), (1, -1, 0), (2, -1, 0), (1, 0, -1), (1, -1, 1)]


def ratio_id(slopes):
    """Signed ratio id 2*pair + (0 for rho, 1 for 1/rho); None for ratio 1."""
    s = tuple(slopes)
    if s == (0, 0, 0):
        return None
    if s in RATIO_PAIRS:
        return 2 * RATIO_PAIRS.index(s)
    neg = tuple(-v for v in s)
    if neg in RATIO_PAIRS:
        return 2 * RATIO_PAIRS.index(neg) + 1
    raise ValueError("lag ratio %s not in the table" % (s,))


def ratio_text(rid):
    num = {0: "x1", 1: "x2", 2: "x3"}
    s = RATIO_PAIRS[rid // 2]
    if rid % 2:
        s = tuple(-v for v in s)
    up = "*".join((num[k] if v == 1 else "%s^%d" % (num[k], v)) for k, v in enumerate(s) if v > 0)
    dn = "*".join((num[k] if v == -1 else "%s^%d" % (num[k], -v)) for k, v in enumerate(s) if v < 0)
    return (up or "1") + ("/" + (dn if "*" not in dn else "(" + dn + ")") if dn else "")


# --- derivation -----------------------------------------------------------------

def parse_token(tok):
    tok = tok.strip()
    if tok.startswith("a-"):
        return ("R", tok[2:])
    assert tok.startswith("-"), tok
    return ("F", tok[1:])


def parse_chain(text):
    """Levels, ascending; each a list of (kind, variable)."""
    if text == "const":
        return []
    return [[parse_token(t) for t in level.split("=")] for level in text.split("<")]


def token_value(tok):
    kind, x = tok
    return (Lin.var("a") if kind == "R" else Lin.const(0)) - Lin.var(x)


def parse_condition(text):
    m = re.fullmatch(r"\s*(.+?)\s*(<=|<)\s*(.+?)\s*", text)
    lhs, op, rhs = m.groups()

    def lin(expr):
        out = Lin()
        for sign, sym in re.findall(r"([+-]?)\s*([a-z]+)", expr):
            out = out + Lin.var(sym, -1 if sign == "-" else 1)
        return out

    return ge(lin(rhs), lin(lhs)) if op == "<=" else gt(lin(rhs), lin(lhs))


class Component:
    """One order case of one term, with everything derived from it."""

    def __init__(self, desc):
        self.n = desc["n"]
        self.term = desc["term"]
        self.chain_text = desc["chain"]
        self.cond_text = desc["cond"]
        self.scale = desc["scale"]
        self.part = desc["part"]
        t = TERMS[self.term]
        self.elems = list(t["elems"])
        self.idx = list(t["idx"])
        self.mu = t["mu"]
        self.levels = parse_chain(self.chain_text)
        self.derive()

    # relations, lags and the index region
    def derive(self):
        t = TERMS[self.term]
        if self.levels:
            toks = sorted(tok for lv in self.levels for tok in lv)
            assert toks == sorted(parse_token(g) for g in t["grid"]), (self.n, self.chain_text)
        cons = []
        for e in self.elems:
            cons += [ge(Lin.var(e), 1), ge(Lin.var("q"), Lin.var(e))]
        for x in self.idx:
            cons += [ge(Lin.var(x), 0), ge(Lin.var("q"), Lin.var(x))]
        cons += [ge(Lin.var("q"), 0), ge(Lin.var("N"), 0)]
        if self.cond_text:
            cons.append(parse_condition(self.cond_text))
        # Relations between every pair of grid indices of the chain.
        eqs, lows, ups = [], [], []
        flat = [(k, tok) for k, lv in enumerate(self.levels) for tok in lv]
        for p in range(len(flat)):
            for r_ in range(p + 1, len(flat)):
                (k1, t1), (k2, t2) = flat[p], flat[r_]
                diff = token_value(t2) - token_value(t1)  # upper minus lower, >= 0
                if k1 == k2:
                    eqs.append(diff)
                else:
                    a = diff.coef("a")
                    if a == 0:
                        cons.append(ge(diff, 1))
                    elif a > 0:   # a - b >= 1: a lower bound b + 1 of the lag
                        lows.append(Lin.var("a") - diff + 1)
                    else:         # b - a >= 1: an upper bound b - 1
                        ups.append(diff + Lin.var("a") - 1)
        self.subst = {}  # variable -> Lin, in order of elimination
        self.crossing = None
        loop_vars = self.elems + self.idx
        for e in eqs:
            if e.coef("a") != 0:
                if self.crossing is None:
                    self.crossing = self._solve_a(e)  # a = b: the crossing lag
                    continue
                e = e.subst("a", self.crossing)
            for s, lin in self.subst.items():
                e = e.subst(s, lin)
            if not e.c and e.k == 0:
                continue
            # eliminate the innermost variable with a unit coefficient
            x = [v for v in reversed(loop_vars) if abs(e.coef(v)) == 1 and v not in self.subst][0]
            sol = (Lin.var(x) - e * e.coef(x))  # e = coef*x + rest = 0 -> x = -rest/coef
            self.subst[x] = sol
            for k in list(self.subst):
                self.subst[k] = self.subst[k].subst(x, sol)
            if self.crossing is not None:
                self.crossing = self.crossing.subst(x, sol)
        if self.crossing is not None:
            a0 = self.crossing
            for s, lin in self.subst.items():
                a0 = a0.subst(s, lin)
            self.crossing = a0
            for lo in lows:
                cons.append(ge(a0, lo.subst("a", a0)))
            for up in ups:
                cons.append(ge(up.subst("a", a0), a0))
            cons += [ge(a0, 1), ge(Lin.var("N"), a0)]
            self.lows, self.ups = [], []
            self.kind = "crossing"
        elif any(tok[0] == "R" for lv in self.levels for tok in lv) and \
                any(tok[0] == "F" for lv in self.levels for tok in lv):
            self.lows = [Lin.const(1)] + lows
            self.ups = [Lin.var("N")] + ups
            for lo in self.lows:
                for up in self.ups:
                    cons.append(ge(up, lo))
            self.kind = "tail" if not ups else ("head" if not lows else "middle")
        else:
            self.lows, self.ups = [], []
            self.kind = "every" if self.levels else "const"
        cons = [Ineq(self._sub(c.lin)) for c in cons]
        self.loops = [v for v in loop_vars if v not in self.subst]
        self.lows = [self._sub(x) for x in self.lows]
        self.ups = [self._sub(x) for x in self.ups]
        self.bounds, self.guards = project(cons, self.loops)
        self.derive_terms()

    def _solve_a(self, e):
        # e = coef_a * a + rest = 0  ->  a = -rest / coef_a, coef_a = +-1
        ca = e.coef("a")
        rest = e - Lin.var("a", ca)
        return rest * (-ca)

    def _sub(self, lin):
        for s, v in self.subst.items():
            lin = lin.subst(s, v)
        return lin

    # gaps, case and slot terms
    def derive_terms(self):
        self.terms = []
        if not self.levels:
            self.case = None
            return
        vals = [token_value(lv[0]) for lv in self.levels]
        pos = []
        for k, lv in enumerate(self.levels):
            pos += [k] * len(lv)
        m = len(pos)
        gaps = []
        for p in range(m - 1):
            if pos[p] == pos[p + 1]:
                gaps.append(None)
            else:
                gaps.append(vals[pos[p + 1]] - vals[pos[p]])
        letters = GAP_LETTERS[m]
        if m == 2:
            case = 1 if gaps[0] is None else 0
        else:
            zero = {L: g is None for L, g in zip(letters, gaps)}
            case = int(zero["W"]) + 2 * int(zero["D"]) + (4 * int(zero["H"]) if m == 4 else 0)
        self.case = case
        self.gaps = dict(zip(letters, gaps))
        for slot in CASE_SLOTS[m][case]:
            expo = [Lin(), Lin(), Lin()]
            pairs = []
            for rate, gap in slot_pairs(slot):
                g = self.gaps[gap]
                assert g is not None
                g = self._sub(g)
                if self.crossing is not None:
                    g = g.subst("a", self.crossing)
                expo[rate] = expo[rate] + g
                pairs.append((rate, g))
            slopes = [e.coef("a") for e in expo]
            self.terms.append(dict(slot=slot, expo=expo, slopes=slopes, pairs=pairs,
                                   ratio=ratio_id(slopes) if self.kind in ("head", "middle", "tail") else None))


def project(cons, loops):
    """Loop bounds by Fourier-Motzkin: {var: (lower Ineqs, upper Ineqs)}
    for the loop variables, innermost eliminated first; and the constraints
    left on q and N alone."""
    system = prune(cons)
    assert system is not None
    levels = {}
    for x in reversed(loops):
        levels[x] = [c for c in system if c.lin.coef(x) != 0]
        system = eliminate(system, x)
        assert system is not None
    levels["@"] = system  # q, N only
    symbols = ["q", "N"] + loops
    # redundancy, outer levels first; the guards count as the outermost level
    ordered = {"@": levels["@"]}
    for x in loops:
        ordered[x] = levels[x]
    pruned = drop_redundant(ordered, ["@"] + loops, symbols)
    bounds = {x: ([c for c in pruned[x] if c.lin.coef(x) > 0],
                  [c for c in pruned[x] if c.lin.coef(x) < 0]) for x in loops}
    return bounds, pruned["@"]


def prune_ends(comp):
    """Drops lag bounds that another bound of the same side implies
    everywhere in the index region."""
    from linear import infeasible
    region = [c for x in comp.loops for side in comp.bounds[x] for c in side] + comp.guards
    symbols = ["q", "N"] + comp.loops

    def keep(exprs, lower):
        out = []
        for e in exprs:
            if any(e == o for o in out):
                continue
            out.append(e)
        changed = True
        while changed:
            changed = False
            for e in list(out):
                for o in out:
                    if o is e:
                        continue
                    # o dominates e: lower: o >= e; upper: o <= e
                    viol = gt(e, o) if lower else gt(o, e)
                    if infeasible(region + [viol], symbols):
                        out.remove(e)
                        changed = True
                        break
                if changed:
                    break
        return out

    comp.lows = keep(comp.lows, True)
    comp.ups = keep(comp.ups, False)


# Two loop bounds are formed through the standard ceil and floor, in doubles,
# as these pieces have always computed them; each gives the same range as the
# derived bound or a wider one whose extra elements have no index tuple.
#   119, first column: ceil(max(2, trunc((r+2) * 0.5))), i.e. max(2, r/2 + 1);
#        for odd r it visits [r][(r+1)/2], which receives nothing.
#   126, last u: floor(min(min(q-2, r-2), trunc((r-1+c-1) * 0.5))), compared
#        with u in doubles.
def _trunc(x):
    return int(x)


BOUND_OVERRIDES = {
    119: {"c": ("lo",
                "static_cast<std::int64_t>(std::ceil(static_cast<double>("
                "imax(2, static_cast<std::int64_t>(static_cast<double>(r + 2) * 0.5)))))",
                lambda env: int(__import__("math").ceil(float(max(2, _trunc(float(env["r"] + 2) * 0.5))))))},
    126: {"u": ("hi-double",
                "std::floor(static_cast<double>(imin(imin(q - 2, r - 2), "
                "static_cast<std::int64_t>(static_cast<double>(r - 1 + c - 1) * 0.5))))",
                lambda env: __import__("math").floor(float(min(min(env["q"] - 2, env["r"] - 2),
                                                           _trunc(float(env["r"] - 1 + env["c"] - 1) * 0.5)))))},
}


def components():
    comps = [Component(d) for d in PIECES]
    for c in comps:
        if c.kind in ("head", "middle", "tail"):
            prune_ends(c)
        c.overrides = BOUND_OVERRIDES.get(c.n, {})
    return comps


# --- C++ output -------------------------------------------------------------------

ROWS = ["X1", "X2", "X3"]
MU = {0: None, 1: "mu", 2: "mu2"}


def bound_cpp(ineq, x, order):
    """The bound on x that lin >= 0 gives, as C++ (int64)."""
    a = ineq.lin.coef(x)
    rest = ineq.lin - Lin.var(x, a)
    if a > 0:   # a x >= -rest
        e = -rest
        return e.text(order) if a == 1 else "ceilDiv(%s, %d)" % (e.text(order), a)
    e = rest    # -b x + rest >= 0 -> x <= rest / b
    b = -a
    return e.text(order) if b == 1 else "floorDiv(%s, %d)" % (e.text(order), b)


def fold(fn, items):
    if len(items) == 1:
        return items[0]
    return "%s(%s, %s)" % (fn, items[0], fold(fn, items[1:]))


def term_cpp(term, anchor, order):
    """slot * x1^e1 * x2^e2 * x3^e3 at lag `anchor` (a symbol or None)."""
    out = "m[%d]" % term["slot"]
    for k, e in enumerate(term["expo"]):
        if anchor is not None:
            e = e.subst("a", Lin.var(anchor))
        if e.c or e.k:
            out += " * %s[%s]" % (ROWS[k], e.text(order))
    return out


def groups_of(comp):
    """Terms grouped by lag ratio, groups in order of their first slot."""
    out = []
    for t in comp.terms:
        for g in out:
            if g[0] == t["ratio"]:
                g[1].append(t)
                break
        else:
            out.append((t["ratio"], [t]))
    return out


class Emitter:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def __call__(self, text):
        self.lines.append("  " * self.depth + text if text else "")

    def open(self, text):
        self(text + " {")
        self.depth += 1

    def close(self, text="}"):
        self.depth -= 1
        self(text)


def order_of(comp):
    return comp.elems + comp.idx + ["q", "N", "K", "L", "U", "A"]


def emit_split(e, comp, order, weight, muf):
    """Element contribution as separate quotients: the ratio-1 terms with
    their unhalved integer over 2K, every other term over K."""
    lows = [x.text(order) for x in comp.lows]
    ups = [x.text(order) for x in comp.ups]
    e("const std::int64_t L = %s;" % fold("imax", lows))
    e("const std::int64_t U = %s;" % fold("imin", ups))
    scale = "".join(" * %s" % x for x in [muf, weight] if x)
    quot = []
    for k, (rid, terms) in enumerate(groups_of(comp)):
        for t in terms:
            if rid is None:
                quot.append("((static_cast<double>((U - L + 1) * (2 * K - L - U)) * (%s))%s) / K2d"
                            % (term_cpp(t, "L", order), scale))
    for k, (rid, terms) in enumerate(groups_of(comp)):
        if rid is None:
            continue
        if comp.kind == "tail":
            anchor, sums = "L", "f.tail[%d][L]" % rid
        else:
            anchor = "A%d" % k
            e("const std::int64_t %s = f.up[%d] ? U : L;  // ratio %s" % (anchor, rid, ratio_text(rid)))
            sums = "f.seg[%d].at(L, U)" % rid
        for t in terms:
            quot.append("((%s * (%s))%s) / Kd" % (sums, term_cpp(t, anchor, order), scale))
    e("f.work[%s] += %s;" % (element_index(comp, order), ("\n" + "  " * e.depth + "    + ").join(quot)))


def element_index(comp, order):
    if comp.term.startswith("corner"):
        return "0"
    if comp.term.startswith("col"):
        return "h * dim"
    if comp.term.startswith("row"):
        return "j"
    return "r * dim + c"


def emit_loops_open(e, comp, order, level_vars):
    for x in level_vars:
        if x in comp.subst:
            continue
        lo, up = comp.bounds[x]
        los = fold("imax", [bound_cpp(c, x, order) for c in lo])
        ups = fold("imin", [bound_cpp(c, x, order) for c in up])
        side, text, _ = comp.overrides.get(x, (None, None, None))
        if side == "lo":
            los = text
        if side == "hi-double":
            e("const double %s_last = %s;" % (x, text))
            e.open("for (std::int64_t %s = %s; static_cast<double>(%s) <= %s_last; ++%s)" % (x, los, x, x, x))
            continue
        e.open("for (std::int64_t %s = %s, %s_end = %s; %s <= %s_end; ++%s)" % (x, los, x, ups, x, x, x))


def emit_subst(e, comp, order, level_vars):
    for x in level_vars:
        if x in comp.subst:
            e("const std::int64_t %s = %s;" % (x, comp.subst[x].text(order)))


def piece_body(e, comps):
    c0 = comps[0]
    order = order_of(c0)
    scale = c0.scale
    if scale == "corner":
        return corner_body(e, comps)
    assert len(comps) == 1
    comp = c0
    if comp.guards:
        e("if (!(%s)) return;" % guard_cpp(comp, order))
    muf = MU[comp.mu]
    elem_loops = [x for x in comp.elems]
    idx = comp.idx
    at = element_index(comp, order)
    if scale in ("std", "crossing-slot", "every", "crossing-shared"):
        pass
    else:
        emit_loops_open(e, comp, order, elem_loops)
    if scale == "const-ii":
        e("f.work[%s] += ((m[0] * static_cast<double>(N)) * mu2) * 0.5;" % at)
    elif scale == "every-one":
        emit_subst(e, comp, order, idx)
        (x,) = idx
        assert len(comp.terms) == 1 and comp.terms[0]["slot"] == 3
        e("f.work[%s] += (((mu * static_cast<double>(N)) * m[3]) * w[%s]) * 0.5;" % (at, x))
    elif scale == "split":
        assert all(x in comp.subst for x in idx)
        emit_subst(e, comp, order, idx)
        weight = " * ".join("w[%s]" % x for x in idx)
        if len(idx) == 2:
            weight = "(%s)" % weight
        emit_split(e, comp, order, weight or None, muf)
    elif scale == "crossing-one":
        (x,) = idx
        assert comp.kind == "crossing" and all(x in comp.subst for x in idx)
        emit_subst(e, comp, order, idx)
        assert len(comp.terms) == 1 and comp.terms[0]["slot"] == 14
        e("f.work[%s] += (((static_cast<double>(K - (%s)) * mu) * m[14]) * w[%s]) / Kd;"
          % (at, comp.crossing.text(order), x))
    else:
        shared = comp.kind == "crossing" and not (comp.crossing.symbols() & set(idx)) and scale != "crossing-slot"
        tot = "total"
        if muf:
            tot = "(%s * %s)" % (tot, muf)
        if scale == "crossing-slot":
            line = "f.work[%s] += (%s * m[3]) / Kd;" % (at, tot)
        elif scale == "every":
            line = "f.work[%s] += (%s * static_cast<double>(N * K)) / K2d;" % (at, tot)
        elif shared:
            line = "f.work[%s] += (%s * static_cast<double>(K - (%s))) / Kd;" % (at, tot, comp.crossing.text(order))
        else:
            assert scale == "std", scale
            line = "f.work[%s] += %s / Kd;" % (at, tot)
        assert shared == (scale == "crossing-shared") or scale == "std", (comp.n, scale)
        emit_nest(e, comp, order, "total", finish=lambda e_: e_(line), shared=shared,
                  no_slot=(scale == "crossing-slot"))
        return
    for x in elem_loops:
        if x not in comp.subst:
            e.close()


def guard_cpp(comp, order):
    return " && ".join("%s >= 0" % g.lin.text(order) for g in comp.guards) or "true"


def corner_body(e, comps):
    """The corner's second piece: tails T, crossings C, the intercept-weight
    term I and the intercept-square term Q, each divided by K except Q:
    S[0][0] = (((S[0][0] + T/K) + C/K) + I/K) + Q."""
    parts = {c.part: c for c in comps}
    T, C = parts["T"], parts["C"]
    order = order_of(T)
    e("double tailTotal = 0.0;")
    e.open("if (%s)" % guard_cpp(T, order))
    emit_nest(e, T, order, "tailTotal", declare=False)
    e.close()
    e("double crossTotal = 0.0;")
    e.open("if (%s)" % guard_cpp(C, order))
    emit_nest(e, C, order, "crossTotal", no_slot=True, declare=False)
    e.close()
    e("double weightSum = 0.0;")
    e("for (std::int64_t j = 0; j <= q; ++j) weightSum += w[j];")
    e("const double cornerI = ((weightSum * mu) * m[0]) * static_cast<double>(N * K);")
    e("const double cornerQ = (static_cast<double>(N) * mu2) * 0.5;")
    e("f.work[0] = (((f.work[0] + tailTotal / Kd) + (crossTotal * m[3]) / Kd) + cornerI / Kd) + cornerQ;")


PROLOGUE = """\
  const std::int64_t q = f.q, N = f.N, K = f.K, dim = f.dim;
  const double Kd = f.Kd, K2d = f.K2d, mu = f.mu, mu2 = f.mu2;
  const double *const m = f.s;
  const double *const w = f.weights;
  const Rows X1 = f.x1;
  const Rows X2 = f.x2;
  const Rows X3 = f.x3;"""


def piece_function(n, comps):
    e = Emitter()
    desc = "; ".join(c.chain_text + (" (%s)" % c.cond_text if c.cond_text else "") for c in comps)
    e("// %d: %s %s" % (n, REGION_OF[comps[0].term.split("-")[0]], desc))
    e("void piece%03d(const LagSumFrame &f) {" % n)
    e.depth = 0
    body = Emitter()
    body.depth = 1
    piece_body(body, comps)
    text = "\n".join(body.lines)
    used = set(re.findall(r"\b(q|N|K|dim|Kd|K2d|mu|mu2|m|w|X1|X2|X3)\b", text))
    for line in PROLOGUE.split("\n"):
        names = re.findall(r"\b(q|N|K|dim|Kd|K2d|mu|mu2|m|w|X1|X2|X3)\b\s*=", line)
        decl = [nm for nm in names if nm in used]
        if not decl:
            continue
        if "std::int64_t" in line:
            e("  const std::int64_t %s;" % ", ".join("%s = f.%s" % (nm, nm) for nm in decl))
        elif "const double *const" in line or "const Rows" in line:
            e(line)
        else:
            e("  const double %s;" % ", ".join("%s = f.%s" % (nm, nm) for nm in decl))
    for rid in sorted(set(int(x) for x in re.findall(r"\bseg(\d+)\.at", text))):
        e("  const Segments seg%d = f.seg[%d];" % (rid, rid))
    for rid in sorted(set(int(x) for x in re.findall(r"\bup(\d+) \?", text))):
        e("  const bool up%d = f.up[%d];" % (rid, rid))
    for rid in sorted(set(int(x) for x in re.findall(r"\btail(\d+)\[", text))):
        e("  const Tails tail%d = f.tail[%d];" % (rid, rid))
    e.lines += body.lines
    e("}")
    return e.lines


def by_piece(comps):
    out = {}
    for c in comps:
        out.setdefault(c.n, []).append(c)
    assert sorted(out) == list(range(1, PIECE_COUNT + 1))
    return out


BANNER = """\
// Generated by tools/generate/lag_sum_pieces.py: do not edit by hand; rerun
//   python3 tools/generate/lag_sum_pieces.py --output .
"""


REGION_FILES = [
    ("lag_sum_corner_generated.cpp", 1, 2, "the corner element S[0][0]"),
    ("lag_sum_first_column_generated.cpp", 3, 22, "the first column S[h][0]"),
    ("lag_sum_first_row_generated.cpp", 23, 42, "the first row S[0][j]"),
    ("lag_sum_inner_intercept_generated.cpp", 43, 71,
     "the intercept-square and intercept-weight terms of the inner block S[r][c]"),
    ("lag_sum_inner_weights_generated.cpp", 72, 154, "the weight-product term of the inner block S[r][c]"),
]

HEADER_NOTE = """\
// Each piece is an order case of one term of E[f_0 f_a^T], with the index
// region, lags, gaps and slot terms derived from the chain of grid indices
// in its comment. A piece visits its elements row by row, sums its index
// tuples (fixed index outer, rising index inner) into an element total and
// adds the total, divided by K, to the element once. A segment L..U
// contributes, for each lag ratio, the tabulated sum times its terms at the
// anchor A: U when f.up says the terms grow along the segment, else L (L for
// a tail). X1, X2, X3 are the rows x_k^g, g >= 0."""


def generate(comps):
    """The generated sources: {file name: text}."""
    pieces = by_piece(comps)
    files = {}
    for name, first, last, what in REGION_FILES:
        out = [BANNER.rstrip("\n")]
        out.append("// Accumulation pieces %d to %d of computeMNcases: %s." % (first, last, what))
        out += HEADER_NOTE.split("\n")
        out += ["#include <cmath>", "#include <cstdint>", "", '#include "matrices/lag_sum.h"', "",
                "namespace vestral {", "namespace lagsum {", ""]
        for n in range(first, last + 1):
            out += piece_function(n, pieces[n])
            out.append("")
        out += ["}  // namespace lagsum", "}  // namespace vestral"]
        files[name] = "\n".join(out) + "\n"
    tails = sorted({t["ratio"] for c_ in comps if c_.kind == "tail" for t in c_.terms
                    if t["ratio"] is not None})
    for r in tails:
        assert r % 2 == 0 and sum(abs(v) for v in RATIO_PAIRS[r // 2]) == 1, r
    out = [BANNER.rstrip("\n")]
    out.append("// The pieces of computeMNcases in execution order, and the lag ratios their")
    out.append("// segment sums use.")
    out += ["#include <cstdint>", "", '#include "matrices/lag_sum.h"', "",
            "namespace vestral {", "namespace lagsum {", ""]
    for n in range(1, PIECE_COUNT + 1):
        out.append("void piece%03d(const LagSumFrame &f);" % n)
    out.append("")
    out.append("const LagSumPieceFunction kLagSumPieces[kLagSumPieceCount] = {")
    names = ["piece%03d" % n for n in range(1, PIECE_COUNT + 1)]
    for k in range(0, len(names), 6):
        out.append("    " + ", ".join(names[k:k + 6]) + ",")
    out.append("};")
    out.append("")
    out.append("// Ratio pairs {rho, 1/rho}, rho = x1^e1 x2^e2 x3^e3: signed ratio 2p is rho,")
    out.append("// 2p+1 is 1/rho.")
    out.append("const int kRatioPairExponents[kRatioPairCount][3] = {")
    for p_, e_ in enumerate(RATIO_PAIRS):
        out.append("    {%d, %d, %d},  // %s" % (e_ + (ratio_text(2 * p_),)))
    out.append("};")
    out.append("")
    out.append("// Signed ratios of the tail segments, whose sums run to the last lag.")
    out.append("const int kTailRatios[kTailRatioCount] = {%s};" % ", ".join(str(r) for r in tails))
    out.append("")
    out += ["}  // namespace lagsum", "}  // namespace vestral"]
    files["lag_sum_pieces_generated.cpp"] = "\n".join(out) + "\n"
    files = {os.path.join("src", "matrices", "generated", k): v for k, v in files.items()}
    # The order cases, for the tests' brute-force classification.
    out = ["# Generated by tools/generate/lag_sum_pieces.py: do not edit by hand.",
           "# The order cases of the accumulation pieces of computeMNcases, in execution",
           "# order: piece, term, chain of grid indices (ascending, '=' between",
           "# coincident ones), and the condition that divides an order case between",
           "# two pieces ('-' for none). Terms: corner, col (S[h][0]), row (S[0][j]),",
           "# inner (S[r][c]); ww weight-product, iw intercept-weight (iwm moving with",
           "# the lag, iwc constant; iw1 the weight of e_a, iw2 that of e_0), ii",
           "# intercept-square."]
    for c in comps:
        out.append("%d %s %s | %s" % (c.n, c.term, c.chain_text, c.cond_text or "-"))
    files[os.path.join("tests", "data", "lag_sum_pieces.txt")] = "\n".join(out) + "\n"
    return files


def write(root, files):
    for name, text in files.items():
        with open(os.path.join(root, name), "w") as fh:
            fh.write(text)


def compare(root, files):
    ok = True
    for name, text in files.items():
        path = os.path.join(root, name)
        try:
            with open(path) as fh:
                old = fh.read()
        except OSError:
            old = None
        if old != text:
            print("%s is not the generator's current output" % path)
            ok = False
    # Every file of the folder is built into the library: each must be ours
    # or the lag-0 pieces' generator's.
    from m0_pieces import OUTPUT as m0_output
    gen_dir = os.path.join(root, "src", "matrices", "generated")
    known = set(files) | {os.path.normpath(m0_output)}
    for name in sorted(os.listdir(gen_dir)) if os.path.isdir(gen_dir) else []:
        if os.path.join("src", "matrices", "generated", name) not in known:
            print("%s is not written by the generator" % os.path.join(gen_dir, name))
            ok = False
    if ok:
        print("%d generated files: current" % len(files))
    else:
        print("rerun: python3 tools/generate/lag_sum_pieces.py --output <source root>")
    return ok


# --- brute-force check ---------------------------------------------------------------

def ceil_div(a, b):
    return -((-a) // b)


def loop_range(comp, x, env):
    lo, up = comp.bounds[x]
    lows, ups = [], []
    for c in lo:
        a = c.lin.coef(x)
        rest = (c.lin - Lin.var(x, a)).eval(env)
        lows.append(ceil_div(-rest, a))
    for c in up:
        b = -c.lin.coef(x)
        rest = (c.lin - Lin.var(x, -b)).eval(env)
        ups.append(rest // b)
    side, _, fn = getattr(comp, "overrides", {}).get(x, (None, None, None))
    if side == "lo":
        lows = [fn(env)]
    if side == "hi-double":
        ups = [fn(env)]
    return range(max(lows), min(ups) + 1)


def claims(comp, q, N):
    """{(element tuple, index tuple, lag)} that the derived loops visit, with
    the segment bounds; checks the table bounds the library relies on."""
    env = {"q": q, "N": N}
    out = {}
    if not all(g.holds(env) for g in comp.guards):
        return out
    loops = comp.loops

    def rec(k, env):
        if k == len(loops):
            full = dict(env)
            for x, lin in comp.subst.items():
                full[x] = lin.eval(env)
            visit(full)
            return
        x = loops[k]
        for val in loop_range(comp, x, env):
            env2 = dict(env)
            env2[x] = val
            rec(k + 1, env2)

    def visit(env):
        elem = tuple(env[x] for x in comp.elems)
        idx = tuple(env[x] for x in comp.idx)
        if comp.kind == "crossing":
            a0 = comp.crossing.eval(env)
            assert 1 <= a0 <= N, (comp.n, env)
            lags = [a0]
            check_terms(comp, env, [a0], q)
        elif comp.kind in ("head", "middle", "tail"):
            L = max(x.eval(env) for x in comp.lows)
            U = min(x.eval(env) for x in comp.ups)
            assert 1 <= L <= U <= N, (comp.n, env, L, U)
            if comp.kind == "tail":
                assert L <= min(N, q + 2), (comp.n, env, L)
            else:
                assert U <= min(N, q), (comp.n, env, U)
            lags = list(range(L, U + 1))
            check_terms(comp, env, [L] if comp.kind == "tail" else [L, U], q)
        else:
            lags = list(range(1, N + 1))
            check_terms(comp, env, [], q)
        for a in lags:
            key = (elem, idx, a)
            assert key not in out, (comp.n, key)
            out[key] = True

    rec(0, env)
    return out


def check_terms(comp, env, anchors, q):
    """Exponents at the anchors lie in the rows 0..2q+4 of the table."""
    for t in comp.terms:
        for A in anchors or [0]:
            e2 = dict(env)
            e2["a"] = A
            for e in t["expo"]:
                g = e.eval(e2)
                assert 0 <= g <= 2 * q + 4, (comp.n, t["slot"], env, A, g)


def grid_values(term, env):
    return [(tok, (env["a"] if tok.startswith("a-") else 0) - env[tok.split("-")[1]])
            for tok in TERMS[term]["grid"]]


def actual_chain(term, env):
    vals = grid_values(term, env)
    levels = {}
    for tok, v in vals:
        levels.setdefault(v, set()).add(tok)
    return [frozenset(levels[v]) for v in sorted(levels)]


def chain_key(text):
    if text == "const":
        return []
    return [frozenset(t.strip() for t in lv.split("=")) for lv in text.split("<")]


def all_combinations(term, q, N):
    t = TERMS[term]
    elem_ranges = [range(1, q + 1)] * len(t["elems"])
    idx_ranges = [range(0, q + 1)] * len(t["idx"])
    import itertools
    for elem in itertools.product(*elem_ranges):
        for idx in itertools.product(*idx_ranges):
            for a in range(1, N + 1):
                yield elem, idx, a


def brute_check(comps, maxq=9, verbose=True):
    """Every (element, indices, lag) of every term is claimed exactly once,
    by the component whose chain (and condition) it satisfies."""
    errors = 0
    terms = sorted({c.term for c in comps})
    for q in range(0, maxq + 1):
        for N in range(0, 2 * q + 5):
            by_term = {t: {} for t in terms}
            for c in comps:
                for key in claims(c, q, N):
                    if key in by_term[c.term]:
                        errors += 1
                        print("q=%d N=%d %s %s claimed by %d and %d" % (q, N, c.term, key, by_term[c.term][key].n, c.n))
                    by_term[c.term][key] = c
            for term in terms:
                seen = by_term[term]
                for elem, idx, a in all_combinations(term, q, N):
                    key = (elem, idx, a)
                    comp = seen.get(key)
                    if comp is None:
                        errors += 1
                        if errors < 20:
                            print("q=%d N=%d %s %s claimed by no piece" % (q, N, term, key))
                        continue
                    env = dict(zip(TERMS[term]["elems"], elem))
                    env.update(zip(TERMS[term]["idx"], idx))
                    env["a"] = a
                    if comp.levels and actual_chain(term, env) != chain_key(comp.chain_text):
                        errors += 1
                        print("q=%d N=%d %s %s: piece %d has chain %s" % (q, N, term, key, comp.n, comp.chain_text))
                    if comp.cond_text and not parse_condition(comp.cond_text).holds(env):
                        errors += 1
                        print("q=%d N=%d %s %s: piece %d condition fails" % (q, N, term, key, comp.n))
                if len(seen) != sum(1 for _ in all_combinations(term, q, N)):
                    errors += 1
                    print("q=%d N=%d %s: %d claims for %d combinations" % (
                        q, N, term, len(seen), sum(1 for _ in all_combinations(term, q, N))))
    if verbose:
        print("brute force q = 0..%d, N = 0..2q+4: %s" % (maxq, "ok" if not errors else "%d errors" % errors))
    return errors == 0


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--output", metavar="ROOT")
    ap.add_argument("--compare", metavar="ROOT")
    ap.add_argument("--check", nargs="?", const="", metavar="TABLES")
    ap.add_argument("--maxq", type=int, default=9)
    args = ap.parse_args()
    comps = components()
    ok = True
    if args.output:
        write(args.output, generate(comps))
    if args.compare:
        ok = compare(args.compare, generate(comps)) and ok
    if args.check is not None:
        ok = brute_check(comps, args.maxq) and ok
        if args.check:
            ok = compare_tables(comps, args.check, args.maxq) and ok
    return 0 if ok else 1


# --- loop nests with loop-invariant temporaries ----------------------------------

class Nest:
    """Temporaries of one component's loop nest, each declared at the
    outermost loop level where its operands are known (level 0: before the
    loops, level k: inside the k-th loop). Identical expressions share one
    temporary. Products and sums keep their written association: factors and
    terms are ordered by level, so the part an inner loop does not change is
    formed once outside it."""

    def __init__(self, loops):
        self.loops = loops
        self.lines = [[] for _ in range(len(loops) + 1)]
        self.cache = {}
        self.depths = {}  # integer temporaries -> level
        self.count = 0

    def depth(self, lin):
        d = 0
        for x in lin.symbols():
            if x in self.loops:
                d = max(d, self.loops.index(x) + 1)
            elif x in self.depths:
                d = max(d, self.depths[x])
        return d

    def integer(self, name, text, depth):
        self.lines[depth].append("const std::int64_t %s = %s;" % (name, text))
        self.depths[name] = depth

    def real(self, code, depth):
        """A double temporary for `code`; returns (name, depth)."""
        if code in self.cache:
            return self.cache[code]
        name = "t%d" % self.count
        self.count += 1
        self.lines[depth].append("const double %s = %s;" % (name, code))
        self.cache[code] = (name, depth)
        return name, depth

    def product(self, items):
        """items: [(code, depth)], multiplied left to right."""
        cur, d = items[0]
        for code, dd in items[1:]:
            d = max(d, dd)
            cur, d = self.real("%s * %s" % (cur, code), d)
        return cur, d

    def total(self, items):
        items = sorted(items, key=lambda x: x[1])
        cur, d = items[0]
        for code, dd in items[1:]:
            d = max(d, dd)
            cur, d = self.real("%s + %s" % (cur, code), d)
        return cur, d


def slot_term(nest, term, anchor, order):
    """slot * rows: the rows of one rate split by the loop level of the gaps
    that make up their exponent (each part a sum of gaps, so a row >= 0)."""
    parts = {}
    for rate, gap in term["pairs"]:
        g = gap.subst("a", Lin.var(anchor)) if anchor else gap
        d = nest.depth(g)
        parts[(d, rate)] = parts.get((d, rate), Lin()) + g
    factors = [("m[%d]" % term["slot"], 0)]
    for (d, rate) in sorted(parts):
        e = parts[(d, rate)]
        if e.c or e.k:
            factors.append(("%s[%s]" % (ROWS[rate], e.text(order)), d))
    return nest.product(factors)


def nest_value(nest, comp, order, shared=False, no_slot=False):
    """(code, depth) of the lag-weighted sum of the term over the lags of one
    index tuple."""
    inner = len(nest.loops)
    if comp.kind == "crossing":
        a0 = comp.crossing
        weight = ("static_cast<double>(K - (%s))" % a0.text(order), nest.depth(a0))
        if no_slot:
            assert len(comp.terms) == 1 and not comp.terms[0]["pairs"]
            return nest.real(weight[0], weight[1])
        body = nest.total([slot_term(nest, t, None, order) for t in comp.terms])
        if shared:
            return body
        return nest.product([weight, body])
    if comp.kind == "every":
        return nest.total([slot_term(nest, t, None, order) for t in comp.terms])
    lows = [x.text(order) for x in comp.lows]
    ups = [x.text(order) for x in comp.ups]
    dl = max(nest.depth(x) for x in comp.lows)
    du = max(nest.depth(x) for x in comp.ups)
    nest.integer("L", fold("imax", lows), dl)
    nest.integer("U", fold("imin", ups), du)
    products = []
    for k, (rid, terms) in enumerate(groups_of(comp)):
        if rid is None:
            anchor = "L"
            sums = nest.real("arithmeticSum(L, U, K)", max(dl, du))
        elif comp.kind == "tail":
            anchor = "L"
            sums = nest.real("tail%d[L]" % rid, dl)
        else:
            anchor = "A%d" % k
            nest.integer(anchor, "up%d ? U : L" % rid, max(dl, du))
            sums = nest.real("seg%d.at(L, U)" % rid, max(dl, du))
        group = nest.total([slot_term(nest, t, anchor, order) for t in terms])
        products.append(nest.product([sums, group]))
    return nest.total(products)


def emit_nest(e, comp, order, target, finish=None, shared=False, no_slot=False, declare=True):
    """The loop nest of one component: target = sum over the index loops of
    w * value (outer index outermost: target += w[u] * sum_v w[v] value),
    formed per element when the term has element loops; `finish(e)` then adds
    the element's total."""
    nest = Nest(comp.loops)
    value, _ = nest_value(nest, comp, order, shared=shared, no_slot=no_slot)
    idx_loops = [x for x in comp.idx if x not in comp.subst]
    contrib = value
    for x in [x for x in comp.idx if x in comp.subst]:
        contrib = "w[%s] * %s" % (comp.subst[x].text(order), contrib)
    for line in nest.lines[0]:
        e(line)
    level = 0
    for x in comp.elems:
        emit_loops_open(e, comp, order, [x])
        level += 1
        for line in nest.lines[level]:
            e(line)
    if declare:
        e("double %s = 0.0;" % target)
    sums = []
    for k, x in enumerate(idx_loops):
        emit_loops_open(e, comp, order, [x])
        level += 1
        for line in nest.lines[level]:
            e(line)
        if k + 1 < len(idx_loops):
            sums.append("sum_" + idx_loops[k + 1])
            e("double %s = 0.0;" % sums[-1])
    inner = sums[-1] if sums else target
    if idx_loops:
        e("%s += w[%s] * %s;" % (inner, idx_loops[-1], contrib if contrib == value else "(%s)" % contrib))
    else:
        e("%s += %s;" % (inner, contrib))
    for k in range(len(idx_loops) - 1, -1, -1):
        e.close()
        if k >= 1:
            outer = sums[k - 2] if k >= 2 else target
            e("%s += w[%s] * %s;" % (outer, idx_loops[k - 1], sums[k - 1]))
    if finish:
        finish(e)
    for x in comp.elems:
        e.close()


def compare_tables(comps, path, maxq):
    """The derived pieces claim exactly what the reference tables claim:
    piece by piece, every (element, indices, lag) for q = 0..maxq and
    N = 0..2q+4; and each piece's order case, coincidence case and term agree
    with its row."""
    import lag_sum_tables as tables
    rows = tables.load(path)
    errors = 0
    by_piece = {}
    for row in rows:
        by_piece.setdefault(row.piece, []).append(row)
    for c in comps:
        prow = [r for r in by_piece.get(c.n, []) if r.term == c.term and
                chain_key(r.order.strip()) == chain_key(c.chain_text)]
        if len(prow) != 1:
            errors += 1
            print("piece %d %s %s: %d matching rows in the tables" % (c.n, c.term, c.chain_text, len(prow)))
    if errors:
        return False
    ref_vars = {t: (elems, idx) for t, (elems, idx, _) in tables.TERMS.items()}
    for q in range(0, maxq + 1):
        for N in range(0, 2 * q + 5):
            mine, theirs = {}, {}
            for c in comps:
                elems, idx = ref_vars[c.term]
                env_order = dict(zip(TERMS[c.term]["idx"], range(len(TERMS[c.term]["idx"]))))
                for (elem, ind, a) in claims(c, q, N):
                    named = dict(zip(TERMS[c.term]["idx"], ind))
                    key = (c.term, tuple(elem), tuple(named[x] for x in idx), a)
                    mine[key] = c.n
            for row in rows:
                for key in tables.claims(row, q, N):
                    theirs[key] = row.piece
            if mine != theirs:
                diff = [k for k in set(mine) | set(theirs) if mine.get(k) != theirs.get(k)]
                errors += len(diff)
                for k in sorted(diff)[:10]:
                    print("q=%d N=%d %s: derived piece %s, tables piece %s" % (q, N, k, mine.get(k), theirs.get(k)))
    print("derived pieces against the reference tables, q = 0..%d: %s" % (maxq, "ok" if not errors else "%d differences" % errors))
    return errors == 0


if __name__ == "__main__":
    sys.exit(main())
