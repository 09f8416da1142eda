#!/usr/bin/env python3
"""The calls of host.c from Python through ctypes, printing the same text.

    python3 host.py /path/to/libVESTRAL.so

Every argument goes by address; counts are 32-bit integers. The library
prints its progress and refusal lines with C stdio, which has a buffer of its
own: this script flushes Python's sys.stdout before each such call and the C
buffer after it, so that the two streams keep their order in a pipe.
"""

import ctypes
import math
import sys

DoublePtr = ctypes.POINTER(ctypes.c_double)
IntPtr = ctypes.POINTER(ctypes.c_int32)

lib = ctypes.CDLL(sys.argv[1] if len(sys.argv) > 1 else "libVESTRAL.so.0")
libc = ctypes.CDLL(None)
libc.fflush.argtypes = [ctypes.c_void_p]
libc.fflush.restype = ctypes.c_int

# Evaluators: name and gap arguments, in argument order (a G^(2m) factor takes
# m positions, so EG4G2 has lagD and EG2G4 has lagW).
EVALUATORS = [
    ("EG2", ""), ("EG2G2", "W"), ("EG4", ""), ("EG2G2G2", "WD"), ("EG4G2", "D"),
    ("EG2G4", "W"), ("EG6", ""), ("EG2G2G2G2", "WDH"), ("EG4G2G2", "DH"),
    ("EG2G4G2", "WH"), ("EG6G2", "H"), ("EG2G2G4", "WD"), ("EG4G4", "D"),
    ("EG2G6", "W"), ("EG8", ""),
]
for name, gaps in EVALUATORS:
    getattr(lib, name).argtypes = [DoublePtr] * (len(gaps) + 4)
    getattr(lib, name).restype = None

lib.computeMi_R.argtypes = [IntPtr, IntPtr, IntPtr] + [DoublePtr] * 6
lib.computeMloop.argtypes = [IntPtr, IntPtr] + [DoublePtr] * 6
lib.computeM0cases.argtypes = [IntPtr] + [DoublePtr] * 6
lib.computeMklu.argtypes = [IntPtr, IntPtr] + [DoublePtr] * 4
lib.computeMNcases.argtypes = [IntPtr, IntPtr] + [DoublePtr] * 6
for fn in (lib.computeMi_R, lib.computeMloop, lib.computeM0cases, lib.computeMklu, lib.computeMNcases):
    fn.restype = None


def doubles(*values):
    return (ctypes.c_double * len(values))(*values)


def int32(value):
    return ctypes.byref(ctypes.c_int32(value))


def double(value):
    return ctypes.byref(ctypes.c_double(value))


def output(count):
    """An output buffer filled with NaN, so that a refusal shows."""
    return doubles(*([math.nan] * count))


def printing(call, *args):
    """Call a library function that may print, keeping the text in order."""
    sys.stdout.flush()
    call(*args)
    libc.fflush(None)


def print_matrix(title, m, size):
    print(title)
    for r in range(size):
        print("".join(" % .16e" % m[r * size + c] for c in range(size)))


def print_untouched(call, out):
    print("%s: out %s" % (call, "untouched" if all(math.isnan(x) for x in out) else "written"))


delta = double(1.0)
params = doubles(0.5, 0.0, 0.0, 0.3)  # beta, -, -, phi
psi = doubles(-0.7, -1.31, -1.803, -2.1439)
gap = {"W": 1.0, "D": 2.0, "H": 3.0}  # start-to-start

print("P1: beta 0.5, phi 0.3, psi -0.7 -1.31 -1.803 -2.1439, delta 1")
print("joint moments at lagW 1, lagD 2, lagH 3:")
for name, gaps in EVALUATORS:
    value = ctypes.c_double()
    getattr(lib, name)(*[double(gap[g]) for g in gaps], delta, params, psi, ctypes.byref(value))
    print("%-9s = %.17g" % (name, value.value))

# e_t = intercept + sum_k w_k G^2_{t-k}, f_t = e_t (1, G^2_{t-1}, G^2_{t-2}).
q, n, size = 2, 6, 3
weights = doubles(1.0, -0.6, -0.2)
intercept = double(-0.1)

m0 = output(size * size)
lib.computeMi_R(int32(0), int32(q), int32(n), delta, params, psi, weights, intercept, m0)
print_matrix("M_0 (q = 2, n = 6), computeMi_R at lag 0:", m0, size)
m0closed = output(size * size)
lib.computeM0cases(int32(q), delta, params, psi, weights, intercept, m0closed)
print_matrix("M_0, computeM0cases:", m0closed, size)
long_run = output(size * size)
printing(lib.computeMloop, int32(q), int32(n), delta, params, psi, weights, intercept, long_run)
print_matrix("long-run matrix, computeMloop:", long_run, size)

# The loop's own grouping: sum = (M_a + M_a^T) + sum over a = 1..n-q-1.
lag_sum = list(m0)
for a in range(1, n - q):
    ma = output(size * size)
    lib.computeMi_R(int32(a), int32(q), int32(n), delta, params, psi, weights, intercept, ma)
    for r in range(size):
        for c in range(size):
            lag_sum[r * size + c] = (ma[r * size + c] + ma[c * size + r]) + lag_sum[r * size + c]
print_matrix("long-run matrix, computeMi_R over the lags:", lag_sum, size)

# Without a loop over lags: M_0 + (S + S^T), S = sum of the M_a for a >= 1.
s = output(size * size)
lib.computeMNcases(int32(q), int32(n), delta, params, psi, weights, intercept, s)
print_matrix("lag sum S, computeMNcases:", s, size)
closed = [m0closed[r * size + c] + (s[r * size + c] + s[c * size + r])
          for r in range(size) for c in range(size)]
print_matrix("long-run matrix, computeM0cases + computeMNcases:", closed, size)

mklu = output(3 * 3)
lib.computeMklu(int32(1), int32(4), delta, params, psi, mklu)
print_matrix("long-run covariance (q = 1, n = 4), computeMklu:", mklu, 3)

# Refusals: one line on standard output, out left as filled.
refused = output(9)
printing(lib.computeMloop, int32(q), int32(2), delta, params, psi, weights, intercept, refused)
print_untouched("computeMloop(q = 2, n = 2)", refused)
refused = output(9)
printing(lib.computeMi_R, int32(4), int32(q), int32(n), delta, params, psi, weights, intercept, refused)
print_untouched("computeMi_R(lag = 4, q = 2, n = 6)", refused)
refused = output(9)
printing(lib.computeMNcases, int32(q), int32(2), delta, params, psi, weights, intercept, refused)
print_untouched("computeMNcases(q = 2, n = 2)", refused)
