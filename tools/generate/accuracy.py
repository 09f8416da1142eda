#!/usr/bin/env python3
"""Accuracy of the compiled full coefficients against their exact values.

The exact value is the generator's symbolic result (the collected factors)
evaluated with mpmath at the binary double inputs, so input rounding is not
counted as error.  The compiled functions are called through ctypes.

    accuracy.py LIBRARY [--deltas 1e-6,1e-3,1] [--points P1,weak,...]
"""

import argparse
import ctypes
import os
import sys

import mpmath as mp

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import derive as D  # noqa: E402
import generate as G  # noqa: E402

mp.mp.prec = 240

def jump_point(beta, phi, s, psi1):
    """Rates of a model whose jumps of L all have y^2 = s (pure jumps, so
    that J_l = phi^l s^(l-1)): psi_k = k psi1 + sum_l binom(k, l) J_l."""
    from math import comb
    J = {l: phi ** l * s ** (l - 1) for l in range(2, 5)}
    psi = [k * psi1 + sum(comb(k, l) * J[l] for l in range(2, k + 1)) for k in range(1, 5)]
    return (beta, phi) + tuple(psi)


# beta, phi, psi1..psi4
POINTS = {
    "P1": (0.5, 0.3, -0.7, -1.31, -1.803, -2.1439),
    # weak jumps: phi 0.083, J2 = 0.003, J3 = 0.0003, J4 = 0.00003
    "weak": (0.5, 0.083, -0.7, -1.397, -2.0907, -2.78077),
    # strong jumps: phi 0.9, y^2 = 0.6
    "strong": jump_point(1.3, 0.9, 0.6, -1.5),
    # fast decay, weak jumps
    "far": jump_point(0.2, 0.05, 0.4, -2.5),
    # phi large against the rates
    "mixed": jump_point(0.8, 1.7, 0.25, -2.2),
}
DELTAS = [1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 0.1, 0.5, 1.0, 2.0, 5.0, 10.0, 100.0]


def mp_poly(num):
    return [(mp.mpf(int(c.numerator)) / int(c.denominator), m) for m, c in num.terms()]


class ExactFactors:
    def __init__(self, factors):
        self.f = {}
        for name, fac in factors.items():
            self.f[name] = [(lam, n, mp_poly(c.num), c.den) for (lam, n), c in fac["terms"].items()]

    def value(self, name, delta, beta, phi, psi):
        p1, p2, p3, p4 = [mp.mpf(x) for x in psi]
        phi = mp.mpf(phi)
        j2 = p2 - 2 * p1
        j3 = p3 - 3 * p2 + 3 * p1
        j4 = p4 - 4 * p3 + 6 * p2 - 4 * p1
        g = (phi, p1, j2, j3, j4)
        atoms = (p1, p2, p3, p4, phi, p1 - p2, p1 - p3, p2 - p3)
        d = mp.mpf(delta)
        rates = (p1, p2, p3)
        tot = mp.mpf(0)
        for lam, n, poly, den in self.f[name]:
            v = mp.fsum(c * mp.fprod(gi ** e for gi, e in zip(g, m)) for c, m in poly)
            for a, e in zip(atoms, den):
                if e:
                    v /= a ** e
            z = mp.fsum(l * r for l, r in zip(lam, rates)) * d
            tot += v * d ** n * mp.exp(z)
        return tot

    def coefficient(self, cname, delta, beta, phi, psi):
        names, K = G.factor_list(cname)
        v = mp.mpf(beta) ** K
        for n in names:
            v *= self.value(n, delta, beta, phi, psi)
        return v


def load(lib_path, names):
    lib = ctypes.CDLL(lib_path)
    fns = {}
    for n in names:
        f = getattr(lib, n)
        f.restype = ctypes.c_double
        f.argtypes = [ctypes.POINTER(ctypes.c_double)] * 3
        fns[n] = f
    return fns


def call(fn, delta, beta, phi, psi):
    d = ctypes.c_double(delta)
    params = (ctypes.c_double * 4)(beta, 0.0, 0.0, phi)
    ps = (ctypes.c_double * 4)(*psi)
    return fn(ctypes.byref(d), params, ps)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("library")
    ap.add_argument("--deltas", default=",".join(repr(d) for d in DELTAS))
    ap.add_argument("--points", default=",".join(POINTS))
    ap.add_argument("--names", default="")
    ap.add_argument("--hand", action="store_true", help="include the hand-written ComputeEG2c")
    ap.add_argument("--points-file", help="more points: lines 'id beta phi psi1 psi2 psi3 psi4'")
    args = ap.parse_args()
    if args.points_file:
        with open(args.points_file) as fh:
            for line in fh:
                w = line.split()
                if w and not w[0].startswith("#"):
                    POINTS[w[0]] = tuple(float(x) for x in w[1:7])
        if args.points == ",".join(list(POINTS)[:5]):
            args.points = ",".join(POINTS)
    factors = D.derive_all()
    ex = ExactFactors(factors)
    names = [c for c, _ in G.COEFFICIENTS]
    if args.hand:
        names = G.HAND_WRITTEN + names
    if args.names:
        names = args.names.split(",")
    fns = load(args.library, names)
    deltas = [float(x) for x in args.deltas.split(",")]
    worst = {}
    for pname in args.points.split(","):
        beta, phi, *psi = POINTS[pname]
        for d in deltas:
            for n in names:
                got = call(fns[n], d, beta, phi, psi)
                want = ex.coefficient(n, d, beta, phi, psi)
                err = float(abs((mp.mpf(got) - want) / want)) if want != 0 else float(abs(got))
                key = (pname, d)
                if key not in worst or err > worst[key][0]:
                    worst[key] = (err, n)
    if len(worst) <= 80:
        print("%-7s %-8s %-10s %s" % ("point", "delta", "worst rel", "function"))
        for (p, d), (e, n) in worst.items():
            print("%-7s %-8g %-10.2e %s" % (p, d, e, n))
    by_delta = {}
    for (p, d), (e, n) in worst.items():
        if d not in by_delta or e > by_delta[d][0]:
            by_delta[d] = (e, n, p)
    print("\nworst over the points, by delta:")
    for d in sorted(by_delta):
        e, n, p = by_delta[d]
        print("  delta %-8g %.2e  (%s at %s)" % (d, e, n, p))


if __name__ == "__main__":
    main()
