#!/usr/bin/env python3
"""Write the reference tables of the increment moments to tests/data/.

The values come from vestral_reference (the generator, its matrix
exponential and the increment steps at high precision), never from a closed
form. Evaluator references are the joint moments computed directly, by
propagating the variance polynomial between the increments, not by summing
coefficients; a self-check confirms at a few points that the direct joint
moment equals the sum of its terms, coefficient times exponential.

Output (deterministic: fixed seed, fixed order, own printing):
  tests/data/moment_points.txt        id beta phi psi1 psi2 psi3 psi4
  tests/data/moment_coefficients.txt  name point delta value
  tests/data/moment_evaluators.txt    name point delta lagW lagD lagH value
Inputs are printed with %.17g (they read back as the same doubles), values
to 20 significant digits.

Usage: moments.py [--out DIR] [--jobs N] [--no-check]
"""

import argparse
import os
import random
import re
import sys
from multiprocessing import Pool

import mpmath
from mpmath import mp, mpf

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vestral_reference as R  # noqa: E402

SEED = 20270101
N_RANDOM = 56
DELTAS = [0.001, 0.01, 0.1, 0.5, 1.0, 10.0]

# Evaluators: name, half powers latest first, gap letters in argument order.
EVALUATORS = [
    ("EG2", (1,)), ("EG2G2", (1, 1)), ("EG4", (2,)),
    ("EG2G2G2", (1, 1, 1)), ("EG4G2", (2, 1)), ("EG2G4", (1, 2)), ("EG6", (3,)),
    ("EG2G2G2G2", (1, 1, 1, 1)),
    ("EG4G2G2", (2, 1, 1)), ("EG2G4G2", (1, 2, 1)), ("EG6G2", (3, 1)),
    ("EG2G2G4", (1, 1, 2)), ("EG4G4", (2, 2)), ("EG2G6", (1, 3)), ("EG8", (4,)),
]


def gap_letters(ks):
    """Letters of the factor gaps of a moment: W, D, H by position."""
    out, pos = [], 0
    for k in ks[:-1]:
        pos += k
        out.append("WDH"[pos - 1])
    return out


def gap_sets(ngaps, delta):
    """Gap tuples (doubles) at which the evaluators are tabulated.

    Adjacent increments, mixed multiples of delta, and one set with longer
    free stretches. All gaps are >= delta.
    """
    if ngaps == 0:
        return [()]
    base = [
        [1.0, 1.0, 1.0],
        [2.0, 3.0, 1.0],
        [3.0, 1.0, 2.0],
    ]
    sets = [tuple(m * delta for m in b[:ngaps]) for b in base]
    longer = [delta + 1.5, 2.0 * delta + 0.7, delta + 3.1]
    sets.append(tuple(longer[:ngaps]))
    return sets


def coefficient_names():
    """The 60 names in slot order, read from the library's coefficient list."""
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.path.join(here, "..", "..", "src", "moments", "coefficient_list.h")
    with open(path) as f:
        text = f.read()
    names = re.findall(r"X\(\s*\d+,\s*(ComputeEG\w+),\s*(?:FULL|PRODUCT)\)", text)
    if len(names) != 60:
        raise SystemExit("expected 60 coefficient names, found %d" % len(names))
    return names


def term_rule_names():
    """Names of all terms of the 15 moments from the term rule, as a set."""
    names = set()
    for _, ks in EVALUATORS:
        letters = gap_letters(ks)
        for rates in R.term_rates(ks):
            pairs = sorted(("ABC"[m - 1], "WDH".index(g), g)
                           for m, g in zip(rates, letters) if m > 0)
            name = "ComputeEG" + "G".join(str(2 * k) for k in ks) + "c"
            name += "".join(r + g for r, _, g in pairs)
            names.add(name)
    return names


def make_points():
    """P1, the weak-jump point, and the random physical points.

    Each point: (id, beta, phi, psi1..psi4) as doubles. For random points,
    eta > 0, phi > 0 and a symmetric jump measure of one to three pairs of
    point masses +-y_i of total rate lambda_i (sum lambda_i y_i^2 <= 1, as
    E L_1^2 = 1 leaves room for a Brownian part) give
    psi_k = -eta k + sum lambda_i ((1 + phi y_i^2)^k - 1), evaluated at high
    precision and rounded once to double.
    """
    pts = [("P1", 0.5, 0.3, (-0.7, -1.31, -1.803, -2.1439))]

    def psis(eta, phi, masses):
        with mp.workdps(60):
            out = []
            for k in range(1, 5):
                s = -mpf(eta) * k
                for lam, y in masses:
                    s += mpf(lam) * ((1 + mpf(phi) * mpf(y) ** 2) ** k - 1)
                out.append(float(s))
        return tuple(out)

    # Weak jumps: phi 0.083, one pair of masses at +-1 with rate 0.435, so
    # J2 = phi^2 * 0.435 = 0.0030.
    pts.append(("W1", 0.7, 0.083, psis(0.45, 0.083, [(0.435, 1.0)])))

    rng = random.Random(SEED)
    n = 0
    while n < N_RANDOM:
        eta = rng.uniform(0.1, 1.5)
        phi = rng.uniform(0.02, 1.2)
        nm = rng.randint(1, 3)
        masses = []
        budget = 1.0
        for _ in range(nm):
            y = rng.uniform(0.2, 2.0)
            lam = rng.uniform(0.0, 1.0) * budget / (y * y)
            budget -= lam * y * y
            masses.append((lam, y))
        beta = rng.uniform(0.1, 2.0)
        ps = psis(eta, phi, masses)
        if not all(p < 0 for p in ps):
            continue
        if ps[0] > -0.05:
            continue
        ok = True
        for i in range(3):
            for j in range(i + 1, 3):
                a, b = abs(ps[i]), abs(ps[j])
                if abs(ps[i] - ps[j]) <= 0.05 * max(a, b):
                    ok = False
        if not ok:
            continue
        n += 1
        pts.append(("R%02d" % n, beta, phi, ps))
    return pts


def g17(x):
    return "%.17g" % x


def g20(v):
    return mpmath.nstr(v, 20, strip_zeros=False, min_fixed=-4, max_fixed=6)


def work_unit(args):
    """All coefficient and evaluator lines of one (point, delta)."""
    (pid, beta, phi, psi), delta, names = args
    mp.dps = R.RESULT_DPS
    params = [beta, 0.0, 0.0, phi]
    clines = []
    for name in names:
        v = R.coefficient_by_name(name, delta, params, psi)
        clines.append("%s %s %s %s" % (name, pid, g17(delta), g20(v)))
    elines = []
    for ename, ks in EVALUATORS:
        for gaps in gap_sets(len(ks) - 1, delta):
            v = R.joint_moment(ks, gaps, delta, beta, phi, psi)
            cols = [g17(g) for g in gaps] + ["-"] * (3 - len(gaps))
            elines.append("%s %s %s %s %s" % (ename, pid, g17(delta),
                                               " ".join(cols), g20(v)))
    return clines, elines


def check_unit(args):
    """Largest relative gap between direct joint moments and term sums."""
    (pid, beta, phi, psi), delta = args
    mp.dps = R.RESULT_DPS
    worst = mpf(0)
    for ename, ks in EVALUATORS:
        for gaps in gap_sets(len(ks) - 1, delta):
            a = R.joint_moment(ks, gaps, delta, beta, phi, psi)
            b = R.sum_of_terms(ks, gaps, delta, beta, phi, psi)
            worst = max(worst, abs(a - b) / abs(a))
    return pid, delta, worst


def precision_unit(args):
    """Largest relative change of the coefficients at 40 more digits."""
    (pid, beta, phi, psi), delta, names = args
    params = [beta, 0.0, 0.0, phi]
    mp.dps = R.RESULT_DPS
    lo = [R.coefficient_by_name(n, delta, params, psi) for n in names]
    R.RESULT_DPS += 40
    mp.dps = R.RESULT_DPS
    R._EXP_CACHE.clear()
    hi = [R.coefficient_by_name(n, delta, params, psi) for n in names]
    R.RESULT_DPS -= 40
    mp.dps = R.RESULT_DPS
    R._EXP_CACHE.clear()
    worst = max(abs(a - b) / abs(b) for a, b in zip(lo, hi))
    return pid, delta, worst


HEADER = (
    "# Reference values of the increment moments, computed at %d digits by\n"
    "# tools/reference/moments.py from the generator of (g, v) and its\n"
    "# matrix exponential (tools/reference/vestral_reference.py). Do not edit by hand.\n"
    % R.RESULT_DPS)


def main():
    ap = argparse.ArgumentParser()
    here = os.path.dirname(os.path.abspath(__file__))
    ap.add_argument("--out", default=os.path.join(here, "..", "..", "tests", "data"))
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--no-check", action="store_true")
    opts = ap.parse_args()

    names = coefficient_names()
    if set(names) != term_rule_names():
        raise SystemExit("term rule and coefficient list disagree")
    points = make_points()

    with Pool(opts.jobs) as pool:
        if not opts.no_check:
            chk = [(p, d) for p in points[:4] for d in (0.001, 1.0, 10.0)]
            for pid, d, w in pool.map(check_unit, chk):
                print("self-check %s delta %g: direct vs terms %s"
                      % (pid, d, mpmath.nstr(w, 3)))
                if w > mpf(10) ** (-35):
                    raise SystemExit("direct joint moment and term sum disagree")
            prc = [(p, d, names) for p in points[:3] for d in (0.001, 10.0)]
            for pid, d, w in pool.map(precision_unit, prc):
                print("precision %s delta %g: %s" % (pid, d, mpmath.nstr(w, 3)))
                if w > mpf(10) ** (-40):
                    raise SystemExit("reference not stable at 40 digits")
        units = [(p, d, names) for p in points for d in DELTAS]
        results = pool.map(work_unit, units, chunksize=1)

    os.makedirs(opts.out, exist_ok=True)
    with open(os.path.join(opts.out, "moment_points.txt"), "w") as f:
        f.write(HEADER)
        f.write("# id beta phi psi1 psi2 psi3 psi4 (params[1] = params[2] = 0)\n")
        for pid, beta, phi, psi in points:
            f.write(" ".join([pid, g17(beta), g17(phi)] + [g17(p) for p in psi]) + "\n")
    with open(os.path.join(opts.out, "moment_coefficients.txt"), "w") as f:
        f.write(HEADER)
        f.write("# function point delta value\n")
        for clines, _ in results:
            f.write("\n".join(clines) + "\n")
    with open(os.path.join(opts.out, "moment_evaluators.txt"), "w") as f:
        f.write(HEADER)
        f.write("# evaluator point delta lagW-or-first-gap second third value"
                " ('-' where the moment has fewer gaps; gaps in argument order)\n")
        for _, elines in results:
            f.write("\n".join(elines) + "\n")
    print("%d points, %d deltas" % (len(points), len(DELTAS)))


if __name__ == "__main__":
    main()
