#!/usr/bin/env python3
"""High-precision reference values of the moment-condition matrices.

Every matrix here is formed from its definition, as expectations of products
of squared increments, with the joint moments E[prod G2_t] taken from the
direct construction in vestral_reference.grid_moment (50 digits). Nothing
uses the coefficient closed forms, the term tables or the look-up cases that
the library evaluates, so the tables check all of them at once.

    f_t = e_t (1, G2_(t-1), ..., G2_(t-q)),  e_t = mu + sum_k w_k G2_(t-k)
    computeMi      ((n-q-a)/(n-q)) E[f_0 f_a^T]
    computeMloop   M_0 + sum_(a=1..n-q-1) (M_a + M_a^T)
    computeM0cases E[f_0 f_0^T]
    computeMNcases sum_(a=1..n-q-1) M_a  (no M_0, no transposes)
    computeMklu    sum_(h=-n..n) (E[Y(0)_a Y(h)_b] - E[Y_a] E[Y_b]),
                   Y(t) = (G2_t, G2_t G2_t, G2_t G2_(t+1), ..., G2_t G2_(t+q))

For computeMklu at large n (10^3 .. 10^5) the lag sum is done in closed
form: for lags that separate the two blocks of increments, the joint moment
is an exact sum of exponentials in the separating gap s (grid steps),
sum_(m=0..3) C_m exp(psi_m delta s), valid for every s >= 1. The C_m are
fitted from the construction at s = 1..4, checked at further gaps, and the
centred tail is summed as geometric series.

Inputs are the binary doubles a C++ caller passes (mpf(float)); the tables
print them with %.17g and the values with 20 significant digits.

Usage: matrices.py [--outdir DIR] [--only mi,mloop,m0,mn,mklu,mklularge]
"""

import argparse
import os
import sys
import time

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vestral_reference as vr  # noqa: E402

mp.dps = 50

# ---------------------------------------------------------------------------
# The construction calls mpmath.expm once per free stretch between
# increments; the matrices need the same few stretches thousands of times.
# Memoise it on the exact matrix entries and the working precision (the
# values returned are the very same).
_expm_plain = mpmath.expm
_expm_memo = {}


def _expm_cached(A, *args, **kwargs):
    if args or kwargs:
        return _expm_plain(A, *args, **kwargs)
    key = (mp.prec, A.rows, A.cols,
           tuple(A[i, j]._mpf_ for i in range(A.rows) for j in range(A.cols)))
    hit = _expm_memo.get(key)
    if hit is None:
        hit = _expm_plain(A)
        _expm_memo[key] = hit
    return hit.copy()


mpmath.expm = _expm_cached
vr.mpmath.expm = _expm_cached


# ---------------------------------------------------------------------------
# Model points.

def physical_psi(eta, phi, jumps):
    """psi_k = -eta k + sum_i lambda_i ((1 + phi y_i^2)^k - 1), k = 1..4,
    for a jump measure with atoms lambda_i at +-y_i, rounded to doubles."""
    out = []
    for k in range(1, 5):
        s = -mpf(eta) * k
        for lam, y in jumps:
            s += mpf(lam) * ((1 + mpf(phi) * mpf(y) ** 2) ** k - 1)
        out.append(float(s))
    return out


class Point:
    def __init__(self, name, delta, beta, phi, psi):
        self.name = name
        self.delta = float(delta)
        self.beta = float(beta)
        self.phi = float(phi)
        self.psi = [float(p) for p in psi]
        assert all(p < 0 for p in self.psi)
        self._cache = {}

    def doubles(self):
        return [self.delta, self.beta, self.phi] + self.psi

    def moment(self, indices):
        """E[prod G2_t] over the grid indices (any order, repeats allowed),
        cached by the sorted indices shifted to start at 0 (stationarity)."""
        if not indices:
            return mpf(1)
        lo = min(indices)
        key = tuple(sorted(t - lo for t in indices))
        v = self._cache.get(key)
        if v is None:
            v = vr.grid_moment(list(key), mpf(self.delta), mpf(self.beta),
                               mpf(self.phi), [mpf(p) for p in self.psi])
            self._cache[key] = v
        return v

    def rate(self, m):
        """x_m = exp(psi_m delta), x_0 = 1."""
        if m == 0:
            return mpf(1)
        return mpmath.exp(mpf(self.psi[m - 1]) * mpf(self.delta))


P1 = Point("P1", 1.0, 0.5, 0.3, [-0.7, -1.31, -1.803, -2.1439])
P2 = Point("P2", 0.5, 0.5, 0.3, [-0.7, -1.31, -1.803, -2.1439])
P1B = Point("P1_delta037", 0.37, 0.5, 0.3, [-0.7, -1.31, -1.803, -2.1439])
# Two points from explicit jump measures (E L_1^2 = sum lambda y^2 = 1).
P3 = Point("P3", 0.75, 0.8, 0.2,
           physical_psi(1.1, 0.2, [(0.6, 1.0), (0.1, 2.0)]))
P4 = Point("P4", 1.3, 0.35, 0.4,
           physical_psi(1.9, 0.4, [(2.0, 0.5), (0.5 / 2.25, 1.5)]))

# Weights, all exact binary fractions, with zeros at several places.
WEIGHTS = [
    [1.0, -0.5, 0.25, 0.0, 0.75, -0.375],
    [0.0, 1.25, -0.75, 0.5, 0.0, -0.25],
    [0.625, 0.0, -1.0, 1.5, 0.125, 0.0],
]


def weights_for(q, variant):
    if q == 0:
        return [[1.0], [0.625], [-0.75]][variant % 3]
    base = WEIGHTS[variant % 3]
    w = [base[k % len(base)] for k in range(q + 1)]
    if all(x == 0 for x in w):
        w[0] = 1.0
    return w


# ---------------------------------------------------------------------------
# Linear forms in products of squared increments: lists of (coefficient,
# tuple of grid indices); the expectation of a form is a sum of moments.

def form_e(t, q, w, mu):
    terms = [(mpf(mu), ())]
    for k in range(q + 1):
        terms.append((mpf(w[k]), (t - k,)))
    return terms


def form_times(form, idx):
    return [(c, ix + (idx,)) for c, ix in form]


def expect_product(pt, fa, fb):
    s = mpf(0)
    for ca, ia in fa:
        if ca == 0:
            continue
        for cb, ib in fb:
            if cb == 0:
                continue
            s += ca * cb * pt.moment(ia + ib)
    return s


def f_components(t, q, w, mu):
    e = form_e(t, q, w, mu)
    return [e] + [form_times(e, t - r) for r in range(1, q + 1)]


def expect_f0_fa(pt, a, q, w, mu):
    f0 = f_components(0, q, w, mu)
    fa = f_components(a, q, w, mu)
    return [[expect_product(pt, f0[r], fa[c]) for c in range(q + 1)]
            for r in range(q + 1)]


def lag_matrix(pt, a, q, n, w, mu):
    factor = mpf(n - q - a) / mpf(n - q)
    E = expect_f0_fa(pt, a, q, w, mu)
    return [[factor * x for x in row] for row in E]


def lag_sum(pt, q, n, w, mu):
    """S = sum_(a=1..n-q-1) M_a; zero for n = q+1."""
    S = [[mpf(0)] * (q + 1) for _ in range(q + 1)]
    for a in range(1, n - q):
        Ma = lag_matrix(pt, a, q, n, w, mu)
        for r in range(q + 1):
            for c in range(q + 1):
                S[r][c] += Ma[r][c]
    return S


def long_run_matrix(pt, q, n, w, mu):
    M = lag_matrix(pt, 0, q, n, w, mu)
    for a in range(1, n - q):
        Ma = lag_matrix(pt, a, q, n, w, mu)
        for r in range(q + 1):
            for c in range(q + 1):
                M[r][c] += Ma[r][c] + Ma[c][r]
    return M


# ---------------------------------------------------------------------------
# Long-run covariance of Y(t).

def y_indices(t, b):
    """Grid indices of component b of Y(t)."""
    if b == 0:
        return (t,)
    return (t, t + b - 1)


def mklu_direct(pt, q, n):
    size = q + 2
    means = [pt.moment(y_indices(0, b)) for b in range(size)]
    out = [[mpf(0)] * size for _ in range(size)]
    for a in range(size):
        A = y_indices(0, a)
        for b in range(size):
            s = mpf(0)
            for h in range(-n, n + 1):
                s += pt.moment(A + y_indices(h, b))
            out[a][b] = s - (2 * n + 1) * means[a] * means[b]
    return out


_SEP_FITS = {}


def separated_fit(pt, A, B):
    """C_0..C_3 with E[prod_A G2 * prod_(B shifted) G2] = sum C_m x_m^s,
    where the B block lies entirely later than the A block and s >= 1 is
    the grid gap from max(A) to the earliest index of the shifted B."""
    key = (pt.name, A, B)
    if key in _SEP_FITS:
        return _SEP_FITS[key]
    xs = [pt.rate(m) for m in range(4)]

    def value(s):
        shift = max(A) + s - min(B)
        return pt.moment(A + tuple(t + shift for t in B))

    V = mpmath.matrix(4, 4)
    rhs = mpmath.matrix(4, 1)
    for i, s in enumerate(range(1, 5)):
        for m in range(4):
            V[i, m] = xs[m] ** s
        rhs[i] = value(s)
    with mp.workdps(mp.dps + 20):
        C = mpmath.lu_solve(V, rhs)
    C = [C[m] for m in range(4)]
    for s in (5, 7, 12):
        pred = sum(C[m] * xs[m] ** s for m in range(4))
        direct = value(s)
        assert abs(pred - direct) <= mpf(10) ** -40 * abs(direct), (A, B, s)
    # The constant part is the product of the block means (splitting).
    prod = pt.moment(A) * pt.moment(tuple(t - min(B) for t in B))
    assert abs(C[0] - prod) <= mpf(10) ** -40 * abs(prod), (A, B)
    _SEP_FITS[key] = C
    return C


def geometric(x, S):
    """sum_(s=1..S) x^s, exactly (x != 1)."""
    if S <= 0:
        return mpf(0)
    return x * (1 - x ** S) / (1 - x)


def mklu_closed(pt, q, n):
    """The same matrix as mklu_direct, the separated lags summed in closed
    form (centred first, so no cancellation at large n)."""
    size = q + 2
    xs = [pt.rate(m) for m in range(4)]
    means = [pt.moment(y_indices(0, b)) for b in range(size)]
    out = [[mpf(0)] * size for _ in range(size)]
    for a in range(size):
        A = y_indices(0, a)
        for b in range(size):
            B = y_indices(0, b)
            centre = means[a] * means[b]
            # Y(h)_b later than Y(0)_a for h >= hp, earlier for h <= hm.
            hp = max(A) - min(B) + 1
            hm = min(A) - max(B) - 1
            s = mpf(0)
            for h in range(max(-n, hm + 1), min(n, hp - 1) + 1):
                s += pt.moment(A + y_indices(h, b)) - centre
            # Later: gap s = h + min(B) - max(A), s = 1 .. n - hp + 1.
            C = separated_fit(pt, A, B)
            for m in range(1, 4):
                s += C[m] * geometric(xs[m], n - hp + 1)
            # Earlier: the A block is the later one, gap min(A) - max(B) - h.
            D = separated_fit(pt, B, A)
            for m in range(1, 4):
                s += D[m] * geometric(xs[m], n + hm + 1)
            out[a][b] = s
    return out


# ---------------------------------------------------------------------------
# Output.

def fmt_in(x):
    return "%.17g" % x


def fmt_val(v):
    return mpmath.nstr(v, 20, strip_zeros=False)


def line(pt, fields, values):
    parts = ["point"] + [fmt_in(x) for x in pt.doubles()]
    for key, val in fields:
        parts.append(key)
        if isinstance(val, list):
            parts += [fmt_in(x) if isinstance(x, float) else str(x) for x in val]
        elif isinstance(val, float):
            parts.append(fmt_in(val))
        else:
            parts.append(str(val))
    parts.append("values")
    parts += [fmt_val(v) for row in values for v in row]
    return " ".join(parts)


HEADER = """# {title}
# Generated by tools/reference/matrices.py from joint moments of squared
# increments computed by direct construction (tools/reference/vestral_reference.py),
# 50 significant digits, inputs at the binary doubles printed here.
# One case per line: "point delta beta phi psi1 psi2 psi3 psi4", then named
# fields, then "values" and the matrix row-major to 20 significant digits.
"""


def write_table(path, title, lines):
    with open(path, "w") as fh:
        fh.write(HEADER.format(title=title))
        for ln in lines:
            fh.write(ln + "\n")


MAIN_POINTS = [P1, P2, P3, P4]
QS = [0, 1, 2, 3, 5]


def table_mi():
    lines = []
    # The configurations with printed figures, for orientation.
    for pt in (P1, P2):
        for a in (0, 1, 3):
            lines.append(line(pt, [("q", 1), ("n", 5), ("lag", a),
                                   ("intercept", -0.2), ("weights", [1.0, -0.5])],
                              lag_matrix(pt, a, 1, 5, [1.0, -0.5], -0.2)))
    variant = 0
    for pt in MAIN_POINTS:
        for q in QS:
            n = q + 5
            for a in (0, 1, 2, n - q - 1):
                for mu in (0.0, -0.2):
                    w = weights_for(q, variant)
                    variant += 1
                    lines.append(line(pt, [("q", q), ("n", n), ("lag", a),
                                           ("intercept", mu), ("weights", w)],
                                      lag_matrix(pt, a, q, n, w, mu)))
    return lines


def sample_table(qs, sizes, matrix):
    """matrix(pt, q, n, w, mu) at the main points for each q and each sample
    size n > q of sizes(q), intercepts 0 and -0.2, weights of a running
    variant."""
    lines = []
    variant = 0
    for pt in MAIN_POINTS:
        for q in qs:
            for n in sorted(sizes(q)):
                if n <= q:
                    continue
                for mu in (0.0, -0.2):
                    w = weights_for(q, variant)
                    variant += 1
                    lines.append(line(pt, [("q", q), ("n", n),
                                           ("intercept", mu), ("weights", w)],
                                      matrix(pt, q, n, w, mu)))
    return lines


def table_mloop():
    return sample_table(QS, lambda q: {q + 1, 7, 12}, long_run_matrix)


def table_m0():
    lines = []
    variant = 0
    for pt in MAIN_POINTS + [P1B]:
        for q in range(6):
            for mu in (0.0, -0.2, 0.3):
                w = weights_for(q, variant)
                variant += 1
                lines.append(line(pt, [("q", q), ("intercept", mu), ("weights", w)],
                                  expect_f0_fa(pt, 0, q, w, mu)))
    return lines


def table_mn():
    # n = q+1 (no lags), one lag, and last lags n-q-1 below, at and beyond
    # q, the largest lag at which f_0 and f_a share increments.
    return sample_table(range(5), lambda q: {q + 1, q + 2, 2 * q, 2 * q + 1, 2 * q + 4, 3 * q + 7},
                        lag_sum)


def table_mklu():
    lines = []
    for pt in MAIN_POINTS:
        for q in QS:
            for n in sorted({q + 1, 7, 20, 50}):
                if n <= q:
                    continue
                if pt in (P3, P4) and n == 50 and q != 5:
                    continue
                lines.append(line(pt, [("q", q), ("n", n)], mklu_direct(pt, q, n)))
    # The closed-form lag sum must reproduce the direct one.
    for pt in (P1, P2):
        for q in (0, 4):
            d = mklu_direct(pt, q, 50)
            c = mklu_closed(pt, q, 50)
            for ra, rb in zip(d, c):
                for x, y in zip(ra, rb):
                    assert abs(x - y) <= mpf(10) ** -40 * (1 + abs(x)), (q, x, y)
    return lines


def table_mklu_large():
    lines = []
    for pt in (P1, P2, P3):
        for q in (0, 4):
            for n in (1000, 10000, 100000):
                lines.append(line(pt, [("q", q), ("n", n)], mklu_closed(pt, q, n)))
    return lines


TABLES = {
    "mi": ("reference_mi.txt", "computeMi: ((n-q-a)/(n-q)) E[f_0 f_a^T]", table_mi),
    "mloop": ("reference_mloop.txt",
              "computeMloop: M_0 + sum over lags 1..n-q-1 of (M_a + M_a^T)", table_mloop),
    "m0": ("reference_m0cases.txt", "computeM0cases: E[f_0 f_0^T]", table_m0),
    "mn": ("reference_mncases.txt",
           "computeMNcases: sum over lags 1..n-q-1 of M_a", table_mn),
    "mklu": ("reference_mklu.txt",
             "computeMklu: sum over h = -n..n of E[Y(0)_a Y(h)_b] - E[Y_a] E[Y_b], direct",
             table_mklu),
    "mklularge": ("reference_mklu_large.txt",
                  "computeMklu at large n: separated lags summed in closed form",
                  table_mklu_large),
}


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--outdir", default=os.path.join(here, "..", "..", "tests", "data"))
    ap.add_argument("--only", default=",".join(TABLES))
    args = ap.parse_args()
    os.makedirs(args.outdir, exist_ok=True)
    for key in args.only.split(","):
        fname, title, fn = TABLES[key]
        t0 = time.time()
        lines = fn()
        write_table(os.path.join(args.outdir, fname), title, lines)
        print("%-24s %4d cases  %.1f s" % (fname, len(lines), time.time() - t0),
              file=sys.stderr)


if __name__ == "__main__":
    main()
