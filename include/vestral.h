/*
 * VESTRAL: exact moments of the increments of a Levy-driven stochastic
 * volatility model, and the matrices of moment conditions built from them.
 *
 * Rules common to every function:
 *  - Plain C interface; no function keeps state, allocates beyond what it
 *    documents, or prints except where stated. Calls may run concurrently on
 *    separate buffers.
 *  - Every pointer must be non-null and point to the number of elements
 *    stated; nothing is checked but what a function documents.
 *  - The model triple is always `delta, params, psi`, in this order:
 *      delta   the length of every increment and the grid step (> 0);
 *      params  ModelParams, params[0] = beta, params[3] = phi, params[1] and
 *              params[2] carried for the host and never read;
 *      psi     PsiValues psi1..psi4, the rates
 *              psi_k = -eta*k + int((1 + phi*y^2)^k - 1) Pi(dy), negative
 *              wherever the moments exist.
 *  - Gaps (lagW, lagD, lagH) are start-to-start time distances between the
 *    increments, latest first; the sums are joint moments for gaps >= delta.
 *  - Matrices are row-major: element [r][c] of an m x m matrix is at
 *    r*m + c. Output buffers are written whole.
 *  - Counts are 32-bit signed integers.
 */
#ifndef VESTRAL_H
#define VESTRAL_H

#include <stdint.h>

#if defined(_WIN32)
#  if defined(VESTRAL_BUILDING)
#    define VESTRAL_API __declspec(dllexport)
#  else
#    define VESTRAL_API __declspec(dllimport)
#  endif
#elif defined(VESTRAL_BUILDING)
#  define VESTRAL_API __attribute__((visibility("default")))
#else
#  define VESTRAL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Model parameters: at least four doubles; [0] beta, [3] phi. */
typedef double ModelParams[4];
/* The rates psi1, psi2, psi3, psi4. */
typedef double PsiValues[4];

/*
 * Coefficient functions. ComputeEG<powers>c<pairs> returns the coefficient of
 * exp(sum of rate*gap over <pairs>) in the joint moment E[G^k1 G^k2 ...]
 * (powers latest first; rate letters A, B, C = psi1, psi2, psi3; gap letters
 * W, D, H = lagW, lagD, lagH). A bare `c` is the constant term. The value is
 * beta^K times a function of delta, phi and the rates (K the number of
 * squared positions), zero at delta = 0. Divisors: psi1..psi4, phi,
 * psi1-psi2, psi1-psi3, psi2-psi3; where one is zero the result is not
 * finite. Large delta overflows the terms that carry exp(-psi*delta).
 * A term with no rate across some gap splits there: its coefficient is the
 * product of the two blocks' coefficients, and products of the same blocks
 * return the same double.
 */
VESTRAL_API double ComputeEG2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2cAWAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2cAWBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2cBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG6c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWADAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWADBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWAHBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWBDBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWBDCH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAWBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cADAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cADBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G2G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cADAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cADBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cAHBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cBDBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cBDCH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2cBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G2G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cAWAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cAWBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cAWCH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2cBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G4G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG6G2cAH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG6G2cBH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG6G2cCH(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG6G2c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G4cAWAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G4cAWBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G4cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G4cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G2G4c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G4cAD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G4cBD(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG4G4c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G6cAW(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG2G6c(const double *delta, const ModelParams params, const PsiValues psi);
VESTRAL_API double ComputeEG8c(const double *delta, const ModelParams params, const PsiValues psi);

/*
 * Evaluators: write the joint moment E[G^k1 G^k2 ...] (powers latest first)
 * at the given gaps into *out, summing coefficient times exponential term by
 * term in a fixed order. The sum is a moment only for gaps >= delta; a
 * non-finite coefficient (equal rates, large delta) makes it non-finite.
 * Every input is read before the one write, so out may alias an input.
 */
VESTRAL_API void EG2(const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G2(const double *lagW, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG4(const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G2G2(const double *lagW, const double *lagD, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG4G2(const double *lagD, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G4(const double *lagW, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG6(const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G2G2G2(const double *lagW, const double *lagD, const double *lagH, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG4G2G2(const double *lagD, const double *lagH, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G4G2(const double *lagW, const double *lagH, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG6G2(const double *lagH, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G2G4(const double *lagW, const double *lagD, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG4G4(const double *lagD, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG2G6(const double *lagW, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);
VESTRAL_API void EG8(const double *delta,
    const ModelParams params, const PsiValues psi, double *out);

/*
 * Exponential table: returns a new block of rowCount*3 doubles, row g holding
 * exp(g*rates[0]), exp(g*rates[1]), exp(g*rates[2]) for g = 0..rowCount-1.
 * Each element is exp of the one rounded product g*rate. The caller releases
 * the block with free(). *rowCount 0 gives a block without rows that free()
 * accepts; a negative *rowCount or a failed allocation returns NULL,
 * allocating nothing.
 */
VESTRAL_API double *computePsiExp(const int32_t *rowCount, const double *rates);

/*
 * Moment look-ups on a table of exponentials (rows exp(g*delta*psi_k)) and a
 * MomentTable of 60 coefficient values. moment4 returns E[G2_0 G2_lag];
 * moment6 and moment8 return the joint moment of the squared increments at the
 * three or four grid indices and leave the index array sorted ascending; the
 * value does not depend on the order of the indices, and negative indices are
 * fine (only differences count, formed in 64 bits).
 * The look-ups cannot see the length of psiExp: every gap must lie within the
 * table, that is |lag| and every difference of neighbouring sorted indices
 * must be below the table's row count. This is not checked.
 */
VESTRAL_API double moment4(int32_t lag, const double *psiExp, const double *momentTable);
VESTRAL_API double moment6(int32_t *indices, const double *psiExp, const double *momentTable);
VESTRAL_API double moment8(int32_t *indices, const double *psiExp, const double *momentTable);

/*
 * Lag matrix M_a = ((n-q-a)/(n-q)) E[f_0 f_a^T], (q+1)x(q+1) row-major, with
 * f_t = e_t (1, G2_{t-1}, ..., G2_{t-q}) and
 * e_t = intercept + sum_k weights[k] G2_{t-k}, from tables the caller built
 * (psiExp rows exp(g*delta*psi_k), a MomentTable). Writes every element of
 * `out` once; allocates and prints nothing. Requires q >= 0, n > q,
 * 0 <= lag <= n-q-1 and at least lag+q+1 rows in psiExp; not checked. At
 * lag 0 the result is symmetric bit for bit.
 */
VESTRAL_API void computeMi(int32_t lag, int32_t q, int32_t n, const double *weights,
    double intercept, const double *psiExp, const double *momentTable, double *out);

/*
 * Host form of computeMi: builds its own tables (n rows of exponentials) from
 * the model triple and writes M_lag to `out`; prints nothing on success.
 * Refuses, with one line on standard output, allocating nothing and leaving
 * `out` untouched:
 *   "computeMi_R: parameter q = %d is smaller than 0"
 *   "computeMi_R: parameter n = %d is smaller than (q + 1 = %lld)"
 *   "computeMi_R: parameter lag = %d is outside (0 ... n - q - 1 = %lld)"
 * If an allocation fails it releases what it obtained, prints
 * "computeMi_R: out of memory" and leaves `out` untouched.
 */
VESTRAL_API void computeMi_R(const int32_t *lag, const int32_t *q, const int32_t *n,
    const double *delta, const ModelParams params, const PsiValues psi,
    const double *weights, const double *intercept, double *out);

/*
 * Long-run matrix M_0 + sum_{a=1..n-q-1} (M_a + M_a^T), (q+1)x(q+1)
 * row-major, symmetric bit for bit, by a loop over the lags. For each lag a
 * it prints "Computing M[a]... " and flushes standard output, then prints the
 * line "done." once M_a is computed. Refuses, with one line and `out`
 * untouched (q >= n is tested first):
 *   "computeM: parameter n = %d is smaller than (q + 1 = %lld)"
 *   "computeM: parameter q = %d is smaller than 0"
 * If an allocation fails it releases what it obtained, prints
 * "computeMloop: out of memory" and leaves `out` untouched. The running sum
 * of computeMi_R results over the lags, formed the same way, equals the
 * result bit for bit.
 */
VESTRAL_API void computeMloop(const int32_t *q, const int32_t *n, const double *delta,
    const ModelParams params, const PsiValues psi, const double *weights,
    const double *intercept, double *out);

/*
 * Long-run covariance of Y(t) = (G2_t, G2_t G2_t, G2_t G2_{t+1}, ...,
 * G2_t G2_{t+q}) over the lags -n..n: element [a][b] is
 * sum_h (E[Y(0)[a] Y(h)[b]] - E[Y[a]] E[Y[b]]), (q+2)x(q+2) row-major,
 * written into `out` (builds 2n rows of exponentials). Prints nothing on
 * success. The matrix for q is the leading block of the one for q+1; the
 * first row equals the first column bit for bit; the inner block is
 * symmetric to rounding only.
 * Accuracy: the sums run over uncentred moments and the mean part is
 * subtracted at the end, so digits cancel as n grows. Measured against
 * high-precision values (delta 0.5, 0.75, 1; q 0 and 4), relative error of
 * [0][0]: about 1e-15 for n <= 10, 6e-14 at n = 100, 5e-12 at n = 10^3,
 * 7e-10 at 10^4, 4e-8 at 10^5; worst element of the matrix (first row and
 * column lose most): 8e-12 at 10^3, 7e-10 at 10^4, 8e-8 at 10^5. For
 * n <= 50 every element is within about 2e-14.
 * Refuses, with one line on standard output, allocating nothing and leaving
 * `out` untouched:
 *   "computeMklu: parameter q = %d is smaller than 0"
 *   "computeMklu: parameter n = %d is smaller than 1"
 *   "computeMklu: parameter n = %d is smaller than (q + 1 = %lld)"
 * If an allocation fails, or n+q+1 exceeds INT32_MAX (32-bit grid indices;
 * the table alone would exceed 48 GiB), it prints "computeMklu: out of
 * memory", releases what it obtained and leaves `out` untouched.
 */
VESTRAL_API void computeMklu(const int32_t *q, const int32_t *n, const double *delta,
    const ModelParams params, const PsiValues psi, double *out);

/*
 * Lag-0 matrix M_0 = E[f_0 f_0^T] in closed form, (q+1)x(q+1) row-major: the
 * matrix computeMi returns at lag 0, to rounding, at a cost that does not
 * depend on a sample size and without a look-up per index tuple. `weights`
 * holds q+1 doubles. The first row and the first column are equal bit for
 * bit; the inner block is symmetric to rounding. `out` is written once, at
 * the end; prints nothing on success. Refuses, with one line on standard
 * output, allocating nothing and leaving `out` untouched:
 *   "computeM0cases: parameter q = %d is smaller than 0"
 * If an allocation fails (or (q+1)^2 doubles exceed what a size_t counts in
 * bytes) it releases what it obtained, prints "computeM0cases: out of
 * memory" and leaves `out` untouched.
 */
VESTRAL_API void computeM0cases(const int32_t *q, const double *delta,
    const ModelParams params, const PsiValues psi, const double *weights,
    const double *intercept, double *out);

/*
 * Lag sum S = sum_{a=1..n-q-1} M_a of the positive-lag matrices (no M_0, no
 * transposes), (q+1)x(q+1) row-major, in closed form: the same matrix as the
 * running sum of computeMi_R over the lags, to rounding, at a cost that grows
 * with q^4 and does not depend on n. The long-run matrix of computeMloop is
 * M_0 + S + S^T with M_0 from computeM0cases. `weights` holds q+1 doubles.
 * n = q+1 gives zeros. `out` is written once, at the end; prints nothing on
 * success. Refuses, with one line on standard output, allocating nothing,
 * calling no coefficient and leaving `out` untouched (q >= n is tested
 * first):
 *   "computeMNcases: parameter n = %d is smaller than (q + 1 = %lld)"
 *   "computeMNcases: parameter q = %d is smaller than 0"
 * If an allocation fails it releases what it obtained, prints
 * "computeMNcases: out of memory" and leaves `out` untouched.
 */
VESTRAL_API void computeMNcases(const int32_t *q, const int32_t *n, const double *delta,
    const ModelParams params, const PsiValues psi, const double *weights,
    const double *intercept, double *out);

#ifdef __cplusplus
}
#endif

#endif /* VESTRAL_H */
