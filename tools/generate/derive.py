"""Symbolic construction of the moment coefficients, delta left free.

The generator Gamma acts on polynomials g^a v^k.  Starting from g^(2k) times
an eigenpolynomial rho_i of the variance generator L, the component at level
a (the power of g) obeys

    d/dt p_a = L p_a + sum_i binom(a+i, i) Jump_i(p_(a+i)),

so each level is the variance flow applied to the source from the levels
above (Duhamel).  Every quantity is an exponential polynomial in time:
sum of t^n exp(lambda t) with coefficients rational in phi and the rates.

Rational coefficients are kept as a numerator polynomial over a fixed set of
denominator atoms (psi1..psi4, phi, psi1-psi2, psi1-psi3, psi2-psi3), so no
gcd is taken until the very end.  beta is set to 1: every factor is a pure
power of beta (scale v and beta together), restored by the caller.

Numerators are polynomials in (phi, psi1, J2, J3, J4), the jump terms of the
model: psi_k = k psi1 + sum_l binom(k, l) J_l.
"""

from fractions import Fraction
from math import comb, factorial

from sympy.polys.domains import QQ
from sympy.polys.rings import ring

RING, PHI, P1, J2, J3, J4 = ring("phi,psi1,J2,J3,J4", QQ)
GENS = ("phi", "psi1", "J2", "J3", "J4")
PSI = [RING(0), P1, 2 * P1 + J2, 3 * P1 + 3 * J2 + J3, 4 * P1 + 6 * J2 + 4 * J3 + J4]
JUMP = [None, PHI, J2, J3, J4]  # J1 = phi

ATOMS = ("psi1", "psi2", "psi3", "psi4", "phi", "d12", "d13", "d23")
ATOM_POLY = (PSI[1], PSI[2], PSI[3], PSI[4], PHI,
             PSI[1] - PSI[2], PSI[1] - PSI[3], PSI[2] - PSI[3])
A_PSI = (0, 1, 2, 3)  # atom index of psi_k is k-1
A_PHI = 4
A_DIFF = {(1, 2): 5, (1, 3): 6, (2, 3): 7}
NATOM = len(ATOMS)
ZERO_DEN = (0,) * NATOM

_POW = {}


def atom_pow(idx, e):
    key = (idx, e)
    p = _POW.get(key)
    if p is None:
        p = ATOM_POLY[idx] ** e
        _POW[key] = p
    return p


class RF:
    """num / prod(atom^den)."""

    __slots__ = ("num", "den")

    def __init__(self, num, den=ZERO_DEN):
        self.num = num
        self.den = den

    def is_zero(self):
        return not self.num

    def __add__(self, o):
        if not o.num:
            return self
        if not self.num:
            return o
        if self.den == o.den:
            return RF(self.num + o.num, self.den)
        den = tuple(max(a, b) for a, b in zip(self.den, o.den))
        return RF(self._lift(den) + o._lift(den), den)

    def _lift(self, den):
        n = self.num
        for i, (have, want) in enumerate(zip(self.den, den)):
            if want > have:
                n = n * atom_pow(i, want - have)
        return n

    def __neg__(self):
        return RF(-self.num, self.den)

    def __sub__(self, o):
        return self + (-o)

    def __mul__(self, o):
        if isinstance(o, RF):
            return RF(self.num * o.num, tuple(a + b for a, b in zip(self.den, o.den)))
        return RF(self.num * o, self.den)

    def div_atom(self, idx, e=1):
        den = list(self.den)
        den[idx] += e
        return RF(self.num, tuple(den))

    def reduced(self):
        """Cancel every atom that divides the numerator."""
        if not self.num:
            return RF(RING(0), ZERO_DEN)
        num, den = self.num, list(self.den)
        for i in range(NATOM):
            while den[i] > 0:
                q, r = divmod(num, ATOM_POLY[i])
                if r:
                    break
                num, den[i] = q, den[i] - 1
        return RF(num, tuple(den))

    def value(self, point):
        """Exact value at a point {gen name: Fraction}."""
        args = [QQ(point[g].numerator, point[g].denominator) for g in GENS]
        v = Fraction(int(self.num(*args).numerator), int(self.num(*args).denominator))
        for i, e in enumerate(self.den):
            if e:
                a = ATOM_POLY[i](*args)
                v /= Fraction(int(a.numerator), int(a.denominator)) ** e
        return v


def rf(c):
    return RF(RING(c))


def diff_atom(l, j):
    """psi_l - psi_j as (sign, atom index)."""
    if j == 0:
        return 1, A_PSI[l - 1]
    if l == 0:
        return -1, A_PSI[j - 1]
    if l < j:
        return 1, A_DIFF[(l, j)]
    return -1, A_DIFF[(j, l)]


# --- exponential polynomials: {(lam, n): RF}, lam a tuple over (psi1, psi2, psi3)

def unit(l):
    return tuple(1 if i == l - 1 else 0 for i in range(3))


def lam_index(lam):
    """Index l of a single rate psi_l (0 for the zero exponent)."""
    if not any(lam):
        return 0
    assert sum(lam) == 1 and max(lam) == 1, lam
    return lam.index(1) + 1


def ep_add(dst, key, c):
    if c.is_zero():
        return
    old = dst.get(key)
    dst[key] = c if old is None else old + c


def ep_scale(ep, c):
    out = {}
    for key, v in ep.items():
        ep_add(out, key, v * c)
    return out


def ep_merge(dst, src):
    for key, v in src.items():
        ep_add(dst, key, v)


def integrate(ep, j):
    """int_0^t exp(psi_j (t - s)) f(s) ds for f = ep."""
    out = {}
    lj = unit(j) if j else (0, 0, 0)
    for (lam, n), c in ep.items():
        l = lam_index(lam)
        if l == j:
            ep_add(out, (lam, n + 1), c * QQ(1, n + 1))
            continue
        sign, atom = diff_atom(l, j)
        # int_0^t s^n e^{mu s} ds = e^{mu t} sum_r (-1)^r n!/(n-r)! t^(n-r)/mu^(r+1)
        #                            - (-1)^n n!/mu^(n+1)
        for r in range(n + 1):
            k = QQ((-1) ** r * factorial(n) // factorial(n - r) * sign ** (r + 1))
            ep_add(out, (lam, n - r), (c * k).div_atom(atom, r + 1))
        k = QQ(-((-1) ** n) * factorial(n) * sign ** (n + 1))
        ep_add(out, (lj, 0), (c * k).div_atom(atom, n + 1))
    return out


# --- eigenpolynomials rho_m = sum_j b[m][j] v^j of L(v^k) = k v^(k-1) + psi_k v^k

def _rho_tables():
    b = []
    for m in range(4):
        row = [None] * (m + 1)
        row[m] = rf(1)
        for j in range(m - 1, -1, -1):
            sign, atom = diff_atom(m, j)
            row[j] = (row[j + 1] * QQ((j + 1) * sign)).div_atom(atom)
        b.append(row)
    # v^k = sum_m a[k][m] rho_m, highest degree first
    a = []
    for k in range(4):
        rem = {k: rf(1)}
        coef = {}
        for m in range(k, -1, -1):
            c = rem.get(m)
            if c is None or c.is_zero():
                continue
            coef[m] = c
            for j in range(m + 1):
                rem[j] = rem.get(j, rf(0)) - c * b[m][j]
        a.append(coef)
    return b, a


RHO, RHO_INV = _rho_tables()
STATIONARY = [rf(1)]  # E V^k with beta = 1: k! (-1)^k / (psi1 ... psik)
for _k in range(1, 5):
    _c = rf((-1) ** _k * factorial(_k))
    for _i in range(1, _k + 1):
        _c = _c.div_atom(A_PSI[_i - 1])
    STATIONARY.append(_c)


def jump_weight(i, k):
    """mu(i, k) = phi^(-i/2) sum_l binom(k, l) J_(i/2 + l)."""
    h = i // 2
    num = RING(0)
    for l in range(k + 1):
        num += comb(k, l) * JUMP[h + l]
    return RF(num).div_atom(A_PHI, h)


def to_mono(rho_vec):
    mono = {}
    for m, ep in rho_vec.items():
        for j in range(m + 1):
            ep_merge(mono.setdefault(j, {}), ep_scale(ep, RHO[m][j]))
    return mono


def to_rho(mono):
    out = {}
    for k, ep in mono.items():
        if not ep:
            continue
        assert k <= 3, "degree above the eigenbasis"
        for m, c in RHO_INV[k].items():
            ep_merge(out.setdefault(m, {}), ep_scale(ep, c))
    return out


def source(levels, a, top):
    """Jump source into level a from the levels above it, in monomials."""
    mono = {}
    for i in range(2, top - a + 1, 2):
        above = to_mono(levels[a + i])
        w = comb(a + i, i)
        for k, ep in above.items():
            c = jump_weight(i, k) * QQ(w)
            ep_merge(mono.setdefault(k + i // 2, {}), ep_scale(ep, c))
    return mono


def step_levels(k, i):
    """Levels 2k, 2k-2, ..., 2 of exp(t Gamma)(g^(2k) rho_i), in the rho basis."""
    top = 2 * k
    levels = {top: {i: {(unit(i) if i else (0, 0, 0), 0): rf(1)}}}
    for a in range(top - 2, 0, -2):
        src = to_rho(source(levels, a, top))
        levels[a] = {m: integrate(ep, m) for m, ep in src.items()}
    return levels


def reduce_ep(ep):
    out = {}
    for key in sorted(ep):
        c = ep[key].reduced()
        if not c.is_zero():
            out[key] = c
    return out


def end_factor(k, i):
    """M(k, i): stationary mean of the increment step of power 2k applied to rho_i.

    The stationary mean is invariant under the variance flow, so at level 0
    only the mean of the source is integrated (no eigenbasis of degree 4)."""
    levels = step_levels(k, i)
    mono = source(levels, 0, 2 * k)
    mean = {}
    for deg, ep in mono.items():
        ep_merge(mean, ep_scale(ep, STATIONARY[deg]))
    return reduce_ep(integrate(mean, 0))


def transfer_factor(k, i, m):
    """T(k, i -> m) = exp(-psi_m delta) alpha_m(step_2k(rho_i))."""
    levels = step_levels(k, i)
    src = to_rho(source(levels, 0, 2 * k))
    comp = integrate(src.get(m, {}), m)
    shift = unit(m)
    out = {}
    for (lam, n), c in comp.items():
        ep_add(out, (tuple(a - b for a, b in zip(lam, shift)), n), c)
    return reduce_ep(out)


# The factors: name -> (kind, k, i, m, beta power)
FACTORS = [
    ("M1_0", "M", 1, 0, None), ("M1_1", "M", 1, 1, None), ("M1_2", "M", 1, 2, None),
    ("M1_3", "M", 1, 3, None), ("M2_0", "M", 2, 0, None), ("M2_1", "M", 2, 1, None),
    ("M2_2", "M", 2, 2, None), ("M3_0", "M", 3, 0, None), ("M3_1", "M", 3, 1, None),
    ("M4_0", "M", 4, 0, None),
    ("T1_01", "T", 1, 0, 1), ("T1_11", "T", 1, 1, 1), ("T1_12", "T", 1, 1, 2),
    ("T1_21", "T", 1, 2, 1), ("T1_22", "T", 1, 2, 2), ("T1_23", "T", 1, 2, 3),
    ("T2_01", "T", 2, 0, 1), ("T2_02", "T", 2, 0, 2), ("T2_11", "T", 2, 1, 1),
    ("T2_12", "T", 2, 1, 2), ("T2_13", "T", 2, 1, 3),
    ("T3_01", "T", 3, 0, 1), ("T3_02", "T", 3, 0, 2), ("T3_03", "T", 3, 0, 3),
]


def beta_power(kind, k, i, m):
    return k + i if kind == "M" else k + i - m


def derive_factor(kind, k, i, m):
    return end_factor(k, i) if kind == "M" else transfer_factor(k, i, m)


def term_rule_factors(powers, rates):
    """Factor names of a full coefficient, latest factor first.

    powers: k_1..k_n; rates: m_1..m_(n-1), all >= 1."""
    names = []
    prev = 0
    for kj, mj in zip(powers, rates):
        names.append("T%d_%d%d" % (kj, prev, mj))
        prev = mj
    names.append("M%d_%d" % (powers[-1], prev))
    return names


def derive_all():
    out = {}
    for name, kind, k, i, m in FACTORS:
        out[name] = {"kind": kind, "k": k, "i": i, "m": m,
                     "beta": beta_power(kind, k, i, m),
                     "terms": derive_factor(kind, k, i, m)}
    return out
