"""C++ printer for the factorised closed forms.

Our own printer, independent of SymPy's: every expression is a flat list of
`const double` temporaries, sums in a fixed order, monomials sorted, and
every operation counted, so that the output is byte-for-byte reproducible
and states its flop count.
"""

from fractions import Fraction

from derive import ATOMS, GENS

# Names of the prepared inputs (struct Inputs in the factor header).
ATOM_NAME = {"psi1": "rp1", "psi2": "rp2", "psi3": "rp3", "psi4": "rp4",
             "phi": "rphi", "d12": "r12", "d13": "r13", "d23": "r23"}
GEN_NAME = {"phi": "phi", "psi1": "psi1", "J2": "J2", "J3": "J3", "J4": "J4"}


def lit(x):
    """Double literal of a rational, correctly rounded."""
    f = float(Fraction(x))
    s = repr(f)
    if "e" not in s and "." not in s and "inf" not in s and "nan" not in s:
        s += ".0"
    return s


class Block:
    """A straight-line block of temporaries with an operation count."""

    def __init__(self, prefix):
        self.prefix = prefix
        self.lines = []
        self.flops = 0
        self.calls = {}
        self.n = 0
        self.uses = set()
        self.memo = {}

    def tmp(self, expr, flops, key=None):
        """A new temporary, or the one that already holds the same value."""
        key = key or expr
        name = self.memo.get(("expr", key))
        if name is not None:
            return name
        name = "%s%d" % (self.prefix, self.n)
        self.n += 1
        self.lines.append("const double %s = %s;" % (name, expr))
        self.flops += flops
        self.memo[("expr", key)] = name
        return name

    def use(self, name):
        self.uses.add(name)
        return "in." + name

    def call(self, fn, arg, flops):
        self.calls[fn] = self.calls.get(fn, 0) + 1
        return self.tmp("%s(%s)" % (fn, arg), flops)

    # --- arithmetic on names, counted
    # IEEE addition and multiplication commute exactly, so operands are
    # sorted for the common-subexpression key only; the text keeps its order.
    def mul(self, a, b):
        return self.tmp("%s * %s" % (a, b), 1, "*".join(sorted((a, b))))

    def add(self, a, b):
        return self.tmp("%s + %s" % (a, b), 1, "+".join(sorted((a, b))))

    def sub(self, a, b):
        return self.tmp("%s - %s" % (a, b), 1)

    def neg(self, a):
        return self.tmp("-%s" % a, 1)

    def var(self, gen):
        if gen == "delta":
            return self.use("delta")
        return self.use(GEN_NAME.get(gen, gen))

    def power(self, base_key, base, e):
        """base^e, by squaring, memoised per block."""
        if e == 1:
            return base
        key = ("pow", base_key, e)
        if key not in self.memo:
            h = self.power(base_key, base, e // 2)
            sq = self.mul(h, h)
            self.memo[key] = sq if e % 2 == 0 else self.mul(sq, base)
        return self.memo[key]

    def recip(self, den):
        """prod over atoms of (1/atom)^e; partial products shared."""
        acc = None
        for i, e in enumerate(den):
            if not e:
                continue
            nm = ATOM_NAME[ATOMS[i]]
            p = self.power(nm, self.use(nm), e)
            acc = p if acc is None else self.mul(acc, p)
        return acc


def _group(poly, var):
    """poly {exp tuple: int} -> {power of var: sub-poly}."""
    out = {}
    for mon, c in poly.items():
        k = mon[var]
        sub = list(mon)
        sub[var] = 0
        out.setdefault(k, {})[tuple(sub)] = c
    return out


_COST = {}


def _cost(poly):
    """Operations of the cheapest nested Horner form (estimate)."""
    key = frozenset(poly.items())
    c = _COST.get(key)
    if c is None:
        c = min(_var_cost(poly, v)[0] for v in _vars(poly)) if _vars(poly) else 0
        _COST[key] = c
    return c


def _vars(poly):
    return [v for v in range(len(GENS)) if any(m[v] for m in poly)]


def _var_cost(poly, v):
    groups = _group(poly, v)
    ks = sorted(groups, reverse=True)
    c = 0
    for i, k in enumerate(ks):
        sub = groups[k]
        c += _cost(sub)
        const = all(not any(m) for m in sub)
        if i == 0:
            if not (const and abs(sum(sub.values())) == 1):
                c += 1  # times x^gap
        else:
            c += 1  # add
            if i < len(ks) - 1 or k:
                c += 1
    return c, v


def _best_var(poly):
    return min((_var_cost(poly, v) for v in _vars(poly)), key=lambda t: (t[0], t[1]))[1]


def horner(block, poly):
    """Emit an integer polynomial over GENS in nested Horner form.

    At each level the outermost variable is the one whose form costs least
    by the estimate of _cost (ties in the order of GENS).  Returns a signed
    value (name or literal, sign): signs are carried into the additions
    instead of being negated."""
    if not poly:
        return "0.0", 1
    if all(not any(m) for m in poly):
        c = sum(poly.values())
        return lit(abs(c)), (1 if c > 0 else -1)
    var = _best_var(poly)
    x = block.var(GENS[var])
    groups = _group(poly, var)
    ks = sorted(groups, reverse=True)
    key = GENS[var]

    def times_power(acc, e):
        if e == 0:
            return acc
        p = block.power(key, x, e)
        return (p if acc[0] == "1.0" else block.mul(acc[0], p)), acc[1]

    acc = horner(block, groups[ks[0]])
    for prev, k in zip(ks, ks[1:]):
        acc = times_power(acc, prev - k)
        acc = combine(block, acc, horner(block, groups[k]))
    return times_power(acc, ks[-1])


def int_poly(num):
    """Sympy ring element over QQ -> (Fraction scale, {exp: int}) with an
    integer primitive polynomial whose leading coefficient is positive."""
    terms = sorted(num.terms())
    from math import gcd
    den = 1
    for _, c in terms:
        den = den * int(c.denominator) // gcd(den, int(c.denominator))
    ints = {m: int(c.numerator) * (den // int(c.denominator)) for m, c in terms}
    g = 0
    for v in ints.values():
        g = gcd(g, abs(v))
    lead = terms[-1][0]
    if ints[lead] < 0:
        g = -g
    ints = {m: v // g for m, v in ints.items()}
    return Fraction(g, den), ints


def emit_rf(block, c, common=None):
    """Value of an RF coefficient without the common denominator `common`:
    (N * scale) * recip(den - common)."""
    den = c.den if common is None else tuple(a - b for a, b in zip(c.den, common))
    scale, ints = int_poly(c.num)
    if scale.denominator == 1 and all(abs(v * scale.numerator) < 2 ** 53 for v in ints.values()):
        ints = {m: v * scale.numerator for m, v in ints.items()}
        scale = Fraction(1)
    n, sign = horner(block, ints)
    if scale < 0:
        scale, sign = -scale, -sign
    if scale != 1:
        n = block.mul(n, lit(scale))
    r = block.recip(den)
    if r is not None:
        n = r if n == "1.0" else block.mul(n, r)
    return n, sign


def combine(block, a, b):
    """Sum of two signed values (name, sign), the sign kept aside."""
    if a is None:
        return b
    (na, sa), (nb, sb) = a, b
    if sa == sb:
        return block.add(na, nb), sa
    # -a + b is b - a: keep the result positive where possible.
    return (block.sub(na, nb), 1) if sa > 0 else (block.sub(nb, na), 1)


def scaled(block, a, factor):
    """A signed value times a (positive-signed) name."""
    return (factor if a[0] == "1.0" else block.mul(a[0], factor)), a[1]
