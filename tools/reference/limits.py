#!/usr/bin/env python3
"""The library's limits, measured against the high-precision construction.

    limits.py LIBRARY [--section near,inadmissible] [--epsilons 1e-2,1e-3]
    limits.py --table FILE

near          psi3 = psi2 (1 + eps), for models with one pair of jumps +-1 at
              rate 1 (pure jumps) and phi y^2 = s, delta 1: for each eps the
              worst relative error of the evaluators of order six and of
              order eight (gaps of 1, 2, 3 steps), the error of M_0
              (computeM0cases, computeMi_R at lag 0) and of the long-run
              matrix (computeMloop, n = 6) relative to their largest element,
              and the smallest eigenvalue of M_0, from the library and exact;
              then the worst over the models.
inadmissible  psi = (-1, -3, -4, -5), which no jump measure gives (psi2 -
              2 psi1 < 0): the library's M_0 and its smallest eigenvalue.
models        the rates of the README's jump models (P1, compound-Poisson
              normal jumps) and their jump differences J2, J3, J4.

--table FILE writes the exact values that tests/test_limits.cpp checks the
library against (tests/data/near_equal_rates.txt). The reference joint moments
come from vestral_reference.joint_moment, which propagates the variance
polynomial with a matrix exponential and never divides by a difference of
rates, so it is exact at any separation.
"""

import argparse
import ctypes
import os
import sys

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import matrices as mx  # noqa: E402
import vestral_reference as vr  # noqa: E402

mp.dps = 50

# The matrices of the example hosts: q = 2, n = 6.
Q, N = 2, 6
WEIGHTS = [1.0, -0.6, -0.2]
INTERCEPT = -0.1
DELTA = 1.0
BETA = 0.5
# phi y^2 of the jumps; phi = s as y = 1. psi4 < 0 needs s^2 < 2.
MODELS = [0.2, 0.5, 1.0]
EPSILONS = [1e-1, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-8, 1e-9]
TABLE_MODEL = 0.5
TABLE_EPSILONS = [1e-1, 1e-2, 1e-3, 1e-4, 1e-9]

# Evaluators of order six and eight: name, half powers latest first.
EVALUATORS = [
    ("EG2G2G2", (1, 1, 1)), ("EG4G2", (2, 1)), ("EG2G4", (1, 2)), ("EG6", (3,)),
    ("EG2G2G2G2", (1, 1, 1, 1)), ("EG4G2G2", (2, 1, 1)), ("EG2G4G2", (1, 2, 1)),
    ("EG6G2", (3, 1)), ("EG2G2G4", (1, 1, 2)), ("EG4G4", (2, 2)), ("EG2G6", (1, 3)),
    ("EG8", (4,)),
]
GAPS = (1.0, 2.0, 3.0)  # steps between consecutive factors


def near_equal_model(s, eps):
    """(phi, psi) with psi3 = psi2 (1 + eps), from jumps of +-1 at rate 1
    (pure jumps, E L_1^2 = 1) and phi = s: psi_k = -eta k + ((1 + s)^k - 1).
    psi2 - psi3 = eta - s (1 + s)^2, which is eps |psi2| for the eta solved
    below."""
    phi = s
    with mp.workdps(60):
        s = mpf(s)
        eta0 = s * (1 + s) ** 2
        shift = eps * (2 * eta0 - (2 * s + s * s)) / (1 - 2 * eps)
        eta = eta0 + shift
        psi = [float(-eta * k + ((1 + s) ** k - 1)) for k in range(1, 5)]
    return phi, psi


class Library:
    def __init__(self, path):
        self.lib = ctypes.CDLL(path)
        self.dp = ctypes.POINTER(ctypes.c_double)

    def _quiet(self, fn, *args):
        """Call fn with file descriptor 1 on /dev/null (its progress text)."""
        libc = ctypes.CDLL(None)
        sys.stdout.flush()
        saved = os.dup(1)
        with open(os.devnull, "w") as null:
            os.dup2(null.fileno(), 1)
            fn(*args)
            libc.fflush(None)
        os.dup2(saved, 1)
        os.close(saved)

    def _model(self, phi, psi):
        d = ctypes.c_double(DELTA)
        return (d, (ctypes.c_double * 4)(BETA, 0.0, 0.0, phi), (ctypes.c_double * 4)(*psi))

    def evaluator(self, name, nfactors, phi, psi):
        d, params, ps = self._model(phi, psi)
        gaps = [ctypes.c_double(g * DELTA) for g in GAPS[:nfactors - 1]]
        out = ctypes.c_double(float("nan"))
        getattr(self.lib, name)(*[ctypes.byref(g) for g in gaps], ctypes.byref(d), params, ps,
                                ctypes.byref(out))
        return out.value

    def matrix(self, name, phi, psi, lag=None):
        d, params, ps = self._model(phi, psi)
        q, n = ctypes.c_int32(Q), ctypes.c_int32(N)
        w = (ctypes.c_double * (Q + 1))(*WEIGHTS)
        mu = ctypes.c_double(INTERCEPT)
        out = (ctypes.c_double * ((Q + 1) ** 2))(*[float("nan")] * (Q + 1) ** 2)
        tail = (ctypes.byref(d), params, ps, w, ctypes.byref(mu), out)
        if name == "computeM0cases":
            self.lib.computeM0cases(ctypes.byref(q), *tail)
        elif name == "computeMi_R":
            a = ctypes.c_int32(lag)
            self.lib.computeMi_R(ctypes.byref(a), ctypes.byref(q), ctypes.byref(n), *tail)
        else:
            self._quiet(self.lib.computeMloop, ctypes.byref(q), ctypes.byref(n), *tail)
        size = Q + 1
        return [[out[r * size + c] for c in range(size)] for r in range(size)]


def exact_evaluator(ks, phi, psi):
    gaps = [mpf(g) * mpf(DELTA) for g in GAPS[:len(ks) - 1]]
    return vr.joint_moment(ks, gaps, mpf(DELTA), mpf(BETA), mpf(phi), [mpf(p) for p in psi])


def exact_matrices(phi, psi):
    pt = mx.Point("near", DELTA, BETA, phi, psi)
    return (mx.expect_f0_fa(pt, 0, Q, WEIGHTS, INTERCEPT),
            mx.long_run_matrix(pt, Q, N, WEIGHTS, INTERCEPT))


def scaled_error(m, ref):
    scale = max(abs(x) for row in ref for x in row)
    return max(abs(mpf(a) - b) for ra, rb in zip(m, ref) for a, b in zip(ra, rb)) / scale


def smallest_eigenvalue(m):
    """Smallest eigenvalue of the symmetric part of m."""
    size = len(m)
    A = mpmath.matrix(size, size)
    for r in range(size):
        for c in range(size):
            A[r, c] = (mpf(m[r][c]) + mpf(m[c][r])) / 2
    return min(mpmath.eigsy(A, eigvals_only=True))


def g3(x):
    return mpmath.nstr(x, 3, min_fixed=0, max_fixed=0)


def near_row(lib, s, eps):
    """Errors and smallest eigenvalues at one model and separation."""
    phi, psi = near_equal_model(s, eps)
    worst = {6: mpf(0), 8: mpf(0)}
    for name, ks in EVALUATORS:
        got = lib.evaluator(name, len(ks), phi, psi)
        ref = exact_evaluator(ks, phi, psi)
        worst[2 * sum(ks)] = max(worst[2 * sum(ks)], abs((mpf(got) - ref) / ref))
    m0ref, lrref = exact_matrices(phi, psi)
    m0c = lib.matrix("computeM0cases", phi, psi)
    m0l = lib.matrix("computeMi_R", phi, psi, lag=0)
    lr = lib.matrix("computeMloop", phi, psi)
    return [worst[6], worst[8], scaled_error(m0c, m0ref), scaled_error(m0l, m0ref),
            scaled_error(lr, lrref), smallest_eigenvalue(m0c), smallest_eigenvalue(m0l),
            smallest_eigenvalue(m0ref)]


NEAR_COLUMNS = ("eps", "order 6", "order 8", "M0cases", "Mi_R lag0", "Mloop",
                "eig M0cases", "eig Mi_R", "exact eig")


def print_row(first, values):
    print("%-7s" % first + "".join(" %-11s" % g3(v) for v in values))


def section_near(lib, epsilons):
    print("psi3 = psi2 (1 + eps); jumps +-1 at rate 1, phi = s, beta 0.5, delta 1;"
          " q = 2, n = 6, weights 1 -0.6 -0.2, intercept -0.1")
    worst, indefinite = {}, {}
    for s in MODELS:
        print("s = %g" % s)
        print("".join("%-12s" % c for c in NEAR_COLUMNS))
        for eps in epsilons:
            row = near_row(lib, s, eps)
            print_row("%g" % eps, row)
            worst[eps] = [max(a, b) for a, b in zip(worst.get(eps, row[:5]), row[:5])]
            indefinite[eps] = indefinite.get(eps, 0) + (min(row[5], row[6]) < 0)
    print("worst over s = %s; the last column counts the models whose M_0 from the"
          " library is indefinite" % ", ".join("%g" % s for s in MODELS))
    for eps in epsilons:
        print_row("%g" % eps, worst[eps] + [indefinite[eps]])


def section_inadmissible(lib):
    psi = [-1.0, -3.0, -4.0, -5.0]
    phi = 0.3
    j = vr.jump_terms(phi, psi)
    print("psi = (-1, -3, -4, -5), phi 0.3: psi2 - 2 psi1 = %s, psi3 - 3 psi2 + 3 psi1 = %s,"
          " psi4 - 4 psi3 + 6 psi2 - 4 psi1 = %s" % (g3(j[2]), g3(j[3]), g3(j[4])))
    for name in ("computeM0cases", "computeMi_R"):
        m = lib.matrix(name, phi, psi, lag=0)
        print("%s: M_0 rows %s; smallest eigenvalue %s" % (
            name, " / ".join(" ".join("%.6g" % x for x in row) for row in m),
            g3(smallest_eigenvalue(m))))


def compound_poisson_normal(eta, phi, lam, var):
    """psi_k = -eta k + lam sum_(j=1..k) binom(k, j) phi^j E[Y^(2j)] for
    jumps Y ~ N(0, var) at rate lam: E[Y^(2j)] = (2j - 1)!! var^j."""
    def even_moment(j):
        return mpmath.fac2(2 * j - 1) * mpf(var) ** j
    return [float(-mpf(eta) * k + mpf(lam) * sum(mpmath.binomial(k, j) * mpf(phi) ** j * even_moment(j)
                                                  for j in range(1, k + 1)))
            for k in range(1, 5)]


def section_models():
    models = [
        ("P1: eta 1, phi 0.3, jumps +-1 at rate 1", 0.3, mx.physical_psi(1.0, 0.3, [(1.0, 1.0)])),
        ("normal jumps: eta 0.5, phi 0.25, rate 0.2, Y ~ N(0, 1)", 0.25,
         compound_poisson_normal(0.5, 0.25, 0.2, 1.0)),
        ("normal jumps: eta 0.5, phi 0.25, rate 0.1, Y ~ N(0, 2)", 0.25,
         compound_poisson_normal(0.5, 0.25, 0.1, 2.0)),
    ]
    for title, phi, psi in models:
        j = vr.jump_terms(phi, psi)
        print("%s: psi %s; J2 J3 J4 %s" % (title, " ".join("%.10g" % p for p in psi),
                                           " ".join(mpmath.nstr(x, 6) for x in j[2:])))


def write_table(path):
    with open(path, "w") as fh:
        fh.write("# Exact values at psi3 = psi2 (1 + eps), written by tools/reference/limits.py\n"
                 "# --table from the direct construction (50 digits), jumps +-1 at rate 1,\n"
                 "# phi = %g. Lines:\n" % TABLE_MODEL +
                 "# point eps phi psi1 psi2 psi3 psi4\n"
                 "# evaluator eps NAME value   (gaps of 1, 2, 3 steps, delta 1, beta 0.5)\n"
                 "# m0 eps 9 values row-major  (q = 2, weights 1 -0.6 -0.2, intercept -0.1)\n"
                 "# mloop eps 9 values         (the same, n = 6)\n")
        for eps in TABLE_EPSILONS:
            phi, psi = near_equal_model(TABLE_MODEL, eps)
            fh.write("point %.17g %.17g %s\n" % (eps, phi, " ".join("%.17g" % p for p in psi)))
            for name, ks in EVALUATORS:
                fh.write("evaluator %.17g %s %s\n" % (eps, name,
                                                      mpmath.nstr(exact_evaluator(ks, phi, psi), 20)))
            m0, lr = exact_matrices(phi, psi)
            for tag, m in (("m0", m0), ("mloop", lr)):
                fh.write("%s %.17g %s\n" % (tag, eps, " ".join(mpmath.nstr(x, 20)
                                                               for row in m for x in row)))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("library", nargs="?")
    ap.add_argument("--section", default="near,inadmissible,models")
    ap.add_argument("--epsilons", default=",".join("%g" % e for e in EPSILONS))
    ap.add_argument("--table", metavar="FILE")
    args = ap.parse_args()
    if args.table:
        write_table(args.table)
        return
    lib = Library(args.library)
    for section in args.section.split(","):
        if section == "near":
            section_near(lib, [float(e) for e in args.epsilons.split(",")])
        elif section == "inadmissible":
            section_inadmissible(lib)
        elif section == "models":
            section_models()
        print()


if __name__ == "__main__":
    main()
