// The 60 coefficient functions in their fixed order: the joint moments latest
// power first, within a moment its terms sorted by rate letter then gap letter,
// the constant term last. The slot of a function in a MomentTable is its
// position here. FULL marks a closed form of its own, PRODUCT a product of
// full coefficients.
#pragma once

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
constexpr int kFullCoefficientCount = 31;
}  // namespace vestral
