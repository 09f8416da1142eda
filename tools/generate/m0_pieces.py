#!/usr/bin/env python3
"""Pieces of the closed-form lag-0 matrix computeM0cases.

Every sum over weight indices in an element of M0 = E[f f^T] is split into
pieces, one per ordering of the summation indices relative to the element's
own indices and to each other. Within a piece the coincidence case and the
gaps are fixed, so each index tuple is evaluated straight from the
coefficient values and the exponential rows, without sorting or dispatch.

The pieces come from one rule. Summation indices are inserted one at a time
(i, then j) into the chain of the element's indices (levels of equal ages,
ascending); a new index takes, in this order, the position above the top
level, strictly inside each gap from the top gap down, below the bottom
level, then a tie with each level from the top down. The pieces of a term are
the nested choices, i outer, j inner.

Usage:
  m0_pieces.py --output FILE     write the C++ piece functions (committed
                                 as src/matrices/generated/m0_pieces_generated.cpp)
  m0_pieces.py --compare FILE    fail unless FILE is the current output
  m0_pieces.py --check TABLES    compare the enumeration with the
                                 reference piece tables and check
                                 that the pieces partition every
                                 index tuple with the right case and
                                 gaps, for q = 0..MAXQ
The output is deterministic: it depends on nothing but this file and slots.py.
"""

import argparse
import itertools
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

# The committed output, beside the other generated matrix code.
OUTPUT = "src/matrices/generated/m0_pieces_generated.cpp"

MINUS = "-"

# --- the enumeration rule -------------------------------------------------


class Bound:
    """A loop bound: symbol + offset, symbol None for a constant."""

    def __init__(self, sym, off):
        self.sym, self.off = sym, off

    def text(self):
        if self.sym is None:
            return str(self.off)
        if self.off == 0:
            return self.sym
        return "%s%s%d" % (self.sym, "+" if self.off > 0 else MINUS, abs(self.off))

    def cpp(self):
        if self.sym is None or self.off == 0:
            return self.text()
        return "%s %s %d" % (self.sym, "+" if self.off > 0 else "-", abs(self.off))

    def value(self, env):
        return (env[self.sym] if self.sym is not None else 0) + self.off


class Loop:
    """One summation index: a range lo..hi, or tied to a symbol."""

    def __init__(self, sym, lo=None, hi=None, tie=None):
        self.sym, self.lo, self.hi, self.tie = sym, lo, hi, tie

    def text(self):
        if self.tie is not None:
            return "%s = %s" % (self.sym, self.tie)
        return "%s..%s" % (self.lo.text(), self.hi.text())

    def values(self, env):
        if self.tie is not None:
            return [env[self.tie]]
        return list(range(self.lo.value(env), self.hi.value(env) + 1))


def rep(level):
    # A level is named by the first index that entered it.
    return level[0]


def insert(chain, sym, lowest=0, highest="q"):
    """Positions of a new index in a chain (list of levels, ascending age),
    in the order of the rule: above, gaps top down, below, ties top down.
    Returns (new chain, Loop) pairs. `lowest` is the smallest age the index
    can take (0 for weights, 1 for element indices)."""
    top = Bound(highest, 0)
    if not chain:
        return [([[sym]], Loop(sym, Bound(None, lowest), top))]
    out = []
    m = len(chain)
    out.append((chain + [[sym]], Loop(sym, Bound(rep(chain[-1]), 1), top)))
    for k in range(m - 2, -1, -1):
        lo, hi = chain[k], chain[k + 1]
        new = chain[: k + 1] + [[sym]] + chain[k + 1:]
        out.append((new, Loop(sym, Bound(rep(lo), 1), Bound(rep(hi), -1))))
    out.append(([[sym]] + chain, Loop(sym, Bound(None, lowest), Bound(rep(chain[0]), -1))))
    for k in range(m - 1, -1, -1):
        new = [list(l) for l in chain]
        new[k] = new[k] + [sym]
        out.append((new, Loop(sym, tie=rep(chain[k]))))
    return out


class Piece:
    def __init__(self, region, term, number, part, elements, loops, chain, passno=1):
        self.region = region      # cornerElement, firstRow, firstColumn, innerBlock
        self.term = term          # ww, iw, ii
        self.number = number      # number within its term, as in the tables
        self.part = part          # upper, lower, diagonal (innerBlock), else None
        self.elements = elements  # element loops: list of Loop over r, c or x
        self.loops = loops        # summation loops: i (and j)
        self.chain = chain        # final chain: levels ascending
        self.passno = passno      # intercept-weight pieces run twice

    def ordering(self):
        return " < ".join(" = ".join(level) for level in self.chain)

    def ages(self):
        return sum(len(l) for l in self.chain)

    def gaps(self):
        """Gap expressions W, D, H as (hi_sym, lo_sym) or None for 0, from
        the ages sorted ascending."""
        flat = [(k, s) for k, level in enumerate(self.chain) for s in level]
        gaps = []
        for a, b in zip(flat, flat[1:]):
            if a[0] == b[0]:
                gaps.append(None)
            else:
                gaps.append((rep(self.chain[b[0]]), rep(self.chain[a[0]])))
        return gaps

    def gap_text(self):
        return ["0" if g is None else "%s%s%s" % (g[0], MINUS, g[1]) for g in self.gaps()]

    def case(self):
        return sum((1 << k) for k, g in enumerate(self.gaps()) if g is None)

    def label(self):
        names = {"ww": "weight-weight", "iw": "intercept-weight", "ii": "intercept-intercept"}
        s = "%s %s %d" % (self.region, names[self.term], self.number)
        if self.term == "iw" and self.region != "cornerElement":
            s += " (pass %d)" % self.passno
        return s


def element_parts_inner():
    """The innerBlock splits like an insertion of c into the chain r."""
    parts = []
    names = ["upper", "lower", "diagonal"]
    for name, (chain, loop) in zip(names, insert([["r"]], "c", lowest=1)):
        parts.append((name, chain, [Loop("r", Bound(None, 1), Bound("q", 0)), loop]))
    return parts


def terms_with(chain, syms):
    """All orderings from inserting syms in turn; yields (chain, loops)."""
    if not syms:
        yield chain, []
        return
    for new, loop in insert(chain, syms[0]):
        for final, rest in terms_with(new, syms[1:]):
            yield final, [loop] + rest


def enumerate_pieces():
    pieces = []
    # cornerElement: empty chain.
    n = 0
    for chain, loops in terms_with([], ["i", "j"]):
        n += 1
        pieces.append(Piece("cornerElement", "ww", n, None, [], loops, chain))
    for chain, loops in terms_with([], ["i"]):
        pieces.append(Piece("cornerElement", "iw", 4, None, [], loops, chain))
    pieces.append(Piece("cornerElement", "ii", 5, None, [], [], []))
    # firstRow, then firstColumn: chain x.
    for region in ("firstRow", "firstColumn"):
        elements = [Loop("x", Bound(None, 1), Bound("q", 0))]
        for k, (chain, loops) in enumerate(terms_with([["x"]], ["i", "j"]), 1):
            pieces.append(Piece(region, "ww", k, None, elements, loops, chain))
        for passno in (1, 2):
            for k, (chain, loops) in enumerate(terms_with([["x"]], ["i"]), 1):
                pieces.append(Piece(region, "iw", k, None, elements, loops, chain, passno))
        pieces.append(Piece(region, "ii", 1, None, elements, [], [["x"]]))
    parts = element_parts_inner()
    for k, (name, chain, elements) in enumerate(parts, 1):
        pieces.append(Piece("innerBlock", "ii", k, name, elements, [], chain))
    for passno in (1, 2):
        k = 0
        for name, chain0, elements in parts:
            for chain, loops in terms_with(chain0, ["i"]):
                k += 1
                pieces.append(Piece("innerBlock", "iw", k, name, elements, loops, chain, passno))
    k = 0
    for name, chain0, elements in parts:
        for chain, loops in terms_with(chain0, ["i", "j"]):
            k += 1
            pieces.append(Piece("innerBlock", "ww", k, name, elements, loops, chain))
    return pieces


# --- values of a tuple ----------------------------------------------------

# Terms of each joint moment in the accumulation order of the look-ups; the
# slot of a term is the moment's prefix, "c", then the term's pairs.
TERMS = {
    (2, "unequal"): ("eg2G2", ["AW", ""]),
    (2, "equal"): ("eg4", [""]),
    (3, 0): ("eg2G2G2", ["AW", "", "AD", "AWAD", "AWBD"]),
    (3, 1): ("eg4G2", ["", "AD", "BD"]),
    (3, 2): ("eg2G4", ["AW", ""]),
    (3, 3): ("eg6", [""]),
    (4, 0): ("eg2G2G2G2", ["AW", "", "AD", "AWAD", "AWBD", "AH", "AWAH", "ADAH", "AWADAH",
                           "AWAHBD", "ADBH", "AWADBH", "AWBDBH", "AWBDCH"]),
    (4, 1): ("eg4G2G2", ["", "AD", "BD", "AH", "ADAH", "AHBD", "ADBH", "BDBH", "BDCH"]),
    (4, 2): ("eg2G4G2", ["AW", "", "AH", "AWAH", "BH", "AWBH", "AWCH"]),
    (4, 3): ("eg6G2", ["AH", "", "BH", "CH"]),
    (4, 4): ("eg2G2G4", ["AW", "", "AD", "AWAD", "AWBD"]),
    (4, 5): ("eg4G4", ["", "AD", "BD"]),
    (4, 6): ("eg2G6", ["AW", ""]),
    (4, 7): ("eg8", [""]),
}


def case_key(piece):
    n = piece.ages()
    if n <= 1:
        return None
    if n == 2:
        return (2, "equal" if piece.case() == 1 else "unequal")
    return (n, piece.case())


def value_terms(piece):
    """[(slot, {rate: [gap letters]})] of V, in accumulation order."""
    n = piece.ages()
    if n == 0:
        return []
    if n == 1:
        return [("eg2c", {})]
    prefix, names = TERMS[case_key(piece)]
    out = []
    for name in names:
        pairs = [name[k:k + 2] for k in range(0, len(name), 2)]
        rates = {}
        for rate, gap in pairs:
            rates.setdefault(rate, []).append(gap)
        out.append((prefix + "c" + name, rates))
    return out


# --- C++ output -----------------------------------------------------------

def linear(gap_list, gaps):
    """A sum of gaps as {symbol: coefficient}; contiguous gaps telescope."""
    combo = {}
    for letter in gap_list:
        hi, lo = gaps["WDH".index(letter)]
        combo[hi] = combo.get(hi, 0) + 1
        combo[lo] = combo.get(lo, 0) - 1
    return {k: v for k, v in combo.items() if v != 0}


def linear_cpp(combo):
    pos = sorted(k for k, v in combo.items() if v > 0)
    neg = sorted(k for k, v in combo.items() if v < 0)
    assert all(abs(combo[k]) == 1 for k in combo)
    text = " + ".join(pos)
    for k in neg:
        text += " - " + k
    return text


def piece_function(piece, fname):
    """One piece as a loop nest. Each term of V is split by the loop level
    its factors depend on (element, i, j) and its invariant part computed
    outside the inner loops: the terms are ordered by level and the factors
    of each term by level, so the hoisted partial sums and products are the
    same doubles as the flat expression in that order."""
    gaps = piece.gaps()
    terms = value_terms(piece)
    slots = sorted({s for s, _ in terms}, key=lambda s: SLOT_INDEX[s])
    uses_rows = any(rates for _, rates in terms)

    # Levels: 0 for the element's indices, then one per ranged summation
    # loop; a tied index takes the level of the index it is tied to.
    root, level = {}, {}
    for loop in piece.elements:
        root[loop.sym] = loop.sym if loop.tie is None else root[loop.tie]
        level[loop.sym] = 0
    depth = 0
    segments = [[]]  # per level: the tie declarations that open it
    for loop in piece.loops:
        if loop.tie is None:
            depth += 1
            segments.append([loop])
            root[loop.sym], level[loop.sym] = loop.sym, depth
        else:
            segments[-1].append(loop)
            root[loop.sym], level[loop.sym] = root[loop.tie], level[loop.tie]

    # Factors of each term: (level, text), slot first.
    term_factors = []
    for slotname, rates in terms:
        factors = [(0, slotname)]
        for rate, col in (("A", 0), ("B", 1), ("C", 2)):
            if rate in rates:
                combo = {}
                for sym, k in linear(rates[rate], gaps).items():
                    combo[root[sym]] = combo.get(root[sym], 0) + k
                combo = {k: v for k, v in combo.items() if v != 0}
                lv = max(level[sym] for sym in combo)
                arg = linear_cpp(combo)
                arg = arg if len(combo) == 1 and combo[next(iter(combo))] == 1 else "(%s)" % arg
                factors.append((lv, "E[3 * %s%s]" % (arg, "" if col == 0 else " + %d" % col)))
        factors.sort(key=lambda f: f[0])  # stable: slot, then rates A, B, C per level
        term_factors.append(factors)
    term_level = [max(f[0] for f in fs) for fs in term_factors]
    order = sorted(range(len(terms)), key=lambda k: term_level[k])

    lines = ["// %s: %s" % (piece.label(), piece.ordering() or "no index")
             + ("" if piece.ages() < 3 else ", case %d" % piece.case())]
    lines.append("void %s(const M0Frame &f) {" % fname)
    ind = 1

    def emit(text):
        lines.append("  " * ind + text)

    if piece.elements or piece.loops:
        emit("const std::int64_t q = f.q;")
    if piece.region in ("firstColumn", "innerBlock"):
        emit("const std::int64_t dim = q + 1;")
    for sname in slots:
        emit("const double %s = f.values[slot::%s];" % (sname, sname))
    if uses_rows:
        emit("const double *E = f.rows;")
    if piece.term in ("ww", "iw"):
        emit("const double *w = f.weights;")
    if piece.term in ("iw", "ii"):
        emit("const double mu = f.intercept;")
    emit("double *work = f.work;")
    for loop in piece.elements:
        if loop.tie is None:
            emit("for (std::int64_t %s = %s; %s <= %s; ++%s) {"
                 % (loop.sym, loop.lo.cpp(), loop.sym, loop.hi.cpp(), loop.sym))
            ind += 1
        else:
            emit("const std::int64_t %s = %s;" % (loop.sym, loop.tie))
    target = {"cornerElement": "work[0]", "firstRow": "work[x]",
              "firstColumn": "work[x * dim]", "innerBlock": "work[r * dim + c]"}[piece.region]
    emit("double sum = 0.0;")
    if piece.loops:
        emit("bool reached = false;")

    partial = {}   # term -> name of its running product
    vname = None   # running partial sum of V
    for lv, segment in enumerate(segments):
        for loop in segment:
            if loop.tie is None:
                emit("for (std::int64_t %s = %s; %s <= %s; ++%s) {"
                     % (loop.sym, loop.lo.cpp(), loop.sym, loop.hi.cpp(), loop.sym))
                ind += 1
            else:
                emit("const std::int64_t %s = %s;" % (loop.sym, loop.tie))
        last = lv == len(segments) - 1
        # partial products of the terms still open at this level
        values = {}
        for k in order:
            if term_level[k] < lv:
                continue
            new = [t for l, t in term_factors[k] if l == lv]
            if not new:
                continue
            expr = " * ".join(([partial[k]] if k in partial else []) + new)
            if term_level[k] == lv:
                values[k] = expr
            elif " * " not in expr:
                partial[k] = expr  # a bare slot value: nothing to hoist
            else:
                name = "p%d_%d" % (k, lv)
                emit("const double %s = %s;" % (name, expr))
                partial[k] = name
        ks = [k for k in order if term_level[k] == lv]
        corner_iw = piece.term == "iw" and piece.region == "cornerElement"
        if not corner_iw and (ks or (last and vname is not None)):
            parts = ([vname] if vname is not None else []) + [values[k] for k in ks]
            name = "v" if last else "v%d" % lv
            emit("const double %s = %s%s;" % (name, parts[0], "".join(
                "\n" + "  " * (ind + 2) + "+ " + t for t in parts[1:])))
            vname = name
    if piece.term == "ww":
        emit("sum += (w[i] * w[j]) * %s;" % vname)
    elif piece.term == "iw" and piece.region == "cornerElement":
        # Both intercept-weight terms of the corner in one piece.
        emit("sum += w[i] * ((mu + mu) * eg2c);")
    elif piece.term == "iw":
        emit("sum += (mu * w[i]) * %s;" % vname)
    elif vname is None:
        emit("sum += mu * mu;")
    else:
        emit("sum += (mu * mu) * %s;" % vname)
    if piece.loops:
        emit("reached = true;")
    for loop in piece.loops:
        if loop.tie is None:
            ind -= 1
            emit("}")
    emit("if (reached) %s += sum;" % target if piece.loops else "%s += sum;" % target)
    for loop in piece.elements:
        if loop.tie is None:
            ind -= 1
            emit("}")
    lines.append("}")
    return lines


from slots import SLOT_INDEX  # noqa: E402


def generate(pieces):
    out = []
    out.append("// Generated by tools/generate/m0_pieces.py: do not edit by hand; rerun")
    out.append("//   python3 tools/generate/m0_pieces.py --output %s" % OUTPUT)
    out.append("// %d pieces of computeM0cases in execution order. Each piece visits its" % len(pieces))
    out.append("// elements in row-major order, sums its tuples (i ascending, j ascending)")
    out.append("// from 0.0 and adds the sum to the element once, skipping elements it does")
    out.append("// not reach. Rows are E[3*g + k-1] = exp(g*delta*psi_k). The terms of a")
    out.append("// tuple value are ordered by the loop they depend on, and their factors")
    out.append("// likewise, so the partial sums and products that an inner loop does not")
    out.append("// change are formed once outside it.")
    out.append("#include <cstdint>")
    out.append("")
    out.append('#include "matrices/m0cases.h"')
    out.append('#include "moments/coefficient_list.h"')
    out.append("")
    out.append("namespace vestral {")
    out.append("namespace {")
    out.append("")
    fnames = {}
    order = []
    for p in pieces:
        key = (p.region, p.term, p.number)
        if key not in fnames:
            fn = "%s_%s_%d" % (p.region, p.term, p.number)
            fnames[key] = fn
            out += piece_function(p, fn)
            out.append("")
        order.append((fnames[key], p))
    out.append("}  // namespace")
    out.append("")
    out.append("const M0Piece kM0Pieces[kM0PieceCount] = {")
    for fn, p in order:
        out.append('    {%s, "%s", "%s"},' % (fn, p.label(), p.ordering()))
    out.append("};")
    out.append("")
    out.append("}  // namespace vestral")
    return "\n".join(out) + "\n"


# --- check against the reference tables -----------------------------------


def norm(s):
    return (s.replace("\u2212", "-").replace("\u2013", "-").replace("\u2264", "<=")
            .replace("\u2265", ">=").replace(" ", ""))


def read_tables(path):
    tables = {}
    name = None
    with open(path, encoding="utf-8") as fh:
        for line in fh:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                name = line[1:-1]
                tables[name] = []
            elif line.startswith("|") and name is not None:
                cells = [c.strip() for c in line.strip("|").split("|")]
                if cells[0].isdigit():
                    tables[name].append(cells)
    return tables


def swap_rc(s):
    return s.translate(str.maketrans({"r": "c", "c": "r"}))


def eval_condition(cond, env):
    cond = norm(cond)
    if cond == "all":
        return True
    ok = True
    for part in cond.split(","):
        for op in ("<=", ">=", "<", ">", "="):
            if op in part:
                a, b = part.split(op)
                va, vb = eval(a, {}, env), eval(b, {}, env)
                ok = ok and {"<=": va <= vb, ">=": va >= vb, "<": va < vb,
                             ">": va > vb, "=": va == vb}[op]
                break
        else:
            raise ValueError("condition " + cond)
    return ok


def tuples(piece, env):
    """All summation tuples of a piece for one element, in loop order."""
    out = []

    def rec(k, env):
        if k == len(piece.loops):
            out.append(tuple(env[l.sym] for l in piece.loops))
            return
        for v in piece.loops[k].values(env):
            e = dict(env)
            e[piece.loops[k].sym] = v
            rec(k + 1, e)

    rec(0, env)
    return out


def element_envs(piece, q):
    envs = [{"q": q}]
    for loop in piece.elements:
        envs = [dict(e, **{loop.sym: v}) for e in envs for v in loop.values(e)]
    return envs


def check(pieces, tables, maxq):
    errors = []

    def err(msg):
        errors.append(msg)

    by = {}
    for p in pieces:
        by.setdefault((p.region, p.term, p.passno), []).append(p)

    def compare(plist, rows, cols, swap=False):
        if len(plist) != len(rows):
            err("%s: %d pieces, table has %d rows" % (plist[0].label(), len(plist), len(rows)))
            return
        for p, row in zip(plist, rows):
            row = [swap_rc(c) if swap else c for c in row]
            got = {"i": p.loops[0].text() if p.loops else None,
                   "j": p.loops[1].text() if len(p.loops) > 1 else None,
                   "ordering": p.ordering(),
                   "case": None, "W": None, "D": None, "H": None}
            gt = p.gap_text()
            for k, g in enumerate("WDH"[: len(gt)]):
                got[g] = gt[k]
            if p.ages() == 2:
                got["case"] = "equal" if p.case() == 1 else "unequal"
                got["W"] = "-" if p.case() == 1 else gt[0]
            else:
                got["case"] = str(p.case())
            for col, cell in zip(cols, row):
                if col in ("No", "reached", "elements"):
                    continue
                if norm(cell) != norm(got[col]):
                    err("%s: %s is %r, table says %r" % (p.label(), col, got[col], cell))
            if "reached" in cols:
                cond = row[cols.index("reached")]
                for q in range(maxq + 1):
                    for env in element_envs(p, q):
                        if eval_condition(cond, env) != bool(tuples(p, env)):
                            err("%s: reach at q=%d %s differs from %r" % (p.label(), q, env, cond))
                            break

    ww_outer = ["No", "i", "j", "ordering", "reached", "case", "W", "D"]
    iw_outer = ["No", "i", "ordering", "reached", "case", "W"]
    ii_inner = ["No", "ordering", "elements", "case", "W"]
    iw_inner = ["No", "i", "ordering", "reached", "case", "W", "D"]
    ww_inner = ["No", "i", "j", "ordering", "reached", "case", "W", "D", "H"]
    for region in ("firstRow", "firstColumn"):
        compare(by[(region, "ww", 1)], tables["outer weight-weight"], ww_outer)
        for passno in (1, 2):
            compare(by[(region, "iw", passno)], tables["outer intercept-weight"], iw_outer)
    compare(by[("innerBlock", "ii", 1)], tables["inner intercept-intercept"], ii_inner)
    for passno in (1, 2):
        compare(by[("innerBlock", "iw", passno)], tables["inner intercept-weight"], iw_inner)
    ww = by[("innerBlock", "ww", 1)]
    upper = tables["inner weight-weight upper"]
    compare(ww[0:31], upper, ww_inner)
    compare(ww[31:62], upper, ww_inner, swap=True)
    compare(ww[62:75], tables["inner weight-weight diagonal"], ww_inner)
    for p in ww[31:62]:
        if p.part != "lower":
            err("%s is not a lower-part piece" % p.label())

    # The corner, written out: i<j, j<i, i=j, then the intercept terms.
    corner = by[("cornerElement", "ww", 1)]
    for q in range(maxq + 1):
        want = [[(i, j) for i in range(0, q) for j in range(i + 1, q + 1)],
                [(i, j) for i in range(1, q + 1) for j in range(0, i)],
                [(i, i) for i in range(0, q + 1)]]
        for p, w in zip(corner, want):
            if tuples(p, {"q": q}) != w:
                err("%s: tuples at q=%d" % (p.label(), q))
    if [p.ordering() for p in corner] != ["i < j", "j < i", "i = j"]:
        err("corner orderings")

    # Every piece: its tuples form its ordering, case and gaps; the pieces of
    # one term partition all index tuples of every element.
    terms = {}
    for p in pieces:
        terms.setdefault((p.region, p.term, p.passno), []).append(p)
    for key, plist in terms.items():
        for q in range(maxq + 1):
            seen = {}
            for p in plist:
                for env in element_envs(p, q):
                    el = tuple(sorted((k, v) for k, v in env.items() if k != "q"))
                    for t in tuples(p, env):
                        full = dict(env)
                        full.update(zip([l.sym for l in p.loops], t))
                        if any(not (0 <= full[l.sym] <= q) for l in p.loops):
                            err("%s: index outside 0..q" % p.label())
                        seen.setdefault(el, []).append(t)
                        syms = [s for level in p.chain for s in level]
                        ages = [full[s] for s in syms]
                        # chain order must be the actual order of ages
                        for k, level in enumerate(p.chain):
                            if len({full[s] for s in level}) != 1:
                                err("%s: tie broken at %s" % (p.label(), full))
                            if k and full[rep(level)] <= full[rep(p.chain[k - 1])]:
                                err("%s: order broken at %s" % (p.label(), full))
                        srt = sorted(ages)
                        gaps = [b - a for a, b in zip(srt, srt[1:])]
                        for g, expr in zip(gaps, p.gaps()):
                            v = 0 if expr is None else full[expr[0]] - full[expr[1]]
                            if g != v:
                                err("%s: gap %d != %d at %s" % (p.label(), v, g, full))
                            if expr is not None and not (1 <= v <= q):
                                err("%s: gap outside 1..q" % p.label())
            # partition
            p0 = plist[0]
            nsum = len(p0.loops)
            if p0.region == "innerBlock":
                els = [(("c", c), ("r", r)) for r in range(1, q + 1) for c in range(1, q + 1)]
            elif p0.region == "cornerElement":
                els = [()]
            else:
                els = [(("x", x),) for x in range(1, q + 1)]
            full_set = sorted(itertools.product(range(q + 1), repeat=nsum))
            for el in els:
                got = sorted(seen.get(el, []))
                if got != full_set:
                    err("%s: tuples of element %s at q=%d not a partition" % (key, el, q))
    counts = {}
    for p in pieces:
        counts[p.region] = counts.get(p.region, 0) + 1
    want = {"cornerElement": 5, "firstRow": 20, "firstColumn": 20, "innerBlock": 3 + 26 + 75}
    if counts != want:
        err("piece counts %s" % counts)
    return errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--output")
    ap.add_argument("--compare")
    ap.add_argument("--check")
    ap.add_argument("--maxq", type=int, default=8)
    args = ap.parse_args()
    pieces = enumerate_pieces()
    status = 0
    if args.check:
        errors = check(pieces, read_tables(args.check), args.maxq)
        for e in errors[:50]:
            print(e)
        if errors:
            print("%d mismatches" % len(errors))
            status = 1
        else:
            print("%d pieces agree with the tables; partition checked for q = 0..%d"
                  % (len(pieces), args.maxq))
    if args.compare:
        with open(args.compare, encoding="utf-8") as fh:
            committed = fh.read()
        if committed != generate(pieces):
            print("%s is not the generator's current output; rerun\n"
                  "  python3 tools/generate/m0_pieces.py --output %s" % (args.compare, args.compare))
            status = 1
        else:
            print("%s is current" % args.compare)
    if args.output:
        text = generate(pieces)
        with open(args.output, "w", encoding="utf-8", newline="\n") as fh:
            fh.write(text)
    return status


if __name__ == "__main__":
    sys.exit(main())
