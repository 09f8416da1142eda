#!/usr/bin/env python3
"""Generator of the closed forms of the full moment coefficients.

Carries out the construction of the moments (increment steps of the
generator on g^a v^k, eigenpolynomials of the variance flow, stationary
mean) symbolically with delta free, in factorised form: every full
coefficient is beta^K times a product of transfer factors
T(k, i->m) = exp(-psi_m delta) alpha_m(step_2k(rho_i)) and one end factor
M(k, i) = stationary mean of step_2k(rho_i).  Each factor is emitted once,
as an inline function of an internal header, in the phi-form of its depth:

    f = sum_{n<n0} t_n delta^n
        + sum_{lambda != 0} sum_{j<n0} c(lambda, j) delta^j R_(n0-j)(lambda delta)
        + sum_{lambda} sum_{j>=n0} c(lambda, j) delta^j exp(lambda delta),

R_m(z) = e^z - sum_{i<m} z^i/i!, so that the cancellation of the collected
form at small delta is done exactly, in the Taylor coefficients t_n.  Three
end factors are blended, branch-free, with their collected form at large
delta (w * phi-form + (1 - w) * collected form, both exact).

Usage:
    generate.py --out DIR        write the sources into DIR
    generate.py --update         rewrite the committed sources
    generate.py --check DIR      compare DIR with freshly generated sources

The identity checks of the derived forms are checks.py, run on their own.
"""

import argparse
import difflib
import os
import sys
import time
from fractions import Fraction

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

try:
    import sympy  # noqa: F401
except ImportError:
    sys.stderr.write("generate.py needs SymPy (python3 -m pip install sympy, or the python3-sympy package)\n")
    sys.exit(2)

import derive as D  # noqa: E402
from emit import Block, combine, emit_rf, lit, scaled  # noqa: E402

REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
OUT_REL = os.path.join("src", "moments", "generated")
GENERATOR = "tools/generate/generate.py"

# Full coefficients of order four to eight, in slot order, with their file.
COEFFICIENTS = [
    ("ComputeEG2G2cAW", "order4"), ("ComputeEG4c", "order4"),
    ("ComputeEG2G2G2cAWAD", "order6"), ("ComputeEG2G2G2cAWBD", "order6"),
    ("ComputeEG4G2cAD", "order6"), ("ComputeEG4G2cBD", "order6"),
    ("ComputeEG2G4cAW", "order6"), ("ComputeEG6c", "order6"),
    ("ComputeEG2G2G2G2cAWADAH", "order8_four_squares"),
    ("ComputeEG2G2G2G2cAWADBH", "order8_four_squares"),
    ("ComputeEG2G2G2G2cAWAHBD", "order8_four_squares"),
    ("ComputeEG2G2G2G2cAWBDBH", "order8_four_squares"),
    ("ComputeEG2G2G2G2cAWBDCH", "order8_four_squares"),
    ("ComputeEG4G2G2cADAH", "order8_fourth_power"), ("ComputeEG4G2G2cADBH", "order8_fourth_power"),
    ("ComputeEG4G2G2cAHBD", "order8_fourth_power"), ("ComputeEG4G2G2cBDBH", "order8_fourth_power"),
    ("ComputeEG4G2G2cBDCH", "order8_fourth_power"), ("ComputeEG2G4G2cAWAH", "order8_fourth_power"),
    ("ComputeEG2G4G2cAWBH", "order8_fourth_power"), ("ComputeEG2G4G2cAWCH", "order8_fourth_power"),
    ("ComputeEG6G2cAH", "order8_two_factors"), ("ComputeEG6G2cBH", "order8_two_factors"),
    ("ComputeEG6G2cCH", "order8_two_factors"),
    ("ComputeEG2G2G4cAWAD", "order8_fourth_power"), ("ComputeEG2G2G4cAWBD", "order8_fourth_power"),
    ("ComputeEG4G4cAD", "order8_two_factors"), ("ComputeEG4G4cBD", "order8_two_factors"),
    ("ComputeEG2G6cAW", "order8_two_factors"),
    ("ComputeEG8c", "order8_eighth"),
]
# Hand-written: -(beta delta)/psi1 has no cancellation to remove, and the
# product coefficients form it themselves.  Derived here only to be checked.
HAND_WRITTEN = ["ComputeEG2c"]

FILE_TITLES = {
    "order4": "Full coefficients of the moments of order four: E[G^2 G^2] (term AW) and E[G^4].",
    "order6": "Full coefficients of the moments of order six.",
    "order8_four_squares": "Full coefficients of E[G^2 G^2 G^2 G^2].",
    "order8_fourth_power": "Full coefficients of E[G^4 G^2 G^2], E[G^2 G^4 G^2] and E[G^2 G^2 G^4].",
    "order8_two_factors": "Full coefficients of E[G^6 G^2], E[G^4 G^4] and E[G^2 G^6].",
    "order8_eighth": "The eighth moment E[G^8] of one increment.",
}

CAP = {1: 1, 2: 2, 3: 3, 4: 4}  # phi-form depth by k


def parse_name(name):
    """ComputeEG4G2G2cAHBD -> powers (2, 1, 1), rate indices (2, 1)."""
    body = name[len("ComputeEG"):]
    pw, pairs = body.split("c", 1)
    powers = [int(p) // 2 for p in pw.split("G")]
    gap_of = {}
    pos = 0
    for j, k in enumerate(powers[:-1]):
        pos += k
        gap_of["WDH"[pos - 1]] = j
    rates = [0] * (len(powers) - 1)
    for r in range(0, len(pairs), 2):
        rates[gap_of[pairs[r + 1]]] = "ABC".index(pairs[r]) + 1
    return powers, rates


def factor_list(name):
    powers, rates = parse_name(name)
    assert all(rates), name
    return D.term_rule_factors(powers, rates), sum(powers)


# --- phi-form data ----------------------------------------------------------

def lam_poly(lam):
    return lam[0] * D.PSI[1] + lam[1] * D.PSI[2] + lam[2] * D.PSI[3]


def lam_jform(lam):
    """lambda = a psi1 + b psi2 + c psi3 in (psi1, J2, J3)."""
    a, b, c = lam
    return (a + 2 * b + 3 * c, b + 3 * c, c)


DEPTH_OVERRIDE = {}  # experiments only (--depth)
# Factors blended with their collected form at large delta (see Prepare):
# the end factors with exponentials of all three rates and depth >= 2, whose
# coefficients grow at close rates, so that the polynomial parts of their
# R-terms cancel at large delta.  Measured: without the blend M3_1 loses
# 7e-11 at delta 10, with it 1e-15.  M4_0 switches later: with the early
# switch it loses 1.9e-13 at delta 2 at rates 8 % apart, with the late one
# at most 4e-14 anywhere.
# Each with the weight pair it uses (see Prepare).
BLENDED = {"M2_2": ("w", "w1"), "M3_1": ("w", "w1"), "M4_0": ("wl", "wl1")}


def use_blend(fac):
    return BLENDED.get(fac["name"])


def depth(fac):
    """Depth n0 of the phi-form: by the power 2k of the increment, 1, 2, 3, 4.

    Measured against shallower choices: the rule by the degree of the exp(0)
    part (min(cap, max(1, d)), cap 1, 2, 3, 3) leaves M2_1, M2_2, T2_12 and
    T2_13 at depth 1, which loses up to 3e-12 at delta 0.01 at strong jumps;
    M4_0 at depth 3 loses 1.3e-13 at delta 0.5 where psi2 and psi3 are 8 %
    apart (its coefficient of exp(psi2 delta) cancels by 1e3 there), at
    depth 4 6e-14."""
    if fac.get("name") in DEPTH_OVERRIDE:
        return DEPTH_OVERRIDE[fac["name"]]
    return CAP[fac["k"]]


def taylor(fac, n0):
    """Exact Taylor coefficients t_0..t_(n0-1) of the factor."""
    from math import factorial
    from sympy.polys.domains import QQ
    out = []
    for n in range(n0):
        acc = D.rf(0)
        for (lam, j), c in fac["terms"].items():
            if j > n:
                continue
            p = D.RING(1) if n == j else lam_poly(lam) ** (n - j)
            acc = acc + (c * p) * QQ(1, factorial(n - j))
        out.append(acc.reduced())
    return out


# --- emission -----------------------------------------------------------------

def _series(first, last):
    """Horner string of sum_{i=first}^{last} w^(i-first)/i!."""
    from math import factorial
    s = lit(Fraction(1, factorial(last)))
    for i in range(last - 1, first - 1, -1):
        s = "(%s) * w + %s" % (s, lit(Fraction(1, factorial(i)))) if "*" in s else "w * %s + %s" % (s, lit(Fraction(1, factorial(i))))
    return s


def _last_index(first, clamp):
    """Last term of the series of R_first on [-clamp, clamp]: the first
    omitted term below 2^-56 of the leading one."""
    from math import factorial
    last = first
    while Fraction(clamp) ** (last + 1 - first) * factorial(first) / factorial(last + 1) >= Fraction(1, 2 ** 56):
        last += 1
    return last


# Clamps: beyond them the excess is put back exactly (see the comment below);
# the reconstruction has no cancellation for R2 at any clamp and little for
# R3 from a clamp of 1, so the series is summed directly, without scaling.
R2_CLAMP, R3_CLAMP, R4_CLAMP = Fraction(1, 2), Fraction(1), Fraction(1)

R_HELPERS = (
    "\n// R_m(z) = e^z - sum_{i<m} z^i/i! (m = 2, 3, 4) without cancellation.\n"
    "// The argument is clamped to [-c, c], where the series is summed; beyond the\n"
    "// clamp the excess zr = z - zc is put back through e^z = e^zr e^zc, in a form\n"
    "// that is exactly the series when zr = 0.  No branch: fmin/fmax only.\n"
    "inline double R2(double z) {\n"
    "  const double zc = std::fmin(std::fmax(z, -" + lit(R2_CLAMP) + "), " + lit(R2_CLAMP) + ");\n"
    "  const double zr = z - zc;\n"
    "  const double w = zc;\n"
    "  const double r = (w * w) * (" + _series(2, _last_index(2, R2_CLAMP)) + ");\n"
    "  const double em = std::expm1(zr);\n"
    "  return ((em + 1.0) * r + em * (1.0 + zc)) - zr;\n"
    "}\n\n"
    "inline double R3(double z) {\n"
    "  const double zc = std::fmin(std::fmax(z, -" + lit(R3_CLAMP) + "), " + lit(R3_CLAMP) + ");\n"
    "  const double zr = z - zc;\n"
    "  const double w = zc;\n"
    "  const double r = ((w * w) * w) * (" + _series(3, _last_index(3, R3_CLAMP)) + ");\n"
    "  const double em = std::expm1(zr);\n"
    "  return ((em + 1.0) * r + em * ((1.0 + zc) + 0.5 * (zc * zc))) - zr * (1.0 + 0.5 * (z + zc));\n"
    "}\n\n"
    "inline double R4(double z) {\n"
    "  const double zc = std::fmin(std::fmax(z, -" + lit(R4_CLAMP) + "), " + lit(R4_CLAMP) + ");\n"
    "  const double zr = z - zc;\n"
    "  const double w = zc;\n"
    "  const double r = ((w * w) * (w * w)) * (" + _series(4, _last_index(4, R4_CLAMP)) + ");\n"
    "  const double em = std::expm1(zr);\n"
    "  const double taylor = (1.0 + zc) + (zc * zc) * (0.5 + zc * " + lit(Fraction(1, 6)) + ");\n"
    "  const double excess = (1.0 + 0.5 * (z + zc)) + ((z * z + z * zc) + zc * zc) * " + lit(Fraction(1, 6)) + ";\n"
    "  return ((em + 1.0) * r + em * taylor) - zr * excess;\n"
    "}\n")


def count_ops(text):
    body = text.replace("1.0e", "").replace("e-", "")
    n = 0
    for op in (" + ", " - ", " * ", " / "):
        n += body.count(op)
    n += body.count("fmin(") + body.count("fmax(")
    return n


def _helper_flops():
    parts = R_HELPERS.split("inline double R")[1:]
    return {int(p[0]): count_ops(p) for p in parts}


R_FLOPS = _helper_flops()


def emit_factor(name, fac):
    """Return (C++ text of the inline function, flops, inputs used, calls)."""
    fac = dict(fac, name=name)
    n0 = depth(fac)
    b = Block("t")
    zero = (0, 0, 0)
    terms = fac["terms"]
    lams = sorted({lam for (lam, _) in terms if lam != zero})

    dpow = {}

    def dp(j):
        if j == 0:
            return None
        if j not in dpow:
            dpow[j] = b.power("delta", b.var("delta"), j)
        return dpow[j]

    pieces = []
    blend = use_blend(fac)
    # Taylor part, Horner in delta.
    ts = taylor(fac, n0)
    # The atoms common to every denominator of the factor are divided out
    # once, at the end.
    used = [t for t in ts if not t.is_zero()]
    used += [c for (lam, j), c in terms.items() if lam != zero or j >= n0 or blend]
    common = tuple(min(c.den[i] for c in used) for i in range(D.NATOM))
    tnames = [None if t.is_zero() else emit_rf(b, t, common) for t in ts]
    acc = None
    for t in reversed(tnames):
        if acc is not None:
            acc = scaled(b, acc, b.var("delta"))
        if t is not None:
            acc = combine(b, acc, t)
    if acc is not None:
        # The Taylor part belongs to the phi-form only: weight w (see Prepare).
        pieces.append(scaled(b, acc, b.var(blend[0])) if blend else acc)
    # The collected form's own polynomial columns below n0, weight 1 - w.
    acc = None
    for j in range(n0 - 1 if blend else -1, -1, -1):
        if acc is not None:
            acc = scaled(b, acc, b.var("delta"))
        if (zero, j) in terms:
            acc = combine(b, acc, emit_rf(b, terms[(zero, j)], common))
    if acc is not None:
        pieces.append(scaled(b, acc, b.var(blend[1])))

    for lam in [zero] + lams:
        js = sorted(j for (l2, j) in terms if l2 == lam)
        if lam == zero:
            js = [j for j in js if j >= n0]
            if not js:
                continue
        z = None
        if lam != zero:
            # lambda in (psi1, J2, J3); its coefficients share one sign, and
            # a negative lambda multiplies -delta instead of being negated.
            coefs = lam_jform(lam)
            assert all(c >= 0 for c in coefs) or all(c <= 0 for c in coefs), lam
            neg = any(c < 0 for c in coefs)
            lx = None
            for coef, nm in zip(coefs, ("psi1", "J2", "J3")):
                if coef:
                    t = b.var(nm) if abs(coef) == 1 else b.mul(lit(abs(coef)), b.var(nm))
                    lx = t if lx is None else b.add(lx, t)
            z = b.mul(lx, b.var("nd" if neg else "delta"))
        ex = None
        for j in js:
            c = emit_rf(b, terms[(lam, j)], common)
            if lam == zero:
                g = dp(j)
            elif j < n0:
                m = n0 - j
                if m == 1:
                    g = b.call("std::expm1", z, 0)
                else:
                    g = b.call("R%d" % m, z, R_FLOPS[m])
                if blend:
                    if ex is None:
                        ex = b.call("std::exp", z, 0)
                    # w R_m(z) + (1 - w) e^z: the phi-form at small delta,
                    # the collected form at large delta, both exact.
                    g = b.add(b.mul(b.var(blend[0]), g), b.mul(b.var(blend[1]), ex))
                if dp(j):
                    g = b.mul(dp(j), g)
            else:
                if ex is None:
                    ex = b.call("std::exp", z, 0)
                g = ex if not dp(j) else b.mul(dp(j), ex)
            pieces.append(c if g is None else scaled(b, c, g))
    if not pieces:
        res = "0.0"
    else:
        # Start from a positive piece where there is one.
        pieces.sort(key=lambda p: p[1] < 0)
        acc = None
        for p in pieces:
            acc = combine(b, acc, p)
        res, sign = acc
        r = b.recip(common)
        if r is not None:
            res = b.mul(res, r)
        if sign < 0:
            res = b.neg(res)
    body = "\n".join("  " + ln for ln in b.lines)
    text = ("// %s: depth %d, %d flops.\ninline double %s(const Inputs &in) {\n%s\n  return %s;\n}\n"
            % (name, n0, b.flops, name, body, res))
    return text, b.flops, b.uses, b.calls, n0


# The phi-form and the collected form are blended with the weight
# w = clamp(BLEND_TOP - u, 0, 1), u = delta times the fastest of psi1..psi3:
# the phi-form alone for u <= BLEND_TOP - 1, the collected form alone from
# u >= BLEND_TOP, where the phi-form's polynomial parts would cancel.
BLEND_TOP = "2.0"
# The same with a later switch, for the end factor of depth 4, whose phi-form
# stays accurate further and whose collected form suffers more at close rates.
BLEND_TOP_LATE = "4.0"

# Inputs prepared once per coefficient; cost in flops and what they need.
PREP = [
    ("delta", "*delta_ptr", 0, []),
    ("nd", "-*delta_ptr", 1, []),
    ("phi", "params[3]", 0, []),
    ("psi1", "psi[0]", 0, []),
    ("d1", "psi[1] - psi[0]", 1, []),
    ("d2", "psi[2] - psi[1]", 1, []),
    ("d3", "psi[3] - psi[2]", 1, []),
    ("J2", "d1 - psi[0]", 1, ["d1"]),
    ("e2", "d2 - d1", 1, ["d2", "d1"]),
    ("e3", "d3 - d2", 1, ["d3", "d2"]),
    ("J3", "e2 - J2", 1, ["e2", "J2"]),
    ("f3", "e3 - e2", 1, ["e3", "e2"]),
    ("J4", "f3 - J3", 1, ["f3", "J3"]),
    ("rp1", "1.0 / psi[0]", 1, []),
    ("rp2", "1.0 / psi[1]", 1, []),
    ("rp3", "1.0 / psi[2]", 1, []),
    ("rp4", "1.0 / psi[3]", 1, []),
    ("rphi", "1.0 / params[3]", 1, []),
    ("r12", "1.0 / (psi[0] - psi[1])", 2, []),
    ("r13", "1.0 / (psi[0] - psi[2])", 2, []),
    ("r23", "1.0 / (psi[1] - psi[2])", 2, []),
    ("u", "std::fmax(std::fmax(std::fabs(psi[0]), std::fabs(psi[1])), std::fabs(psi[2])) * *delta_ptr", 6, []),
    ("w", "std::fmin(std::fmax(%s - u, 0.0), 1.0)" % BLEND_TOP, 3, ["u"]),
    ("w1", "1.0 - w", 1, ["w"]),
    ("wl", "std::fmin(std::fmax(%s - u, 0.0), 1.0)" % BLEND_TOP_LATE, 3, ["u"]),
    ("wl1", "1.0 - wl", 1, ["wl"]),
]
PREP_FIELDS = ["delta", "nd", "phi", "psi1", "J2", "J3", "J4",
               "rp1", "rp2", "rp3", "rp4", "rphi", "r12", "r13", "r23", "w", "w1", "wl", "wl1"]


def prep_cost(uses):
    need = set()
    deps = {n: d for n, _, _, d in PREP}

    def add(n):
        if n in need:
            return
        need.add(n)
        for d in deps[n]:
            add(d)
    for u in uses:
        add(u)
    return sum(c for n, _, c, _ in PREP if n in need)


def banner(title, flops_line):
    return ("// %s\n"
            "// Generated by %s; generated, do not edit.\n"
            "// %s\n" % (title, GENERATOR, flops_line))


def emit_header(factors, emitted):
    total = sum(emitted[n][1] for n in emitted)
    out = [banner("Factors of the full moment coefficients (internal).",
                  "Flops (+ - * /, fmin/fmax) of the 24 factors: %d; exp/expm1 calls not counted." % total)]
    out.append("#pragma once\n\n#include <cmath>\n\n#include \"vestral.h\"\n\n")
    out.append("namespace vestral {\nnamespace generated {\n")
    out.append("#pragma GCC visibility push(hidden)\n\n")
    out.append("// The inputs every factor reads: the rates' jump terms from their difference\n"
               "// table (never from the expanded formulas) and the reciprocals of the atoms\n"
               "// of every denominator.\n")
    out.append("struct Inputs {\n")
    for f in PREP_FIELDS:
        out.append("  double %s;\n" % f)
    out.append("};\n\n")
    out.append("inline Inputs Prepare(const double *delta_ptr, const ModelParams params, const PsiValues psi) {\n")
    for n, expr, _, _ in PREP:
        out.append("  const double %s = %s;\n" % (n, expr))
    out.append("  Inputs in;\n")
    for n in PREP_FIELDS:
        out.append("  in.%s = %s;\n" % (n, n))
    out.append("  return in;\n}\n")
    out.append(R_HELPERS)
    out.append("\n")
    for name, *_ in D.FACTORS:
        out.append(emitted[name][0])
        out.append("\n")
    out.append("#pragma GCC visibility pop\n\n")
    out.append("}  // namespace generated\n}  // namespace vestral\n")
    return "".join(out)


def beta_expr(K):
    return {1: ("beta", 0), 2: ("(beta * beta)", 1), 3: ("((beta * beta) * beta)", 2),
            4: ("((beta * beta) * (beta * beta))", 3)}[K]


def coefficient_flops(name, emitted):
    names, K = factor_list(name)
    uses = set()
    fl = 0
    for f in names:
        fl += emitted[f][1]
        uses |= emitted[f][2]
    fl += prep_cost(uses) + beta_expr(K)[1] + len(names)
    return fl


def emit_cpp(fname, coefs, emitted):
    flops = {c: coefficient_flops(c, emitted) for c in coefs}
    out = [banner(FILE_TITLES[fname], "Flops (+ - * /, fmin/fmax) per call: " + ", ".join(
        "%s %d" % (c[len("Compute"):], flops[c]) for c in coefs) + ".")]
    out.append("#include \"moments/generated/factors.h\"\n\n")
    out.append("using vestral::generated::Inputs;\nusing vestral::generated::Prepare;\n\n")
    out.append("extern \"C\" {\n\n")
    for c in coefs:
        names, K = factor_list(c)
        out.append("// beta^%d * %s; %d flops.\n" % (K, " * ".join(names), flops[c]))
        out.append("VESTRAL_API double %s(const double *delta, const ModelParams params, const PsiValues psi) {\n" % c)
        out.append("  const Inputs in = Prepare(delta, params, psi);\n")
        out.append("  const double beta = params[0];\n")
        for i, f in enumerate(names):
            out.append("  const double f%d = vestral::generated::%s(in);\n" % (i, f))
        prod = "f0"
        for i in range(1, len(names)):
            prod = "%s * f%d" % (prod if i == 1 else "(%s)" % prod, i)
        out.append("  return %s * (%s);\n}\n\n" % (beta_expr(K)[0], prod))
    out.append("}  // extern \"C\"\n")
    return "".join(out), flops


def emit_flop_counts(flops):
    total = sum(flops.values())
    out = [banner("Operation counts of the generated full coefficients (internal).",
                  "Flops of the %d together: %d." % (len(flops), total))]
    out.append("#pragma once\n\n")
    out.append("// X(name, flops): + - * / and fmin/fmax per call of the emitted code,\n"
               "// exp and expm1 not counted.\n")
    out.append("#define VESTRAL_GENERATED_FLOPS(X) \\\n")
    for c, _ in COEFFICIENTS:
        out.append("    X(%s, %d) \\\n" % (c, flops[c]))
    out.append("\n")
    return "".join(out)


def generate():
    t0 = time.time()
    factors = D.derive_all()
    emitted = {}
    for name, *_ in D.FACTORS:
        emitted[name] = emit_factor(name, factors[name])
    files = {"factors.h": emit_header(factors, emitted)}
    groups = {}
    for c, f in COEFFICIENTS:
        groups.setdefault(f, []).append(c)
    all_flops = {}
    for f in sorted(groups):
        text, fl = emit_cpp(f, groups[f], emitted)
        files[f + ".cpp"] = text
        all_flops.update(fl)
    files["flop_counts.h"] = emit_flop_counts(all_flops)
    return files, factors, emitted, all_flops, time.time() - t0


def write(files, outdir):
    os.makedirs(outdir, exist_ok=True)
    for name, text in files.items():
        with open(os.path.join(outdir, name), "w", newline="\n") as fh:
            fh.write(text)


def compare(fresh_dir, committed_dir):
    """File-by-file comparison of a fresh generation with the committed one."""
    bad = []
    fresh = set(os.listdir(fresh_dir))
    present = set(os.listdir(committed_dir)) if os.path.isdir(committed_dir) else set()
    for name in sorted(fresh):
        path = os.path.join(committed_dir, name)
        if name not in present:
            bad.append("missing: %s" % path)
            continue
        with open(os.path.join(fresh_dir, name), newline="") as fh:
            new = fh.read()
        with open(path, newline="") as fh:
            old = fh.read()
        if old != new:
            diff = list(difflib.unified_diff(old.splitlines(), new.splitlines(), path, "generated", n=1))
            bad.append("differs: %s\n%s" % (path, "\n".join(diff[:20])))
    for name in sorted(present - fresh):
        if name.endswith((".cpp", ".h")):
            bad.append("not generated (stale): %s" % os.path.join(committed_dir, name))
    return bad


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--out", help="write the generated sources into this folder")
    ap.add_argument("--update", action="store_true", help="rewrite the committed sources")
    ap.add_argument("--check", metavar="DIR", nargs="?", const=os.path.join(REPO, OUT_REL),
                    help="regenerate into a temporary folder and fail if DIR (default: the committed "
                         "sources) differs from it")
    ap.add_argument("--stats", action="store_true", help="print the flop counts")
    ap.add_argument("--depth", default="", help="experiments: NAME=n0,... overrides the depth "
                    "(use with --out only)")
    args = ap.parse_args()
    for item in filter(None, args.depth.split(",")):
        k, v = item.split("=")
        DEPTH_OVERRIDE[k] = int(v)
    files, _, emitted, flops, secs = generate()
    if args.stats:
        for name, *_ in D.FACTORS:
            print("%-6s depth %d flops %5d" % (name, emitted[name][4], emitted[name][1]))
        for c, _ in COEFFICIENTS:
            print("%-26s %6d" % (c, flops[c]))
        print("total of the %d: %d; generation %.1f s" % (len(flops), sum(flops.values()), secs))
    status = 0
    if args.out:
        write(files, args.out)
    if args.update:
        write(files, os.path.join(REPO, OUT_REL))
    if args.check:
        import tempfile
        with tempfile.TemporaryDirectory(prefix="vestral-generated-") as tmp:
            write(files, tmp)
            bad = compare(tmp, args.check)
        if bad:
            print("\n".join(bad))
            print("The generated sources are out of date: run `python3 %s --update` and commit %s."
                  % (GENERATOR, OUT_REL))
            status = 1
        else:
            print("generated sources are current (%d files)" % len(files))
    return status


if __name__ == "__main__":
    sys.exit(main())
