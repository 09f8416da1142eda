# The calls of host.c from R through .C(), printing the same text.
#
#     Rscript host.R /path/to/libVESTRAL.so
#
# .C() passes every argument by address: doubles as double *, integers
# (written 2L) as 32-bit int *. Outputs start as NA_real_ and are passed with
# NAOK = TRUE, so that a refused call shows as an output still NA. The library
# prints its progress and refusal lines to the C standard output, not to R's
# console connection: sink() and capture.output() do not see them.

# dyn.load() takes a path (a bare name is looked up in the working directory).
args <- commandArgs(trailingOnly = TRUE)
if (length(args) < 1) stop("usage: Rscript host.R /path/to/libVESTRAL.so")
dyn.load(args[1])

# Evaluators: name and gap arguments, in argument order (a G^(2m) factor takes
# m positions, so EG4G2 has lagD and EG2G4 has lagW).
evaluators <- list(
  EG2 = "", EG2G2 = "W", EG4 = "", EG2G2G2 = "WD", EG4G2 = "D",
  EG2G4 = "W", EG6 = "", EG2G2G2G2 = "WDH", EG4G2G2 = "DH",
  EG2G4G2 = "WH", EG6G2 = "H", EG2G2G4 = "WD", EG4G4 = "D",
  EG2G6 = "W", EG8 = "")

print_matrix <- function(title, m) {
  cat(title, "\n", sep = "")
  for (r in seq_len(nrow(m))) cat(sprintf(" % .16e", m[r, ]), "\n", sep = "")
}

print_untouched <- function(call, out) {
  cat(sprintf("%s: out %s\n", call, if (all(is.na(out))) "untouched" else "written"))
}

# A (q+1) x (q+1) matrix result, row-major in the library's memory.
as_matrix <- function(out, size) matrix(out, size, size, byrow = TRUE)

delta <- 1.0
params <- c(0.5, 0.0, 0.0, 0.3)  # beta, -, -, phi
psi <- c(-0.7, -1.31, -1.803, -2.1439)
gap <- c(W = 1.0, D = 2.0, H = 3.0)  # start-to-start

cat("P1: beta 0.5, phi 0.3, psi -0.7 -1.31 -1.803 -2.1439, delta 1\n")
cat("joint moments at lagW 1, lagD 2, lagH 3:\n")
for (name in names(evaluators)) {
  gaps <- as.list(gap[strsplit(evaluators[[name]], "")[[1]]])
  res <- do.call(.C, c(list(name), unname(gaps),
                       list(delta, params, psi, out = NA_real_, NAOK = TRUE)))
  cat(sprintf("%-9s = %.17g\n", name, res$out))
}

# e_t = intercept + sum_k w_k G^2_{t-k}, f_t = e_t (1, G^2_{t-1}, G^2_{t-2}).
q <- 2L
n <- 6L
size <- q + 1L
weights <- c(1.0, -0.6, -0.2)
intercept <- -0.1
cells <- rep(NA_real_, size * size)

lag_matrix <- function(lag, n) {
  .C("computeMi_R", lag, q, n, delta, params, psi, weights, intercept,
     out = cells, NAOK = TRUE)$out
}

m0 <- as_matrix(lag_matrix(0L, n), size)
print_matrix("M_0 (q = 2, n = 6), computeMi_R at lag 0:", m0)
m0closed <- as_matrix(.C("computeM0cases", q, delta, params, psi, weights, intercept,
                         out = cells, NAOK = TRUE)$out, size)
print_matrix("M_0, computeM0cases:", m0closed)
long_run <- as_matrix(.C("computeMloop", q, n, delta, params, psi, weights, intercept,
                         out = cells, NAOK = TRUE)$out, size)
print_matrix("long-run matrix, computeMloop:", long_run)

# The loop's own grouping: sum = (M_a + M_a^T) + sum over a = 1..n-q-1.
lag_sum <- m0
for (a in seq_len(n - q - 1L)) {
  ma <- as_matrix(lag_matrix(a, n), size)
  lag_sum <- (ma + t(ma)) + lag_sum
}
print_matrix("long-run matrix, computeMi_R over the lags:", lag_sum)

# Without a loop over lags: M_0 + (S + S^T), S = sum of the M_a for a >= 1.
s <- as_matrix(.C("computeMNcases", q, n, delta, params, psi, weights, intercept,
                  out = cells, NAOK = TRUE)$out, size)
print_matrix("lag sum S, computeMNcases:", s)
print_matrix("long-run matrix, computeM0cases + computeMNcases:", m0closed + (s + t(s)))

mklu <- as_matrix(.C("computeMklu", 1L, 4L, delta, params, psi,
                     out = rep(NA_real_, 9), NAOK = TRUE)$out, 3L)
print_matrix("long-run covariance (q = 1, n = 4), computeMklu:", mklu)

# Refusals: one line on standard output, out left as filled.
refused <- .C("computeMloop", q, 2L, delta, params, psi, weights, intercept,
              out = cells, NAOK = TRUE)$out
print_untouched("computeMloop(q = 2, n = 2)", refused)
print_untouched("computeMi_R(lag = 4, q = 2, n = 6)", lag_matrix(4L, n))
refused <- .C("computeMNcases", q, 2L, delta, params, psi, weights, intercept,
              out = cells, NAOK = TRUE)$out
print_untouched("computeMNcases(q = 2, n = 2)", refused)
