#!/usr/bin/env python3
"""Reference tables of the accumulation pieces of computeMNcases.

computeMNcases returns the lag sum S = sum_{a=1..N} ((K-a)/K) E[f_0 f_a^T],
N = n-q-1, K = N+1, without visiting the lags. Every term of the lag-a
expectation is a weight product times a joint moment of squared increments
at grid indices that are fixed (written -x: from f_0 and e_0) or rise with
the lag (written a-x: from f_a and e_a). An accumulation piece sums, over a
fixed set of (element, summation indices, lag) combinations, one order case
of one term: the ascending chain of the term's grid indices, with '=' between
coincident ones, e.g. `a-c < -u < a-v < -r`.

The table file has one row per piece (piece 2: one row per part), in
execution order; '#' starts a comment line or a trailing comment:

  | piece | term | elements | indices | lags | order | case | minq |

  piece     execution number, 1..154.
  term      term id (below); it fixes the variables and the grid indices.
  elements  ranges `x = LO..HI` of the element variables, in the order of
            the term, then optional conditions, separated by ';'; `-` for
            the corner. Element sets are those of long samples.
  indices   conditions on the summation indices (Python expressions,
            chained comparisons allowed), separated by ';'; every index
            also runs over 0..q. `-` when the term has no index.
  lags      `head 1..HI`, `middle LO..HI`, `tail LO..N`, `crossing A` (the
            single lag A) or `every` (all lags 1..N). Segments are clipped
            to 1..N; a crossing counts only when 1 <= A <= N.
  order     the order case, or `const` for a term without grid indices.
  case      coincidence case of the moment. Four indices, gaps H, D, W from
            the bottom: (W==0) + 2(D==0) + 4(H==0). Three, gaps D, W from
            the bottom: (W==0) + 2(D==0). Two: 0 distinct, 1 equal. `-` for
            constants.
  minq      smallest q at which the piece has a term, or `-`.

Expressions use q, N, the term's variables, `min`, `max` and `//`. A
trailing comment `# idle: COND` names the elements of the set that have no
term (COND in the element variables; they must lie in the set).

Term ids: element variables; index variables; grid indices.

  corner-ww   -; i, j; a-i, -j              weight product of S[0][0]
  corner-iw   -; j; none                    2 mu w_j eg2c
  corner-ii   -; -; none                    mu^2
  col-ww      h; j, k; -h, -k, a-j          S[h][0]: m6(-h, -k, a-j)
  col-iwm     h; j; a-j, -h                 moving part m4(a+h-j)
  col-iwc     h; j; -j, -h                  lag-independent part m4(h-j)
  col-ii      h; -; none                    eg2c mu^2
  row-ww      j; s, t; a-s, -t, a-j         S[0][j]: m6(a-s, -t, a-j)
  row-iwm     j; s; -s, a-j                 moving part m4(s+a-j)
  row-iwc     j; s; a-s, a-j                lag-independent part m4(s-j)
  row-ii      j; -; none                    eg2c mu^2
  inner-ii    r, c; -; -r, a-c              S[r][c]: mu^2 m4(c-r-a)
  inner-iw1   r, c; v; a-v, -r, a-c         mu w_v m6(a-v, -r, a-c)
  inner-iw2   r, c; u; -u, -r, a-c          mu w_u m6(-u, -r, a-c)
  inner-ww    r, c; u, v; -u, a-v, -r, a-c  w_u w_v m8(-u, a-v, -r, a-c)

A claim is (term, element tuple, index tuple, lag). `--check PATH`, for
q = 0..9 and N = 0..2q+4:
  (a) the rows of each term claim every combination of its region (elements
      1..q, indices 0..q, lags 1..N) exactly once;
  (b) every claim has the row's order case, and the row's moment case is
      that of its order case;
  (c) no combination outside a row's element set satisfies the row's
      indices and lags;
  (d) at N = 3q+3 each row has its first claim at its minq;
  (e) element sets and index regions are tight: every element of a set and
      every index tuple of a region has a lag, at every N >= 1 where the
      field names N, else at N = 3q+3 (idle elements excepted).
"""

import argparse
import re
import sys
import time

TERMS = {
    "corner-ww": ((), ("i", "j"), ("a-i", "-j")),
    "corner-iw": ((), ("j",), ()),
    "corner-ii": ((), (), ()),
    "col-ww": (("h",), ("j", "k"), ("-h", "-k", "a-j")),
    "col-iwm": (("h",), ("j",), ("a-j", "-h")),
    "col-iwc": (("h",), ("j",), ("-j", "-h")),
    "col-ii": (("h",), (), ()),
    "row-ww": (("j",), ("s", "t"), ("a-s", "-t", "a-j")),
    "row-iwm": (("j",), ("s",), ("-s", "a-j")),
    "row-iwc": (("j",), ("s",), ("a-s", "a-j")),
    "row-ii": (("j",), (), ()),
    "inner-ii": (("r", "c"), (), ("-r", "a-c")),
    "inner-iw1": (("r", "c"), ("v",), ("a-v", "-r", "a-c")),
    "inner-iw2": (("r", "c"), ("u",), ("-u", "-r", "a-c")),
    "inner-ww": (("r", "c"), ("u", "v"), ("-u", "a-v", "-r", "a-c")),
}

MAXQ = 9
COLUMNS = ("piece", "term", "elements", "indices", "lags", "order", "case", "minq")
LAGS = re.compile(r"^(head|middle|tail)\s+(.+?)\.\.(.+)$|^(crossing)\s+(.+)$|^(every)$")
RANGE = re.compile(r"^([a-z])\s*=\s*([^=].*?)\.\.(.+)$")


class TableError(Exception):
    pass


def _expr(text, names, where):
    """The expression in brackets, after checking the names it uses."""
    for name in re.findall(r"[A-Za-z_]\w*", text):
        if name not in names and name not in ("min", "max", "and", "or", "not"):
            raise TableError("%s: unknown name %r in %r" % (where, name, text))
    return "(%s)" % text


def _compile(lines, name):
    space = {"min": min, "max": max, "range": range, "__builtins__": {}}
    exec(compile("\n".join(lines), "<%s>" % name, "exec"), space)
    return space[name]


def _tuple(names):
    return "(%s)" % "".join(v + ", " for v in names)


def parse_order(text):
    """`a-c < -r = -u` -> (frozenset({'a-c'}), frozenset({'-r', '-u'}));
    None for `const`."""
    if text == "const":
        return None
    return tuple(frozenset(x.strip() for x in level.split("=")) for level in text.split("<"))


def chain_case(chain):
    """Moment case of an order case: bit k set when the k-th gap from the
    top is zero."""
    if chain is None:
        return None
    flat = [k for k, level in enumerate(chain) for _ in level]
    ties = [x == y for x, y in zip(flat, flat[1:])]
    if len(ties) == 1:
        return int(ties[0])
    return sum(1 << k for k, tie in enumerate(reversed(ties)) if tie)


class Row:
    def __init__(self, line, lineno):
        self.line, self.lineno = line.rstrip("\n"), lineno
        body, _, note = line.partition("#")
        cells = [x.strip() for x in body.strip().strip("|").split("|")]
        if len(cells) != len(COLUMNS):
            raise TableError("line %d: %d columns, expected %d" % (lineno, len(cells), len(COLUMNS)))
        for key, value in zip(COLUMNS, cells):
            setattr(self, key, value)
        where = "line %d" % lineno
        self.piece = int(self.piece)
        if self.term not in TERMS:
            raise TableError("%s: unknown term %r" % (where, self.term))
        evars, ivars, labels = TERMS[self.term]
        self.case = None if self.case == "-" else int(self.case)
        self.minq = None if self.minq == "-" else int(self.minq)
        self.chain = parse_order(self.order)
        listed = sorted(lab for level in self.chain or () for lab in level)
        if listed != sorted(labels):
            raise TableError("%s: order %r does not list the grid indices %s" % (where, self.order, labels))
        self.elements_name_N = "N" in re.findall(r"\w+", self.elements)
        self.indices_name_N = "N" in re.findall(r"\w+", self.indices)

        # Element set: nested ranges in the term's order, then conditions.
        names, loops, conds = {"q", "N"}, [], []
        for item in [] if self.elements == "-" else [x.strip() for x in self.elements.split(";")]:
            m = RANGE.match(item)
            if m and not conds and len(loops) < len(evars) and m.group(1) == evars[len(loops)]:
                loops.append("for %s in range(%s, %s + 1):" % (
                    m.group(1), _expr(m.group(2), names, where), _expr(m.group(3), names, where)))
                names.add(m.group(1))
            elif m or len(loops) < len(evars):
                raise TableError("%s: elements %r, expected ranges of %s" % (where, self.elements, evars))
            else:
                conds.append(_expr(item, names, where))
        if len(loops) != len(evars):
            raise TableError("%s: elements %r, expected ranges of %s" % (where, self.elements, evars))
        if conds:
            loops.append("if %s:" % " and ".join(conds))
        self._elements = _compile(
            ["def elements(q, N):", "    out = []"]
            + ["    " * (k + 1) + x for k, x in enumerate(loops)]
            + ["    " * (len(loops) + 1) + "out.append(%s)" % _tuple(evars), "    return out"],
            "elements")

        # Index region of one element, and its lags.
        if bool(ivars) == (self.indices == "-"):
            raise TableError("%s: indices %r for index variables %s" % (where, self.indices, ivars))
        names = {"q", "N"} | set(evars) | set(ivars)
        loops = ["for %s in range(q + 1):" % v for v in ivars]
        if ivars:
            loops.append("if %s:" % " and ".join(_expr(x.strip(), names, where) for x in self.indices.split(";")))
        m = LAGS.match(self.lags)
        if not m:
            raise TableError("%s: lags %r" % (where, self.lags))
        if m.group(1):
            self.kind, lo, hi = m.group(1), m.group(2).strip(), m.group(3).strip()
            if self.kind == "head" and lo != "1" or self.kind == "tail" and hi != "N":
                raise TableError("%s: %s segment %r" % (where, self.kind, self.lags))
            lags = ["for a in range(max(%s, 1), min(%s, N) + 1):" % (
                _expr(lo, names, where), _expr(hi, names, where))]
        elif m.group(4):
            self.kind = "crossing"
            cross = _expr(m.group(5), names, where)
            lags = ["for a in range(max(%s, 1), min(%s, N) + 1):" % (cross, cross)]
        else:
            self.kind = "every"
            lags = ["for a in range(1, N + 1):"]
        args = "q, N" + "".join(", " + v for v in evars)
        self._region = _compile(
            ["def region(%s):" % args, "    out = []"]
            + ["    " * (k + 1) + x for k, x in enumerate(loops)]
            + ["    " * (len(loops) + 1) + "out.append(%s)" % _tuple(ivars), "    return out"],
            "region")
        loops += lags
        self._claims = _compile(
            ["def claims(%s):" % args, "    out = []"]
            + ["    " * (k + 1) + x for k, x in enumerate(loops)]
            + ["    " * (len(loops) + 1) + "out.append((%r, %s, %s, a))" % (
                self.term, _tuple(evars), _tuple(ivars)), "    return out"],
            "claims")

        # The order case as a chained comparison of the grid indices: true
        # exactly when the sorted grid indices form this chain.
        test = " < ".join(" == ".join("(%s)" % x for x in sorted(level)) for level in self.chain or ())
        self.order_ok = _compile(
            ["def order_ok(e, i, a):", "    %s = e" % _tuple(evars), "    %s = i" % _tuple(ivars),
             "    return %s" % (test or "True")], "order_ok")

        note = note.strip()
        self.idle = None
        if note.startswith("idle:"):
            self.idle = _compile(["def idle(%s):" % ", ".join(evars),
                                  "    return %s" % _expr(note[5:].strip(), set(evars), where)], "idle")

    def name(self):
        return "piece %d (line %d)" % (self.piece, self.lineno)

    def element_set(self, q, N):
        return self._elements(q, N)

    def region_at(self, q, N, element):
        return self._region(q, N, *element)

    def claims_at(self, q, N, element):
        return self._claims(q, N, *element)


def load(path):
    rows = []
    with open(path, encoding="ascii") as f:
        for lineno, line in enumerate(f, 1):
            s = line.strip()
            if s and not s.startswith("#") and not s.startswith("|---") and not s.startswith("| piece "):
                rows.append(Row(line, lineno))
    return rows


def claims(row, q, N):
    """The set of (term, element, indices, lag) that the row sums."""
    out = set()
    for e in row.element_set(q, N):
        out.update(row.claims_at(q, N, e))
    return out


def region(term, q):
    """Every element of the term's region."""
    evars = TERMS[term][0]
    out = [()]
    for _ in evars:
        out = [t + (x,) for t in out for x in range(1, q + 1)]
    return out


def all_indices(term, q):
    out = [()]
    for _ in TERMS[term][1]:
        out = [t + (x,) for t in out for x in range(q + 1)]
    return out


def grid(term, element, indices, a):
    """[(label, value)] of the term's grid indices."""
    evars, ivars, labels = TERMS[term]
    env = dict(zip(evars + ivars, element + indices))
    return [(lab, a - env[lab[2:]] if lab.startswith("a-") else -env[lab[1:]]) for lab in labels]


def actual_chain(term, element, indices, a):
    """Ascending levels (frozensets of labels) of the grid indices; None for
    a term without grid indices."""
    levels, last = [], None
    for lab, val in sorted(grid(term, element, indices, a), key=lambda x: x[1]):
        if levels and val == last:
            levels[-1].add(lab)
        else:
            levels.append({lab})
        last = val
    return tuple(frozenset(x) for x in levels) if levels else None


def actual_case(term, element, indices, a):
    vals = sorted(v for _, v in grid(term, element, indices, a))
    gaps = [y - x for x, y in zip(vals, vals[1:])]
    if len(gaps) <= 1:
        return int(gaps[0] == 0) if gaps else None
    # Gaps from the bottom (H,) D, W; W weighs 1, D 2, H 4.
    return sum(1 << k for k, g in enumerate(reversed(gaps)) if g == 0)


def chain_text(chain):
    if chain is None:
        return "const"
    return " < ".join(" = ".join(sorted(level)) for level in chain)


def claim_text(claim):
    term, e, i, a = claim
    evars, ivars, _ = TERMS[term]
    out = term
    if evars:
        out += " element %s=%s" % (",".join(evars), ",".join(map(str, e)))
    if ivars:
        out += " indices %s=%s" % (",".join(ivars), ",".join(map(str, i)))
    return out + " lag %d" % a


class Report:
    LIMIT = 12

    def __init__(self):
        self.counts = {}

    def fail(self, kind, text):
        self.counts[kind] = self.counts.get(kind, 0) + 1
        if self.counts[kind] <= self.LIMIT:
            print("FAIL %s: %s" % (kind, text))


def tightness(rep, row, q, N, e, found, elements, indices):
    """(e): the element has a claim, and so has every tuple of its region."""
    where = "%s at q=%d, N=%d" % (row.name(), q, N)
    idle = row.idle is not None and row.idle(*e)
    if elements and row.elements != "-" and bool(found) == idle:
        rep.fail("tight", "%s: element %s %s" % (where, e, "stated idle has claims" if idle else "has no claim"))
    if indices and found:
        with_lags = {cl[2] for cl in found}
        for i in row.region_at(q, N, e):
            if i not in with_lags:
                rep.fail("tight", "%s: element %s, indices %s have no lag" % (where, e, i))


def check(rows):
    rep = Report()
    pieces = sorted({r.piece for r in rows})
    if pieces != list(range(1, 155)) or [r.piece for r in rows] != sorted(r.piece for r in rows):
        rep.fail("rows", "pieces not 1..154 in order: %s" % pieces)
    by_term = {t: [r for r in rows if r.term == t] for t in TERMS}
    for row in rows:
        if row.case != chain_case(row.chain):
            rep.fail("case", "%s: case %s, order %s has case %s" % (row.name(), row.case, row.order,
                                                                    chain_case(row.chain)))
    nclaims, cased = 0, set()
    for q in range(MAXQ + 1):
        for N in range(2 * q + 5):
            for t, rs in by_term.items():
                full, owner = set(region(t, q)), {}
                for row in rs:
                    inside = set(row.element_set(q, N))
                    for e in sorted(inside - full):
                        rep.fail("elements", "%s: element %s outside 1..%d (q=%d, N=%d)" % (row.name(), e, q, q, N))
                    for e in sorted(full - inside):
                        for cl in row.claims_at(q, N, e):
                            rep.fail("elements", "%s reaches %s outside its element set (q=%d, N=%d)"
                                     % (row.name(), claim_text(cl), q, N))
                    for e in sorted(inside & full):
                        found = row.claims_at(q, N, e)
                        if N:
                            tightness(rep, row, q, N, e, found, row.elements_name_N, row.indices_name_N)
                        for cl in found:
                            nclaims += 1
                            if not row.order_ok(*cl[1:]):
                                rep.fail("order", "%s claims %s with order %s, not %s (q=%d, N=%d)"
                                         % (row.name(), claim_text(cl), chain_text(actual_chain(*cl)),
                                            row.order, q, N))
                            elif row not in cased:
                                # the case follows from the order: one claim per row suffices
                                cased.add(row)
                                if actual_case(*cl) != row.case:
                                    rep.fail("case", "%s claims %s with case %s, not %s (q=%d, N=%d)"
                                             % (row.name(), claim_text(cl), actual_case(*cl), row.case, q, N))
                            if cl in owner:
                                rep.fail("duplicate", "%s and %s both claim %s (q=%d, N=%d)"
                                         % (owner[cl].name(), row.name(), claim_text(cl), q, N))
                            else:
                                owner[cl] = row
                if len(owner) < len(full) * len(all_indices(t, q)) * N:
                    for e in sorted(full):
                        for i in all_indices(t, q):
                            for a in range(1, N + 1):
                                if (t, e, i, a) not in owner:
                                    ch = actual_chain(t, e, i, a)
                                    rep.fail("gap", "no row claims %s, order %s (q=%d, N=%d); rows of that order: %s"
                                             % (claim_text((t, e, i, a)), chain_text(ch), q, N,
                                                [r.piece for r in rs if r.chain == ch] or "none"))
    # Long samples: smallest q, and tightness of the fields without N.
    for row in rows:
        first = None
        for q in range(MAXQ + 1):
            N = 3 * q + 3
            inside = row.element_set(q, N)
            for e in region(row.term, q) if row.idle else ():
                if row.idle(*e) and e not in inside:
                    rep.fail("tight", "%s at q=%d: idle element %s is not in the set" % (row.name(), q, e))
            for e in inside:
                found = row.claims_at(q, N, e)
                tightness(rep, row, q, N, e, found, not row.elements_name_N, not row.indices_name_N)
                if found and first is None:
                    first = q
        if row not in cased:
            rep.fail("case", "%s has no claim" % row.name())
        if row.minq is not None and first != row.minq:
            rep.fail("minq", "%s has its first claim at q=%s, the table says %d" % (row.name(), first, row.minq))
    return rep, nclaims


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", metavar="PATH", required=True, help="table file to check")
    args = ap.parse_args()
    t0 = time.time()
    try:
        rows = load(args.check)
    except (TableError, ValueError, SyntaxError) as e:
        print("FAIL table: %s" % e)
        return 1
    rep, nclaims = check(rows)
    print("%d rows, %d pieces; q = 0..%d, N = 0..2q+4: %d claims in %.1f s"
          % (len(rows), len({r.piece for r in rows}), MAXQ, nclaims, time.time() - t0))
    if rep.counts:
        print("FAILED: " + ", ".join("%d %s" % (n, k) for k, n in sorted(rep.counts.items())))
        return 1
    print("OK: partition, order and moment cases, element sets, tightness and smallest q agree")
    return 0


if __name__ == "__main__":
    sys.exit(main())
