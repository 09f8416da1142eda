"""Affine integer expressions and systems of linear inequalities.

The loop bounds of the lag-sum pieces come from here: an index region is a
conjunction of constraints  sum_k a_k x_k + b >= 0  with small integer
coefficients, and Fourier-Motzkin elimination turns it into nested loops,
innermost variable first. Every elimination step tightens by the gcd of the
coefficients (valid over the integers), so a system found infeasible here has
no integer point; this is what the redundancy test relies on.
"""

from math import gcd


class Lin:
    """sum of coef * symbol plus a constant; symbols are strings."""

    __slots__ = ("c", "k")

    def __init__(self, coefs=None, const=0):
        self.c = {s: v for s, v in (coefs or {}).items() if v != 0}
        self.k = const

    @staticmethod
    def var(name, coef=1):
        return Lin({name: coef})

    @staticmethod
    def const(k):
        return Lin({}, k)

    def __add__(self, other):
        other = _lin(other)
        c = dict(self.c)
        for s, v in other.c.items():
            c[s] = c.get(s, 0) + v
        return Lin(c, self.k + other.k)

    __radd__ = __add__

    def __neg__(self):
        return Lin({s: -v for s, v in self.c.items()}, -self.k)

    def __sub__(self, other):
        return self + (-_lin(other))

    def __rsub__(self, other):
        return _lin(other) - self

    def __mul__(self, m):
        assert isinstance(m, int)
        return Lin({s: v * m for s, v in self.c.items()}, self.k * m)

    __rmul__ = __mul__

    def coef(self, s):
        return self.c.get(s, 0)

    def symbols(self):
        return set(self.c)

    def subst(self, s, lin):
        if s not in self.c:
            return self
        m = self.c[s]
        rest = Lin({k: v for k, v in self.c.items() if k != s}, self.k)
        return rest + lin * m

    def eval(self, env):
        return sum(v * env[s] for s, v in self.c.items()) + self.k

    def key(self):
        return (tuple(sorted(self.c.items())), self.k)

    def __eq__(self, other):
        return isinstance(other, Lin) and self.key() == other.key()

    def __hash__(self):
        return hash(self.key())

    def text(self, order=None):
        """C-like text: symbols in the given order, then the constant."""
        names = sorted(self.c, key=lambda s: (order.index(s) if order and s in order else 99, s))
        out = ""
        for s in names:
            v = self.c[s]
            mag = "" if abs(v) == 1 else "%d * " % abs(v)
            if not out:
                out = ("-" if v < 0 else "") + mag + s
            else:
                out += (" - " if v < 0 else " + ") + mag + s
        if not out:
            return str(self.k)
        if self.k:
            out += (" - " if self.k < 0 else " + ") + str(abs(self.k))
        return out

    def __repr__(self):
        return "Lin(%s)" % self.text()


def _lin(x):
    return x if isinstance(x, Lin) else Lin.const(x)


class Ineq:
    """lin >= 0, normalised by the gcd of its coefficients (integer
    tightening)."""

    __slots__ = ("lin",)

    def __init__(self, lin):
        g = 0
        for v in lin.c.values():
            g = gcd(g, abs(v))
        if g > 1:
            lin = Lin({s: v // g for s, v in lin.c.items()}, lin.k // g)  # floor: tightening
        self.lin = lin

    def symbols(self):
        return self.lin.symbols()

    def trivial(self):
        """True when it holds for every value (no symbols, constant >= 0);
        False when it fails always; None otherwise."""
        if self.lin.c:
            return None
        return self.lin.k >= 0

    def holds(self, env):
        return self.lin.eval(env) >= 0

    def key(self):
        return self.lin.key()

    def __repr__(self):
        return "%s >= 0" % self.lin.text()


def ge(a, b):
    """a >= b"""
    return Ineq(_lin(a) - _lin(b))


def gt(a, b):
    return Ineq(_lin(a) - _lin(b) - 1)


def prune(ineqs):
    """Drops duplicates, trivially true constraints, and parallel ones that a
    tighter constraint with the same coefficients implies. Returns None when
    a constraint can never hold."""
    best = {}
    for q in ineqs:
        t = q.trivial()
        if t is True:
            continue
        if t is False:
            return None
        shape = tuple(sorted(q.lin.c.items()))
        if shape not in best or q.lin.k < best[shape].lin.k:
            best[shape] = q
    return [best[s] for s in sorted(best)]


def eliminate(ineqs, x):
    """Fourier-Motzkin step: the constraints without x that the system
    implies (with integer tightening), or None when infeasible."""
    lower = [q for q in ineqs if q.lin.coef(x) > 0]
    upper = [q for q in ineqs if q.lin.coef(x) < 0]
    rest = [q for q in ineqs if q.lin.coef(x) == 0]
    for lo in lower:
        a = lo.lin.coef(x)
        for up in upper:
            b = -up.lin.coef(x)
            rest.append(Ineq(lo.lin * b + up.lin * a))
    return prune(rest)


def infeasible(ineqs, symbols):
    """True when no integer point satisfies every constraint (sound; may
    miss infeasibility only where rational points exist without integer
    ones between tightened bounds)."""
    system = prune(ineqs)
    if system is None:
        return True
    for s in symbols:
        system = eliminate(system, s)
        if system is None:
            return True
        if len(system) > 4000:  # give up: treat as feasible
            return False
    return False


def negate(q):
    """not (lin >= 0)  <=>  -lin - 1 >= 0"""
    return Ineq(-q.lin - 1)


def drop_redundant(levels, order, symbols):
    """levels: {level: [Ineq]} (a level: the constraints whose innermost
    variable is one loop variable), `order` the levels outer first; removes
    each constraint that the others at its level and the outer levels imply.
    `symbols` lists every symbol to eliminate in the test."""
    for k, x in enumerate(order):
        outer = [q for y in order[:k] for q in levels[y]]
        kept = list(levels[x])
        changed = True
        while changed:
            changed = False
            for q in list(kept):
                others = [p for p in kept if p is not q]
                if infeasible(outer + others + [negate(q)], symbols):
                    kept.remove(q)
                    changed = True
                    break
        levels[x] = kept
    return levels
