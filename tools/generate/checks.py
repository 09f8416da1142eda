#!/usr/bin/env python3
"""Identity checks of the generated closed forms.

* Where a closed form is published in full, the generator's result (beta^K
  times its factors) equals it exactly at random rational points, the
  exponentials x1, x2, x3 taken as independent variables (exponential
  polynomials with distinct exponents are independent, so this is the
  identity of the two functions of delta).
* The collected forms at P1 (every exponential with the coefficients of its
  powers of delta) reproduce the published reference tables, exactly where
  an entry is 0 or a stated rational, to 12 digits elsewhere.
* The exponentials and degrees of every collected form, the order at which
  each coefficient vanishes at delta = 0 and the published starting
  coefficients of the small-delta expansions.

Usage:
    checks.py                    derive the factors and run every check
"""

import os
import random
import sys
from fractions import Fraction
from math import factorial

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import sympy as sp  # noqa: E402

import derive as D  # noqa: E402
import generate as G  # noqa: E402

b, ph, p1, p2, p3, p4, d, x1, x2, x3 = sp.symbols("beta phi psi1 psi2 psi3 psi4 delta x1 x2 x3")
R = sp.Rational

K1 = 4 * p1**2 - 2 * p1 * p2 - 3 * p1 * ph + p2 * ph
K2 = (6 * ph * p1 * (2 * p1 - p2) * ((p1 * d - 1) * x1 + 1) + p1**2 * (2 * p1 - p2) * (x1 - 1)
      - 3 * ph**2 * (p1**2 * d * (1 + 3 * x1) + 2 * p2 * (x1 - 1) - p1 * ((p2 * d + 4) * x1 + p2 * d - 4)))
K4 = p1 * (x2 - 1) - p2 * (x1 - 1)
K3 = p1 * (2 * p1**2 - 3 * p1 * p2 + p2**2) * (x2 - 1) - 6 * ph * (2 * p1 - p2) * K4 + 6 * ph**2 * K4
K5 = (3 * p2 - p3) * p2 - (2 * p2 + p3) * p1 + p1**2
K6 = (p3 - 4 * p2) * p1 + ph * (5 * p2 - 3 * p1 - 2 * p3) + (p3 - p2) * p2 + 3 * p1**2
K7 = (4 * p3 - p4) * p3 - (p4 + 4 * p3) * p2 + (3 * p4 + 4 * p2 - 4 * p3) * p1

# The polynomial F of E[G^2 G^4], term AW.
F0 = (p1 - p2)**2 * (p1**2 * (-36 * p1**3 - 15 * p1**2 * p2 + 12 * p1 * p2**2 - 12 * p1**2 * p3
                              + 35 * p1 * p2 * p3 - 13 * p2**2 * p3)
                     + 6 * ph * (3 * p1 - ph) * (3 * p1**3 + p1**2 * p3 - 3 * p1 * p2 * p3 + p2**2 * p3))
F1 = -3 * p1 * p2 * p3 * ph * (p1 - p2)**2 * (2 * p1 - p2) * (2 * p1 - ph)
F3 = 3 * p1 * p2 * p3 * (p1 - p2) * (2 * p1 - p2) * (2 * p1 - ph) * K1
F4 = 6 * p1**4 * (p1 + p2 - ph) * (2 * p1 - p2 - ph) * (3 * p1 - 3 * p2 + p3)
F2 = -F0 - F4

# The polynomial N of E[G^6].
N_4 = 10 * p2**2 * (-2 * p1**3 * p3 * (p1 - p2) * (2 * p1 - p2)**2
                    + p1**2 * ph * (39 * p1**4 - 30 * p1**3 * p2 - 21 * p1**2 * p2**2 + 12 * p1 * p2**3
                                    + 117 * p1**3 * p3 - 205 * p1**2 * p2 * p3 + 126 * p1 * p2**2 * p3
                                    - 26 * p2**3 * p3)
                    + 6 * ph**2 * (3 * p1 - ph) * (-3 * p1**4 + 3 * p1**3 * p2 - 9 * p1**3 * p3
                                                   + 16 * p1**2 * p2 * p3 - 10 * p1 * p2**2 * p3
                                                   + 2 * p2**3 * p3))
N_5 = -30 * p1 * p2**2 * p3 * ph * (p1 - p2) * (2 * p1 - p2) * (2 * p1 - ph) * K1
N_6 = 10 * p1**5 * (p1 + p2 - ph) * (3 * p1 - 3 * p2 + p3) * ((2 * p1 - p2) * (p1 - p2)
                                                              - 6 * ph * (2 * p1 - p2 - ph))
N_0 = -N_4 - N_6
N_1 = 2 * p1 * p2 * (p1 - p2)**2 * (
    2 * p1**3 * (-15 * p1**3 - 6 * p1**2 * p2 + 6 * p1 * p2**2 - 5 * p1**2 * p3 + 13 * p1 * p2 * p3
                 - 5 * p2**2 * p3)
    + 10 * p1**2 * ph * (21 * p1**3 + 6 * p1**2 * p2 - 6 * p1 * p2**2 + 7 * p1**2 * p3
                         - 19 * p1 * p2 * p3 + 7 * p2**2 * p3)
    + 30 * p1 * ph**2 * (-9 * p1**3 - 3 * p1**2 * p3 + 11 * p1 * p2 * p3 - 4 * p2**2 * p3)
    + 15 * ph**3 * (6 * p1**3 + 2 * p1**2 * p3 - 8 * p1 * p2 * p3 + 3 * p2**2 * p3))
N_2 = 10 * p1**2 * p2**2 * p3 * ph * (p1 - p2)**2 * (2 * p1 - p2) * (-p1**2 + 6 * p1 * ph - 3 * ph**2)
N_3 = 5 * p1**3 * p2**3 * p3 * ph**3 * (p1 - p2)**2

# The polynomial U of E[G^2 G^2 G^4], term AWBD.
A1 = (-27 * p1**4 + 9 * p1**3 * p2 - 18 * p1**3 * p3 + 27 * p1**2 * p2**2 - 27 * p1**2 * p2 * p3
      - p1**2 * p3**2 - 9 * p1 * p2**3 + 24 * p1 * p2**2 * p3 + 5 * p1 * p2 * p3**2 - 18 * p2**3 * p3
      + 6 * p2**2 * p3**2)
A2 = (18 * p1**4 - 15 * p1**3 * p2 + 12 * p1**3 * p3 - 6 * p1**2 * p2**2 - 2 * p1**2 * p3**2
      + 3 * p1 * p2**3 + 3 * p1 * p2**2 * p3 - 3 * p1 * p2 * p3**2 + 3 * p2**3 * p3 - p2**2 * p3**2)
A3 = (-9 * p1**3 + 12 * p1**2 * p2 - 6 * p1**2 * p3 - 3 * p1 * p2**2 + 3 * p1 * p2 * p3 + p1 * p3**2
      - 3 * p2**2 * p3 + p2 * p3**2)
U0 = (p1 - p2)**2 * (p1 - p3) * (p2 - p3)**2 * (
    6 * p1**2 * p2 * (p1 - p2) * (4 * p3**2 - 5 * p2 * p3 - 6 * p1 * p2 - 6 * p1**2 + 6 * ph * (2 * p1 + p2)
                                  - 6 * ph**2)
    + p4 * (p1 * A1 + 3 * ph * A2 + 3 * ph**2 * A3))
U1 = 3 * p2 * p3**2 * p4 * (p2 - p3)**2 * (2 * p1 - p2) * (2 * p1 - ph) * (p2 - ph) * K5
U3 = 9 * p1**2 * p2**2 * (p1 - p2)**3 * (p1 + p3 - ph) * (p1 + p2 - p3 - ph) * K7
U4 = (-3 * ph * p1 * p2 * p3 * p4 * (p1 - p2)**2 * (p1 - p3) * (p2 - p3)**2 * (p1 + p2 - ph)
      * (3 * p1 - 3 * p2 + p3))
U5 = (3 * p1**2 * p2 * p3 * p4 * (p1 - p2) * (p1 - p3) * (p2 - p3) * (p1 + p2 - ph)
      * (3 * p1 - 3 * p2 + p3) * K6)
U = U0 * (1 - x2) + U1 * (x1 - x2) + U3 * (x3 - x2) + (U4 + U5 * x2) * d

J3s = 3 * p1 - 3 * p2 + p3  # the jump term J3

PUBLISHED = {
    "ComputeEG2c": -b * d / p1,
    "ComputeEG2G2cAW": -b**2 * (2 * p1 - p2) * (2 * p1 - ph) / x1 * (x1 - 1)**2 / (p1**4 * p2 * ph),
    "ComputeEG4c": b**2 / (p1**4 * p2 * ph**2) * (
        12 * ph * p1 * (2 * p1 - p2) * (p1 * d + 1 - x1)
        + 3 * ph**2 * (p1**2 * p2 * d**2 - 4 * p1**2 * d - 2 * p2 * (x1 - 1) + 2 * p1 * (2 * x1 + p2 * d - 2))
        + 2 * p1**3 * d * (p2 - 2 * p1)),
    "ComputeEG2G2G2cAWAD": (b**3 * d * (2 * p1 - p2) * (2 * p1 - ph) * K1 * (x1 - 1)**2 / x1
                            / (p1**5 * p2 * (p1 - p2) * ph**2)),
    "ComputeEG2G2G2cAWBD": (2 * b**3 * (2 * p1 - p2 - ph) * (p1 + p2 - ph) * J3s * (x1 - 1) * (x2 - 1)
                            * (x2 - x1) / (x1 * x2) / (p1**2 * p2**2 * p3 * (p1 - p2)**2 * ph**2)),
    "ComputeEG4G2cAD": (2 * b**3 * (2 * p1 - ph) * (2 * p1 - p2) * (x1 - 1) / x1 * K2
                        / (p1**6 * p2 * (p1 - p2) * ph**3)),
    "ComputeEG4G2cBD": (2 * b**3 * (3 * p2 - 3 * p1 - p3) * (p1 + p2 - ph) * (x2 - 1) / x2 * K3
                        / (p1**2 * p2**3 * p3 * (p1 - p2)**2 * ph**3)),
    "ComputeEG2G4cAW": (2 * b**3 * (x1 - 1) / x1 * (F0 + F1 * d + (F2 + F3 * d) * x1 + F4 * x2)
                        / (p1**6 * p2**2 * (p1 - p2)**2 * ph**2 * p3)),
    "ComputeEG6c": (-3 * b**3 * (N_0 + N_1 * d + N_2 * d**2 + N_3 * d**3 + (N_4 + N_5 * d) * x1 + N_6 * x2)
                    / (p1**6 * p2**3 * p3 * (p1 - p2)**2 * ph**3)),
    "ComputeEG2G2G2G2cAWADAH": (-b**4 * d**2 * (2 * p1 - p2) * (2 * p1 - ph) * K1**2 * (x1 - 1)**2 / x1
                                / (p1**6 * p2 * (p1 - p2)**2 * ph**3)),
    "ComputeEG2G2G2G2cAWADBH": (2 * b**4 * d * K1 * (2 * p1 - p2 - ph) * (p1 + p2 - ph) * J3s * (x1 - 1)
                                * (x2 - 1) * (x1 - x2) / (x1 * x2)
                                / (p1**3 * p2**2 * p3 * (p1 - p2)**3 * ph**3)),
    "ComputeEG2G2G2G2cAWAHBD": (2 * b**4 * (p2 - ph) * (2 * p1 - p2 - ph) * (2 * p1 - p2) * (2 * p1 - ph) * K5
                                * (x1 - x2)**2 * (x1 - 1)**2 / (x1**2 * x2)
                                / (p1**4 * p2**2 * (p1 - p2)**4 * (p1 - p3) * ph**3)),
    "ComputeEG2G2G2G2cAWBDBH": (2 * b**4 * d * K6 * (2 * p1 - p2 - ph) * (p1 + p2 - ph) * J3s * (x1 - x2)
                                * (x1 - 1) * (x2 - 1) / (x1 * x2)
                                / (p1**2 * p2**2 * p3 * (p1 - p2)**3 * (p2 - p3) * ph**3)),
    "ComputeEG2G2G2G2cAWBDCH": (-6 * b**4 * K7 * (2 * p1 - p2 - ph) * (p1 + p2 - p3 - ph) * (p1 + p3 - ph)
                                * (x1 - 1) * (x1 - x2) * (x2 - x3) * (x3 - 1) / (x1 * x2 * x3)
                                / (p1**2 * p2 * p3**2 * p4 * (p1 - p2) * (p1 - p3) * (p2 - p3)**2 * ph**3)),
    "ComputeEG4G2G2cADAH": (-2 * b**4 * d * (2 * p1 - ph) * (2 * p1 - p2) * K1 * (x1 - 1) / x1 * K2
                            / (p1**7 * p2 * (p1 - p2)**2 * ph**4)),
    "ComputeEG4G2G2cADBH": (-4 * b**4 * (2 * p1 - p2 - ph) * (p1 + p2 - ph) * J3s * (x2 - 1) * (x2 - x1)
                            / (x1 * x2) * K2 / (p1**4 * p2**2 * p3 * (p1 - p2)**3 * ph**4)),
    "ComputeEG4G2G2cAHBD": (2 * b**4 * (p2 - ph) * (2 * p1 - ph) * (2 * p1 - p2) * K5 * (x1 - 1) * (x1 - x2)
                            / (x1 * x2) * K3 / (p1**4 * p2**3 * (p1 - p2)**4 * (p1 - p3) * ph**4)),
    "ComputeEG4G2G2cBDBH": (2 * b**4 * d * (p1 + p2 - ph) * J3s * K6 * (x2 - 1) / x2 * K3
                            / (p1**2 * p2**3 * p3 * (p1 - p2)**3 * (p2 - p3) * ph**4)),
    "ComputeEG4G2G2cBDCH": (6 * b**4 * (p1 + p2 - p3 - ph) * (p1 + p3 - ph) * K7 * (x3 - 1) * (x3 - x2)
                            / (x2 * x3) * K3
                            / (p1**2 * p2**2 * p3**2 * p4 * (p1 - p2) * (p1 - p3) * (p2 - p3)**2 * ph**4)),
    "ComputeEG2G4G2cAWAH": (-b**4 * (2 * p1 - p2) * (2 * p1 - ph) * (x1 - 1)**2 / x1**2
                            * ((-6 * ph * (p1 - p2)**4 * (p1 - p3) * (2 * p1 - p2) * (2 * p1 - ph)) * (1 - x1)
                               + (-12 * p1**4 * (2 * p1 - p2 - ph) * (p2 - ph) * K5) * (x2 - x1)
                               + (2 * p1 * p2 * (p1 - p2) * (
                                   p1**2 * (-11 * p1**4 + 23 * p1**3 * p2 + 17 * p1**3 * p3 - 37 * p1**2 * p2**2
                                            - 5 * p1**2 * p2 * p3 + 13 * p1 * p2**3 + p1 * p2**2 * p3
                                            - p2**3 * p3)
                                   + 3 * ph * (2 * p1 - ph) * (3 * p1**4 - 3 * p1**3 * p2 - 9 * p1**3 * p3
                                                               + 5 * p1**2 * p2**2 + 9 * p1**2 * p2 * p3
                                                               - p1 * p2**3 - 5 * p1 * p2**2 * p3 + p2**3 * p3))
                                  + 3 * p1**2 * p2 * (p1 - p2)**2 * (p1 - p3) * K1**2 * d) * d * x1)
                            / (p1**8 * p2**2 * (p1 - p2)**4 * (p1 - p3) * ph**3)),
    "ComputeEG2G4G2cAWBH": (-2 * b**4 * (p1 + p2 - ph) * J3s * (x1 - 1) * (1 - x2) / (x1 * x2)
                            * ((6 * ph**2 * (3 * p1**2 - 8 * p1 * p2 + 5 * p1 * p3 + p2**2 - p2 * p3)
                                - 6 * ph * (9 * p1**3 - 27 * p1**2 * p2 + 15 * p1**2 * p3 + 11 * p1 * p2**2
                                            - 8 * p1 * p2 * p3 - p2**3 + p2**2 * p3)
                                + 39 * p1**4 - 128 * p1**3 * p2 + 65 * p1**3 * p3 + 80 * p1**2 * p2**2
                                - 53 * p1**2 * p2 * p3 - 16 * p1 * p2**3 + 13 * p1 * p2**2 * p3 + p2**4
                                - p2**3 * p3) * (x1 - x2)
                               + 6 * d * (p1 - p2) * (2 * p1 - p2 - ph) * ((p2 - p3) * K1 * x1 - p1 * K6 * x2))
                            / (p1**3 * p2**2 * p3 * (p1 - p2)**4 * (p2 - p3) * ph**3)),
    "ComputeEG2G4G2cAWCH": (6 * b**4 * (p1 + p3 - ph) * K7 * (x1 - 1) * (x3 - 1) / (x1 * x3)
                            * ((p2 - p3) * (-13 * p1**2 - 3 * p1 * p2 + 11 * p1 * p3 + 4 * p2**2 - 5 * p2 * p3
                                            + 18 * ph * p1 - 6 * ph * p3 - 6 * ph**2) * x1
                               + 6 * (2 * p1 - p2 - ph) * (p1 - p3) * (p1 + p2 - p3 - ph) * x2
                               - (p1 - p2) * (12 * p1**2 + 5 * p1 * p2 - 11 * p1 * p3 - 4 * p2**2 + 3 * p2 * p3
                                              + p3**2 - 18 * ph * p1 + 6 * ph * p3 + 6 * ph**2) * x3)
                            / (p1**2 * p2 * p3**2 * p4 * (p1 - p2) * (p1 - p3)**2 * (p2 - p3)**2 * ph**3)),
    "ComputeEG2G2G4cAWAD": (-2 * b**4 * d * K1 * (x1 - 1) / x1
                            * (F0 * (1 - x1) + F4 * (x2 - x1) + (F1 + F3 * x1) * d)
                            / (p1**7 * p2**2 * p3 * (p1 - p2)**3 * ph**3)),
    "ComputeEG2G2G4cAWBD": (4 * b**4 * (2 * p1 - p2 - ph) * (x1 - 1) * (x1 - x2) / (x1 * x2) * U
                            / (p1**4 * p2**3 * p3**2 * p4 * (p1 - p2)**4 * (p1 - p3) * (p2 - p3)**2 * ph**3)),
    "ComputeEG4G4cBD": (4 * b**4 * K3 / x2 * U
                        / (p1**4 * p2**4 * p3**2 * p4 * (p1 - p2)**4 * (p1 - p3) * (p2 - p3)**2 * ph**4)),
}

# Exponentials of each collected form with the degree of their polynomial in
# delta ("x2*x1^-1:0" is exp((psi2 - psi1) delta) times a constant).
EXPONENTIALS = {
    "ComputeEG2G2cAW": "x1^-1:0 1:0 x1:0",
    "ComputeEG4c": "1:2 x1:0",
    "ComputeEG2G2G2cAWAD": "x1^-1:1 1:1 x1:1",
    "ComputeEG2G2G2cAWBD": "x1^-1:0 x2^-1:0 x2*x1^-1:0 x1*x2^-1:0 x1:0 x2:0",
    "ComputeEG4G2cAD": "x1^-1:1 1:1 x1:1",
    "ComputeEG4G2cBD": "x2^-1:0 x1*x2^-1:0 1:0 x1:0 x2:0",
    "ComputeEG2G4cAW": "x1^-1:1 1:1 x1:1 x2*x1^-1:0 x2:0",
    "ComputeEG6c": "1:3 x1:1 x2:0",
    "ComputeEG2G2G2G2cAWADAH": "x1^-1:2 1:2 x1:2",
    "ComputeEG2G2G2G2cAWADBH": "x1^-1:1 x2^-1:1 x2*x1^-1:1 x1*x2^-1:1 x1:1 x2:1",
    "ComputeEG2G2G2G2cAWAHBD": "x1^-1:0 x2^-1:0 x2*x1^-2:0 x2*x1^-1:0 1:0 x1*x2^-1:0 x1^2*x2^-1:0 x1:0 x2:0",
    "ComputeEG2G2G2G2cAWBDBH": "x1^-1:1 x2^-1:1 x2*x1^-1:1 x1*x2^-1:1 x1:1 x2:1",
    "ComputeEG2G2G2G2cAWBDCH": ("x1^-1:0 x2^-1:0 x3^-1:0 x2*x1^-1:0 x3*x1^-1:0 x1*x2^-1:0 x3*x2^-1:0 "
                                "x1*x3^-1:0 x2*x3^-1:0 x2*x1^-1*x3^-1:0 x1*x3*x2^-1:0 1:0 x1:0 x2:0 x3:0"),
    "ComputeEG4G2G2cADAH": "x1^-1:2 1:2 x1:2",
    "ComputeEG4G2G2cADBH": "x2^-1:1 x1*x2^-1:1 x1^-1:1 1:1 x1:1 x2*x1^-1:1 x2:1",
    "ComputeEG4G2G2cAHBD": "x2^-1:0 x1*x2^-1:0 x1^2*x2^-1:0 x1^-1:0 1:0 x1:0 x2*x1^-1:0 x2:0",
    "ComputeEG4G2G2cBDBH": "x2^-1:1 x1*x2^-1:1 1:1 x1:1 x2:1",
    "ComputeEG4G2G2cBDCH": ("x3^-1:0 x1*x3^-1:0 x2*x3^-1:0 x2^-1:0 x1*x2^-1:0 1:0 x1:0 x2:0 x3*x2^-1:0 "
                            "x1*x3*x2^-1:0 x3:0"),
    "ComputeEG2G4G2cAWAH": "x1^-2:0 x1^-1:2 1:2 x1:2 x2*x1^-2:0 x2*x1^-1:0 x2:0",
    "ComputeEG2G4G2cAWBH": "x2^-1:1 x1*x2^-1:1 x1^-1:1 1:1 x1:1 x2*x1^-1:1 x2:1",
    "ComputeEG2G4G2cAWCH": ("x3^-1:0 x1*x3^-1:0 x2*x1^-1*x3^-1:0 x2*x3^-1:0 x1^-1:0 1:0 x1:0 x2*x1^-1:0 "
                            "x2:0 x3*x1^-1:0 x3:0"),
    "ComputeEG2G2G4cAWAD": "x1^-1:2 1:2 x1:2 x2*x1^-1:1 x2:1",
    "ComputeEG2G2G4cAWBD": ("x2^-1:1 x1*x2^-1:1 x1^2*x2^-1:0 x1^-1:1 1:1 x1:1 x2*x1^-1:1 x2:1 x3*x2^-1:0 "
                            "x1*x3*x2^-1:0 x3*x1^-1:0 x3:0"),
    "ComputeEG6G2cAH": "x1^-1:2 1:2 x1:2 x2*x1^-1:0 x2:0",
    "ComputeEG6G2cBH": "x2^-1:1 x1*x2^-1:1 1:1 x1:1 x2:1",
    "ComputeEG6G2cCH": "x3^-1:0 x1*x3^-1:0 x2*x3^-1:0 1:0 x1:0 x2:0 x3:0",
    "ComputeEG4G4cAD": "x1^-1:2 1:2 x1:2 x2*x1^-1:1 x2:1",
    "ComputeEG4G4cBD": "x2^-1:1 x1*x2^-1:1 1:1 x1:1 x2:1 x1^2*x2^-1:0 x3*x2^-1:0 x1*x3*x2^-1:0 x3:0",
    "ComputeEG2G6cAW": "x1^-1:2 1:2 x1:2 x2*x1^-1:1 x2:1 x3*x1^-1:0 x3:0",
    "ComputeEG8c": "1:4 x1:2 x2:1 x3:0",
}

# Reference forms at P1: exponential -> coefficients of delta^0, delta^1, ...
REFERENCE = {
    "ComputeEG2G2G4cAWBD": {
        "x2^-1": ("5.10735683224", "0.513294956396"), "x1*x2^-1": ("-12.7522825159", "-0.513294956396"),
        "x1^2*x2^-1": ("7.64492568363", "0"), "x1^-1": ("-5.10735683224", "-0.513294956396"),
        "1": ("15.0786547542", "-1.65033383214"), "x1": ("-9.97129792196", "2.16362878854"),
        "x2*x1^-1": ("-2.32637223832", "2.16362878854"), "x2": ("2.32637223832", "-2.16362878854"),
        "x3*x2^-1": ("0.211196613069", "0"), "x1*x3*x2^-1": ("-0.211196613069", "0"),
        "x3*x1^-1": ("-0.211196613069", "0"), "x3": ("0.211196613069", "0")},
    "ComputeEG6G2cAH": {
        "x1^-1": ("79.0580610945", "46.9427645875", "9.30685979559"),
        "1": ("-101.632107266", "-183.048818869", "-45.9265142614"),
        "x2*x1^-1": ("-56.4840149233", "0", "0"),
        "x1": ("22.5740461712", "136.106054282", "36.6196544658"),
        "x2": ("56.4840149233", "0", "0")},
    "ComputeEG6G2cBH": {
        "x2^-1": ("18.1752376411", "3.90697937304"), "x1*x2^-1": ("-46.4099058247", "-15.2726286206"),
        "1": ("10.0594305425", "12.0788451905"), "x1": ("46.4099058247", "15.2726286206"),
        "x2": ("-28.2346681836", "-15.9858245636")},
    "ComputeEG6G2cCH": {
        "x3^-1": ("0.493534668158",), "x1*x3^-1": ("-1.50113629063",), "x2*x3^-1": ("1.56041185199",),
        "1": ("-1.04634489767",), "x1": ("1.50113629063",), "x2": ("-1.56041185199",),
        "x3": ("0.552810229516",)},
    "ComputeEG4G4cAD": {
        "x1^-1": ("26.6312820399", "28.2072814193", "7.44548783647"),
        "1": ("-58.7681633779", "-87.2391995468", "-29.5378369906"),
        "x2*x1^-1": ("5.50559929812", "3.07976973838", "0"),
        "x1": ("32.1368813380", "62.0611998374", "29.2957235726"),
        "x2": ("-5.50559929812", "-6.10905144826", "0")},
    "ComputeEG4G4cBD": {
        "x2^-1": ("15.5499971669", "1.56279174922"), "x1*x2^-1": ("-53.9200891260", "-3.07976973838"),
        "1": ("22.1770798546", "-5.07046491663"), "x1^2*x2^-1": ("45.8695541018", "0"),
        "x3*x2^-1": ("0.643014937618", "0"), "x1": ("-36.5518393992", "12.9817727312"),
        "x1*x3*x2^-1": ("-1.26717967842", "0"), "x2": ("6.87529740192", "-6.39432982543"),
        "x3": ("0.624164740797", "0")},
    "ComputeEG2G6cAW": {
        "x1^-1": ("104.280912515", "50.9107450853", "9.30685979559"),
        "1": ("-204.645336129", "-210.160340123", "-45.9265142614"),
        "x2*x1^-1": ("-2.24967599543", "32.4544318281", "0"),
        "x1": ("100.364423614", "159.249595038", "36.6196544658"),
        "x3*x1^-1": ("-1.66681290540", "0", "0"),
        "x2": ("2.24967599543", "-32.4544318281", "0"), "x3": ("1.66681290540", "0", "0")},
    "ComputeEG8c": {
        "1": ("-9022.99572100", "285.402241941", "806.638666218", "240.834766684", "9375/343"),
        "x1": ("9316.81692558", "6307.12108478", "1025.35032504", "0", "0"),
        "x2": ("-309.299891006", "-447.603087780", "0", "0", "0"),
        "x3": ("15.4786864264", "0", "0", "0", "0")},
}

# Coefficients of delta^2 and delta^3 at P1.
STARTING = {
    "ComputeEG6G2cAH": ("0.442821522410", "9.93027264004"),
    "ComputeEG6G2cBH": ("0.156799235319", "3.51622285202"),
    "ComputeEG6G2cCH": ("0.00608101623543", "0.136366789080"),
    "ComputeEG4G4cAD": ("0.328266681932", "3.69156599691"),
    "ComputeEG4G4cBD": ("0.0895974168447", "1.49229240500"),
    "ComputeEG2G6cAW": ("0.226112339753", "8.77156620251"),
}

P1 = {"beta": Fraction(1, 2), "phi": Fraction(3, 10), "psi1": Fraction(-7, 10), "psi2": Fraction(-131, 100),
      "psi3": Fraction(-1803, 1000), "psi4": Fraction(-21439, 10000)}


def parse_exp(text):
    lam = [0, 0, 0]
    if text == "1":
        return tuple(lam)
    for part in text.split("*"):
        base, _, power = part.partition("^")
        lam[int(base[1]) - 1] += int(power) if power else 1
    return tuple(lam)


def gens_at(pt):
    q1, q2, q3, q4 = pt["psi1"], pt["psi2"], pt["psi3"], pt["psi4"]
    return {"phi": pt["phi"], "psi1": q1, "J2": q2 - 2 * q1, "J3": q3 - 3 * q2 + 3 * q1,
            "J4": q4 - 4 * q3 + 6 * q2 - 4 * q1}


def factor_numeric(fac, pt):
    """{(lam, n): Fraction} of one factor at a rational point."""
    g = gens_at(pt)
    return {key: c.value(g) for key, c in fac["terms"].items()}


def collected(name, factors, pt):
    """The collected form of a full coefficient at a rational point."""
    names, K = G.factor_list(name)
    acc = {((0, 0, 0), 0): pt["beta"] ** K}
    for f in names:
        fv = factor_numeric(factors[f], pt)
        out = {}
        for (la, na), ca in acc.items():
            for (lb, nb), cb in fv.items():
                key = (tuple(u + v for u, v in zip(la, lb)), na + nb)
                out[key] = out.get(key, 0) + ca * cb
        acc = {k: v for k, v in out.items() if v != 0}
    return acc


def at_independent_x(form, pt, xs, delta):
    """A collected form with exp(lambda delta) replaced by x1^l1 x2^l2 x3^l3."""
    tot = Fraction(0)
    for (lam, n), c in form.items():
        v = c * delta ** n
        for x, e in zip(xs, lam):
            v *= x ** e
        tot += v
    return tot


def taylor_at(form, pt, n):
    """Coefficient of delta^n of a collected form at a numeric point."""
    rates = (pt["psi1"], pt["psi2"], pt["psi3"])
    tot = Fraction(0)
    for (lam, j), c in form.items():
        if j > n:
            continue
        lv = sum(l * r for l, r in zip(lam, rates))
        tot += c * lv ** (n - j) / factorial(n - j)
    return tot


def close(value, text):
    """value rounds to the printed figure: within half a unit of its last
    digit (0.51 for the rounding of the figure itself)."""
    want = Fraction(text)
    if want == 0 or "/" in text:  # exact entries
        return value == want
    mant = text.lstrip("-").split("e")[0]
    decimals = len(mant.split(".")[1]) if "." in mant else 0
    unit = Fraction(1, 10 ** decimals)
    return abs(value - want) <= unit * Fraction(51, 100)


def run(factors):
    failures = []
    rnd = random.Random(20270101)
    # Random rational points: negative distinct rates, independent x's.
    points = []
    for _ in range(3):
        pt = {"beta": Fraction(rnd.randint(1, 40), 17), "phi": Fraction(rnd.randint(1, 60), 37)}
        rates = rnd.sample(range(-400, -5), 4)
        for k, r in enumerate(rates):
            pt["psi%d" % (k + 1)] = Fraction(r, 97)
        xs = [Fraction(rnd.randint(2, 90), rnd.randint(3, 50)) for _ in range(3)]
        points.append((pt, xs, Fraction(rnd.randint(1, 50), 23)))

    count = 0
    for name, expr in PUBLISHED.items():
        for pt, xs, delta in points:
            subs = {b: R(pt["beta"]), ph: R(pt["phi"]), p1: R(pt["psi1"]), p2: R(pt["psi2"]),
                    p3: R(pt["psi3"]), p4: R(pt["psi4"]), d: R(delta), x1: R(xs[0]), x2: R(xs[1]),
                    x3: R(xs[2])}
            v = expr.xreplace(subs)
            want = Fraction(int(v.p), int(v.q))
            got = at_independent_x(collected(name, factors, pt), pt, xs, delta)
            count += 1
            if got != want:
                failures.append("%s differs from its published closed form" % name)
                break
    print("published closed forms: %d identities at %d rational points" % (len(PUBLISHED), len(points)))

    p1form = {}
    for name, _ in G.COEFFICIENTS:
        p1form[name] = collected(name, factors, P1)
    for name in G.HAND_WRITTEN:
        p1form[name] = collected(name, factors, P1)

    for name, table_text in EXPONENTIALS.items():
        want = {}
        for item in table_text.split():
            e, _, deg = item.rpartition(":")
            want[parse_exp(e)] = int(deg)
        have = {}
        for (lam, n) in p1form[name]:
            have[lam] = max(have.get(lam, -1), n)
        if have != want:
            failures.append("%s: exponentials and degrees %s, expected %s" % (name, sorted(have.items()),
                                                                              sorted(want.items())))
    print("exponentials and degrees: %d collected forms" % len(EXPONENTIALS))

    for name, table in REFERENCE.items():
        form = p1form[name]
        seen = set()
        for e, cols in table.items():
            lam = parse_exp(e)
            for n, text in enumerate(cols):
                seen.add((lam, n))
                if not close(form.get((lam, n), Fraction(0)), text):
                    failures.append("%s at P1: coefficient of %s delta^%d is %.12g, table %s"
                                    % (name, e, n, float(form.get((lam, n), 0)), text))
        extra = [k for k in form if k not in seen]
        if extra:
            failures.append("%s at P1: terms outside the table %s" % (name, extra))
    col0 = sum(v for (lam, n), v in p1form["ComputeEG8c"].items() if n == 0)
    if col0 != 0:
        failures.append("ComputeEG8c: the delta^0 column does not add up to 0")
    print("reference forms at P1: %d tables" % len(REFERENCE))

    # Vanishing order: a coefficient of n factors starts with delta^n.
    for name, _ in G.COEFFICIENTS:
        nf = len(G.factor_list(name)[0])
        form = p1form[name]
        low = [taylor_at(form, P1, n) for n in range(nf + 1)]
        if any(v != 0 for v in low[:nf]) or low[nf] == 0:
            failures.append("%s does not vanish like delta^%d" % (name, nf))
    for name, (c2, c3) in STARTING.items():
        form = p1form[name]
        if not (close(taylor_at(form, P1, 2), c2) and close(taylor_at(form, P1, 3), c3)):
            failures.append("%s: delta^2, delta^3 coefficients %.12g, %.12g" % (
                name, float(taylor_at(form, P1, 2)), float(taylor_at(form, P1, 3))))
    print("vanishing orders of the %d; delta^2 and delta^3 coefficients of %d" % (len(G.COEFFICIENTS), len(STARTING)))

    # E[G^8]: its leading coefficients, its expansion at small delta and the
    # delta^3 term of E[G^6], in closed form, at the random points.
    for pt, _, _ in points:
        q1, q2, q3, q4 = pt["psi1"], pt["psi2"], pt["psi3"], pt["psi4"]
        bb, f = pt["beta"], pt["phi"]
        j2, j3, j4 = q2 - 2 * q1, q3 - 3 * q2 + 3 * q1, q4 - 4 * q3 + 6 * q2 - 4 * q1
        form = collected("ComputeEG8c", factors, pt)
        ev4 = bb ** 4 / (f ** 4 * q1 * q2 * q3 * q4)
        checks = [
            (form.get(((0, 0, 0), 4), 0), 105 * bb ** 4 / q1 ** 4, "delta^4 term"),
            (form.get(((0, 0, 0), 3), 0), 420 * bb ** 4 * j2 * (3 * f ** 2 - 6 * f * q1 + q1 ** 2)
             / (f ** 2 * q1 ** 5 * q2), "delta^3 term"),
            (taylor_at(form, pt, 0), 0, "value at delta 0"),
            (taylor_at(form, pt, 1), 24 * j4 * ev4, "delta^1 start"),
            (taylor_at(form, pt, 2), 168 * ev4 * (2 * f * j4 + 4 * f * j3 + 5 * j2 ** 2 + 16 * j2 * j3
                                                  + 5 * j2 * j4 + 6 * j3 ** 2 + 2 * j3 * j4), "delta^2 start"),
        ]
        six = collected("ComputeEG6c", factors, pt)
        checks.append((six.get(((0, 0, 0), 3), 0), -15 * bb ** 3 / q1 ** 3, "E[G^6] delta^3 term"))
        for got, want, what in checks:
            if got != want:
                failures.append("E[G^8]/E[G^6] %s: %s against %s" % (what, got, want))
    print("closed-form leading terms and small-delta expansion of E[G^8]")

    for f in failures:
        print("FAILED: " + f)
    print("generator identities: %s" % ("FAILED" if failures else "all hold"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(run(D.derive_all()))
