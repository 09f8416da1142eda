"""High-precision reference for the increment moments, by direct construction.

Everything here is computed numerically from the model itself, never from a
closed form of a coefficient:

* the generator Gamma of the pair (g, v) = (increment so far, variance) acting
  on the 15 monomials g^a v^k (a even, a + 2k <= 8);
* its matrix exponential exp(delta * Gamma), taken with mpmath at a working
  precision raised with the size of delta * Gamma and with 1/delta, so that
  results keep at least about 40 significant digits from delta = 1e-6 to 10;
* the increment step (apply exp(delta * Gamma) to g^(2k) h(v), keep g = 0),
  the eigenpolynomials rho_m of Gamma on polynomials in v, the decomposition
  p = sum alpha_m rho_m and the stationary mean E V^k = k! (-beta)^k /
  (psi_1 ... psi_k).

Inputs given as Python floats are converted exactly (mpf(float)), so every
value refers to the binary doubles a C++ caller passes.

Conventions: factors are listed latest first; ks = (k_1, ..., k_n) are half
powers (factor j is G^(2 k_j)); rates = (m_1, ..., m_(n-1)) are the rate
indices of the factor gaps (0 = constant, 1, 2, 3 = psi1, psi2, psi3); gaps
are start-to-start distances between consecutive factors, latest first.
"""

import math
import re

import mpmath
from mpmath import mp, mpf

# Digits of the returned values; the working precision is raised above this.
RESULT_DPS = 50

# Monomials g^a v^k of S, ordered by a descending, then k descending.
MONOMIALS = sorted(((a, k) for a in range(0, 9, 2) for k in range(0, 5)
                    if a + 2 * k <= 8), key=lambda ak: (-ak[0], -ak[1]))
INDEX = {ak: i for i, ak in enumerate(MONOMIALS)}
DIM = len(MONOMIALS)  # 15


def _mp(x):
    """Convert a number exactly to mpf (floats keep their binary value)."""
    return x if isinstance(x, mpf) else mpf(x)


def jump_terms(phi, psi):
    """Return [J_0, J_1, ..., J_4] (J_0 unused, set 0) from phi and psi.

    J_1 = phi and J_l = sum_i binom(l, i) (-1)^(l-i) psi_i for l >= 2 (with
    psi_0 = 0): the finite differences of the rates, i.e. phi^l times the
    2l-th moment of the jump measure.
    """
    ps = [mpf(0)] + [_mp(p) for p in psi]
    J = [mpf(0), _mp(phi)]
    for l in range(2, 5):
        s = mpf(0)
        for i in range(0, l + 1):
            s += mpmath.binomial(l, i) * (-1) ** (l - i) * ps[i]
        J.append(s)
    return J


def generator_matrix(beta, phi, psi):
    """Return the 15x15 mpmath matrix of Gamma on the monomials MONOMIALS.

    Column j holds the coefficients of Gamma(g^a v^k) for monomial j = (a, k):
        beta k g^a v^(k-1) + psi_k g^a v^k
        + sum_{i even, 2..a} binom(a, i) mu(i, k) g^(a-i) v^(k+i/2),
    with mu(i, k) = phi^(-i/2) sum_l binom(k, l) J_(i/2+l).
    """
    beta = _mp(beta)
    phi = _mp(phi)
    ps = [mpf(0)] + [_mp(p) for p in psi]
    J = jump_terms(phi, psi)
    G = mpmath.zeros(DIM, DIM)
    for (a, k), j in INDEX.items():
        if k >= 1:
            G[INDEX[(a, k - 1)], j] += beta * k
        G[j, j] += ps[k]
        for i in range(2, a + 1, 2):
            mu = mpf(0)
            for l in range(0, k + 1):
                mu += mpmath.binomial(k, l) * J[i // 2 + l]
            mu /= phi ** (i // 2)
            G[INDEX[(a - i, k + i // 2)], j] += mpmath.binomial(a, i) * mu
    return G


def _working_dps(t, beta, phi, psi):
    """Working digits for exp(t * Gamma): RESULT_DPS plus guard digits.

    Guards cover the scale of the entries (|t| times the largest rate, which
    sets the spread of the exponentials), the smallness of t (coefficients
    start at powers up to t^4 while intermediate parts are O(t)), and the
    size of the jump weights and of beta / psi.
    """
    t = abs(_mp(t))
    rmax = max([abs(_mp(p)) for p in psi] + [abs(_mp(phi)), mpf(1)])
    extra = 20
    extra += int(mpmath.ceil(2 * t * rmax / mpmath.log(10)))
    if t > 0 and t < 1:
        extra += int(mpmath.ceil(-5 * mpmath.log10(t)))
    scale = max(abs(_mp(beta)), mpf(1)) / min([abs(_mp(p)) for p in psi])
    extra += int(mpmath.ceil(6 * max(mpf(0), mpmath.log10(scale))))
    return RESULT_DPS + extra


_EXP_CACHE = {}


def _exp_gamma(t, beta, phi, psi):
    """Return (exp(t * Gamma), working dps) for the given model, cached.

    Computed with mpmath.expm (Taylor series with scaling and squaring) at
    the working precision, on the matrix built at that precision.
    """
    key = (str(_mp(t)), str(_mp(beta)), str(_mp(phi)),
           tuple(str(_mp(p)) for p in psi))
    hit = _EXP_CACHE.get(key)
    if hit is not None:
        return hit
    dps = _working_dps(t, beta, phi, psi)
    with mp.workdps(dps):
        G = generator_matrix(beta, phi, psi)
        E = mpmath.expm(G * _mp(t))
    if len(_EXP_CACHE) > 64:
        _EXP_CACHE.clear()
    _EXP_CACHE[key] = (E, dps)
    return E, dps


def increment_step(k, h, E):
    """Apply the increment step of power 2k to the polynomial h in v.

    h is a list of coefficients [h_0, ..., h_d] of v^0..v^d; E is
    exp(delta * Gamma). Returns the coefficients (length 5) of
    exp(delta * Gamma)(g^(2k) h) taken at g = 0, a polynomial in v.
    """
    x = mpmath.zeros(DIM, 1)
    for d, c in enumerate(h):
        if c != 0:
            x[INDEX[(2 * k, d)], 0] = c
    y = E * x
    return [y[INDEX[(0, d)], 0] for d in range(5)]


def eigenpolynomial(m, beta, psi):
    """Coefficients [b_0..b_m] of rho_m, with Gamma(rho_m) = psi_m rho_m.

    b_m = 1, b_j = beta (j + 1) b_(j+1) / (psi_m - psi_j), psi_0 = 0.
    """
    ps = [mpf(0)] + [_mp(p) for p in psi]
    beta = _mp(beta)
    b = [mpf(0)] * (m + 1)
    b[m] = mpf(1)
    for j in range(m - 1, -1, -1):
        b[j] = beta * (j + 1) * b[j + 1] / (ps[m] - ps[j])
    return b


def alpha_decomposition(p, beta, psi):
    """Return [alpha_0..alpha_3] with p = sum alpha_m rho_m (deg p <= 3).

    Highest degree first: alpha_m is the remaining coefficient of v^m, and
    its multiple of rho_m is subtracted.
    """
    r = [_mp(c) for c in p] + [mpf(0)] * (5 - len(p))
    if r[4] != 0:
        raise ValueError("polynomial of degree 4 has no rho decomposition here")
    alpha = [mpf(0)] * 4
    for m in range(3, -1, -1):
        a = r[m]
        alpha[m] = a
        if a != 0:
            b = eigenpolynomial(m, beta, psi)
            for j in range(m + 1):
                r[j] -= a * b[j]
    return alpha


def stationary_mean(p, beta, psi):
    """Stationary mean of the polynomial p in v: sum_k p_k E V^k.

    E V^k = k! (-beta)^k / (psi_1 ... psi_k).
    """
    beta = _mp(beta)
    ps = [_mp(x) for x in psi]
    s = mpf(0)
    ev = mpf(1)
    for k, c in enumerate(p):
        if k >= 1:
            ev = ev * k * (-beta) / ps[k - 1]
        s += c * ev
    return s


def _chain(ks, E, beta, psi, between):
    """Backward over the factors, latest first: h_0 = 1, p_j = increment step
    of power 2 k_j applied to h_(j-1), h_j = between(j, p_j); the stationary
    mean of p_n."""
    h = [mpf(1)]
    for j, k in enumerate(ks):
        p = increment_step(k, h, E)
        if j == len(ks) - 1:
            return stationary_mean(p, beta, psi)
        h = between(j, p)


def coefficient(ks, rates, delta, beta, phi, psi):
    """Coefficient of one term of a joint moment (the defining construction).

    ks = (k_1..k_n), latest factor first, factor j being G^(2 k_j); rates =
    (m_1..m_(n-1)) the term's rate indices. h_0 = 1; p_j = increment step of
    power 2 k_j applied to h_(j-1); for j < n, h_j = exp(-psi_(m_j) delta)
    alpha_(m_j)(p_j) rho_(m_j); the result is the stationary mean of p_n.
    Returned as an mpf rounded to RESULT_DPS digits.
    """
    ks = list(ks)
    rates = list(rates)
    if len(rates) != len(ks) - 1:
        raise ValueError("need one rate index per factor gap")
    E, dps = _exp_gamma(delta, beta, phi, psi)
    with mp.workdps(dps):
        d = _mp(delta)
        ps = [mpf(0)] + [_mp(p) for p in psi]

        def keep_component(j, p):
            m = rates[j]
            alpha = alpha_decomposition(p, beta, psi)
            rho = eigenpolynomial(m, beta, psi)
            scale = mpmath.exp(-ps[m] * d) * alpha[m]
            return [scale * c for c in rho]

        val = _chain(ks, E, beta, psi, keep_component)
    return +val


_NAME_RE = re.compile(r"^ComputeEG((?:[2468])(?:G[2468])*)c((?:[ABC][WDH])*)$")


def parse_name(name):
    """Parse a coefficient function name into (ks, rates).

    "ComputeEG4G2G2cAHBD" -> ks (2, 1, 1), rates (2, 1): the gap letter of
    factor gap j is W, D, H as k_1 + ... + k_j is 1, 2, 3; A, B, C are rate
    indices 1, 2, 3; gaps without a pair have rate 0.
    """
    m = _NAME_RE.match(name)
    if not m:
        raise ValueError("not a coefficient name: %r" % name)
    ks = tuple(int(p) // 2 for p in m.group(1).split("G"))
    letter_of_gap = {}
    pos = 0
    for j in range(len(ks) - 1):
        pos += ks[j]
        letter_of_gap["WDH"[pos - 1]] = j
    rates = [0] * (len(ks) - 1)
    pairs = m.group(2)
    for i in range(0, len(pairs), 2):
        rate = "ABC".index(pairs[i]) + 1
        gap = pairs[i + 1]
        if gap not in letter_of_gap:
            raise ValueError("gap letter %s not in %s" % (gap, name))
        rates[letter_of_gap[gap]] = rate
    return ks, tuple(rates)


def coefficient_by_name(name, delta, params, psi):
    """Coefficient function `name` at (delta, params, psi) as an mpf.

    params is the ModelParams array (params[0] = beta, params[3] = phi).
    """
    ks, rates = parse_name(name)
    return coefficient(ks, rates, delta, params[0], params[3], psi)


def _v_block(G):
    """The 5x5 block of Gamma on polynomials in v alone (a = 0)."""
    B = mpmath.zeros(5, 5)
    for i in range(5):
        for j in range(5):
            B[i, j] = G[INDEX[(0, i)], INDEX[(0, j)]]
    return B


def joint_moment(ks, gaps, delta, beta, phi, psi):
    """E[G_(1)^(2k_1) ... G_(n)^(2k_n)] at start-to-start gaps, directly.

    Backward in time from the latest increment: p_1 = increment step of
    power 2 k_1 applied to 1; over the free time s_j - delta before it the
    polynomial in v is propagated with exp((s_j - delta) Gamma) on
    polynomials in v; then the next increment step; finally the stationary
    mean. No term splitting is used. Needs every gap >= delta (a gap equal
    to delta is allowed: adjacent increments).
    """
    ks = list(ks)
    gaps = [_mp(s) for s in gaps]
    if len(gaps) != len(ks) - 1:
        raise ValueError("need one gap per pair of consecutive factors")
    d = _mp(delta)
    for s in gaps:
        if s < d:
            raise ValueError("gap shorter than delta: not a moment")
    E, dps = _exp_gamma(delta, beta, phi, psi)
    for s in gaps:
        dps = max(dps, _working_dps(s - d, beta, phi, psi))
    with mp.workdps(dps):
        G = generator_matrix(beta, phi, psi)
        B = _v_block(G)

        def free_flow(j, p):
            t = gaps[j] - d
            if t == 0:
                return p
            y = mpmath.expm(B * t) * mpmath.matrix(p)
            return [y[i, 0] for i in range(5)]

        val = _chain(ks, E, beta, psi, free_flow)
    return +val


def grid_moment(indices, delta, beta, phi, psi):
    """E[prod_i G2_(t_i)] for integer grid indices t_i (G2_t = G_t^2).

    A larger index is a later increment; equal indices merge into a higher
    power. Total order (2 * number of indices) must not exceed 8. The
    increments lie on the grid of step delta, so distinct indices are at
    gaps (t - t') delta >= delta.
    """
    idx = sorted((int(t) for t in indices), reverse=True)
    if not 1 <= len(idx) <= 4:
        raise ValueError("one to four indices")
    groups = []
    for t in idx:
        if groups and groups[-1][0] == t:
            groups[-1][1] += 1
        else:
            groups.append([t, 1])
    ks = [c for _, c in groups]
    d = _mp(delta)
    gaps = [(groups[j][0] - groups[j + 1][0]) * d for j in range(len(groups) - 1)]
    return joint_moment(ks, gaps, delta, beta, phi, psi)


# The term rule: the rate tuples of a joint moment with half powers ks.
def term_rates(ks):
    """All rate tuples (m_1..m_(n-1)) allowed by the term rule for ks.

    m_1 <= k_1 and m_j <= m_(j-1) + k_j, and no index above 3.
    """
    out = []

    def rec(j, prev, acc):
        if j == len(ks) - 1:
            out.append(tuple(acc))
            return
        lim = min(3, prev + ks[j])
        for m in range(0, lim + 1):
            rec(j + 1, m, acc + [m])

    rec(0, 0, [])
    return out


def sum_of_terms(ks, gaps, delta, beta, phi, psi):
    """The joint moment as the sum over its terms of coefficient * exp.

    Used only to cross-check joint_moment (term rule and splitting)."""
    E, dps = _exp_gamma(delta, beta, phi, psi)
    with mp.workdps(dps + 10):
        ps = [mpf(0)] + [_mp(p) for p in psi]
        gs = [_mp(s) for s in gaps]
        total = mpf(0)
        for rates in term_rates(ks):
            c = coefficient(ks, rates, delta, beta, phi, psi)
            ex = mpf(0)
            for m, s in zip(rates, gs):
                ex += ps[m] * s
            total += c * mpmath.exp(ex)
    return +total


mp.dps = RESULT_DPS
