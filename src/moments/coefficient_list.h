// The 60 coefficient functions in their fixed order: the joint moments latest
// power first, within a moment its terms sorted by rate letter then gap letter,
// the constant term last. The slot of a function in a MomentTable is its
// position here. FULL marks a closed form of its own, PRODUCT a product of
// full coefficients.
#pragma once

// Fixes which coefficient sits at which index of the moment table, once as a macro list and once
// as named constants. fillMomentTable expands the list with a macro chosen by the kind, so a FULL
// entry becomes a call stored at its index and a PRODUCT entry expands to nothing. It then fills
// the PRODUCT slots through the constants, which the look-ups also read by. Index and constant are
// written out separately, so a renumbering must change both.
#define VESTRAL_COEFFICIENT_LIST(X) \
    X( 0, ComputeEG2c, FULL) \
    X( 1, ComputeEG2G2cAW, FULL) \
    X( 2, ComputeEG2G2c, PRODUCT) \
    X( 3, ComputeEG4c, FULL) \
    X( 4, ComputeEG2G2G2cAWAD, FULL) \
    X( 5, ComputeEG2G2G2cAWBD, FULL) \
    X( 6, ComputeEG2G2G2cAW, PRODUCT) \
    X( 7, ComputeEG2G2G2cAD, PRODUCT) \
    X( 8, ComputeEG2G2G2c, PRODUCT) \
    X( 9, ComputeEG4G2cAD, FULL) \
    X(10, ComputeEG4G2cBD, FULL) \
    X(11, ComputeEG4G2c, PRODUCT) \
    X(12, ComputeEG2G4cAW, FULL) \
    X(13, ComputeEG2G4c, PRODUCT) \
    X(14, ComputeEG6c, FULL) \
    X(15, ComputeEG2G2G2G2cAWADAH, FULL) \
    X(16, ComputeEG2G2G2G2cAWADBH, FULL) \
    X(17, ComputeEG2G2G2G2cAWAD, PRODUCT) \
    X(18, ComputeEG2G2G2G2cAWAHBD, FULL) \
    X(19, ComputeEG2G2G2G2cAWAH, PRODUCT) \
    X(20, ComputeEG2G2G2G2cAWBDBH, FULL) \
    X(21, ComputeEG2G2G2G2cAWBDCH, FULL) \
    X(22, ComputeEG2G2G2G2cAWBD, PRODUCT) \
    X(23, ComputeEG2G2G2G2cAW, PRODUCT) \
    X(24, ComputeEG2G2G2G2cADAH, PRODUCT) \
    X(25, ComputeEG2G2G2G2cADBH, PRODUCT) \
    X(26, ComputeEG2G2G2G2cAD, PRODUCT) \
    X(27, ComputeEG2G2G2G2cAH, PRODUCT) \
    X(28, ComputeEG2G2G2G2c, PRODUCT) \
    X(29, ComputeEG4G2G2cADAH, FULL) \
    X(30, ComputeEG4G2G2cADBH, FULL) \
    X(31, ComputeEG4G2G2cAD, PRODUCT) \
    X(32, ComputeEG4G2G2cAHBD, FULL) \
    X(33, ComputeEG4G2G2cAH, PRODUCT) \
    X(34, ComputeEG4G2G2cBDBH, FULL) \
    X(35, ComputeEG4G2G2cBDCH, FULL) \
    X(36, ComputeEG4G2G2cBD, PRODUCT) \
    X(37, ComputeEG4G2G2c, PRODUCT) \
    X(38, ComputeEG2G4G2cAWAH, FULL) \
    X(39, ComputeEG2G4G2cAWBH, FULL) \
    X(40, ComputeEG2G4G2cAWCH, FULL) \
    X(41, ComputeEG2G4G2cAW, PRODUCT) \
    X(42, ComputeEG2G4G2cAH, PRODUCT) \
    X(43, ComputeEG2G4G2cBH, PRODUCT) \
    X(44, ComputeEG2G4G2c, PRODUCT) \
    X(45, ComputeEG6G2cAH, FULL) \
    X(46, ComputeEG6G2cBH, FULL) \
    X(47, ComputeEG6G2cCH, FULL) \
    X(48, ComputeEG6G2c, PRODUCT) \
    X(49, ComputeEG2G2G4cAWAD, FULL) \
    X(50, ComputeEG2G2G4cAWBD, FULL) \
    X(51, ComputeEG2G2G4cAW, PRODUCT) \
    X(52, ComputeEG2G2G4cAD, PRODUCT) \
    X(53, ComputeEG2G2G4c, PRODUCT) \
    X(54, ComputeEG4G4cAD, FULL) \
    X(55, ComputeEG4G4cBD, FULL) \
    X(56, ComputeEG4G4c, PRODUCT) \
    X(57, ComputeEG2G6cAW, FULL) \
    X(58, ComputeEG2G6c, PRODUCT) \
    X(59, ComputeEG8c, FULL)

namespace vestral {
constexpr int kCoefficientCount = 60;
// The other 29 slots are products whose factors are all FULL slots, so the FULL pass must finish
// before the first product is formed.
constexpr int kFullCoefficientCount = 31;

// Slot names: the function name without `Compute`, `EG` written `eg`.
namespace slot {
constexpr int eg2c = 0;
// At a nonzero lag g, moment4Core returns this slot times exp(g*delta*psi_1) plus eg2G2c; lag 0
// returns eg4c instead.
constexpr int eg2G2cAW = 1;
constexpr int eg2G2c = 2;
constexpr int eg4c = 3;
constexpr int eg2G2G2cAWAD = 4;
constexpr int eg2G2G2cAWBD = 5;
constexpr int eg2G2G2cAW = 6;
// Same product as eg2G2G2cAW, but kept apart because it is scaled by the exponential of gap D, not
// W.
constexpr int eg2G2G2cAD = 7;
constexpr int eg2G2G2c = 8;
// Slots 9 to 11 serve moment6Core when only the two latest indices coincide: sorted indices 1, 3,
// 3 give D = 2, W = 0, hence case 1.
constexpr int eg4G2cAD = 9;
constexpr int eg4G2cBD = 10;
constexpr int eg4G2c = 11;
constexpr int eg2G4cAW = 12;
constexpr int eg2G4c = 13;
constexpr int eg6c = 14;
constexpr int eg2G2G2G2cAWADAH = 15;
constexpr int eg2G2G2G2cAWADBH = 16;
constexpr int eg2G2G2G2cAWAD = 17;
constexpr int eg2G2G2G2cAWAHBD = 18;
constexpr int eg2G2G2G2cAWAH = 19;
constexpr int eg2G2G2G2cAWBDBH = 20;
// The only term of this moment that reads the third rate, and only over gap H.
constexpr int eg2G2G2G2cAWBDCH = 21;
constexpr int eg2G2G2G2cAWBD = 22;
constexpr int eg2G2G2G2cAW = 23;
constexpr int eg2G2G2G2cADAH = 24;
constexpr int eg2G2G2G2cADBH = 25;
constexpr int eg2G2G2G2cAD = 26;
constexpr int eg2G2G2G2cAH = 27;
constexpr int eg2G2G2G2c = 28;
constexpr int eg4G2G2cADAH = 29;
constexpr int eg4G2G2cADBH = 30;
constexpr int eg4G2G2cAD = 31;
constexpr int eg4G2G2cAHBD = 32;
constexpr int eg4G2G2cAH = 33;
constexpr int eg4G2G2cBDBH = 34;
constexpr int eg4G2G2cBDCH = 35;
constexpr int eg4G2G2cBD = 36;
constexpr int eg4G2G2c = 37;
constexpr int eg2G4G2cAWAH = 38;
constexpr int eg2G4G2cAWBH = 39;
constexpr int eg2G4G2cAWCH = 40;
constexpr int eg2G4G2cAW = 41;
constexpr int eg2G4G2cAH = 42;
constexpr int eg2G4G2cBH = 43;
// Holds the same value as eg4G2G2c and eg2G2G4c, since all three are formed as (eg2c*eg2c)*eg4c.
constexpr int eg2G4G2c = 44;
constexpr int eg6G2cAH = 45;
constexpr int eg6G2cBH = 46;
constexpr int eg6G2cCH = 47;
constexpr int eg6G2c = 48;
constexpr int eg2G2G4cAWAD = 49;
constexpr int eg2G2G4cAWBD = 50;
constexpr int eg2G2G4cAW = 51;
// Built from eg2G4cAW, because with H = 0 gap D separates the doubled earliest index from the next
// one.
constexpr int eg2G2G4cAD = 52;
constexpr int eg2G2G4c = 53;
// Read when W = H = 0 and D is not: sorted indices 1, 1, 4, 4 give D = 3 and case 5.
constexpr int eg4G4cAD = 54;
constexpr int eg4G4cBD = 55;
constexpr int eg4G4c = 56;
constexpr int eg2G6cAW = 57;
constexpr int eg2G6c = 58;
// Returned without any exponential when all four indices are equal; as the last slot it must stay
// at kCoefficientCount - 1.
constexpr int eg8c = 59;
}  // namespace slot
}  // namespace vestral
