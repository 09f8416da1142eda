// Temporary weak stand-ins for the generated closed forms, so that the rest of
// the library links while they are being generated; each returns NaN. The
// generated definitions override them; this file goes once all are present.
#include <limits>

#include "vestral.h"

#define VESTRAL_PENDING(name)                                                              \
  extern "C" __attribute__((weak)) double name(const double *, const ModelParams, const PsiValues) { \
    return std::numeric_limits<double>::quiet_NaN();                                       \
  }

VESTRAL_PENDING(ComputeEG2G2G2cAWAD)
VESTRAL_PENDING(ComputeEG2G2G2cAWBD)
VESTRAL_PENDING(ComputeEG4G2cAD)
VESTRAL_PENDING(ComputeEG4G2cBD)
VESTRAL_PENDING(ComputeEG2G4cAW)
VESTRAL_PENDING(ComputeEG6c)
VESTRAL_PENDING(ComputeEG2G2G2G2cAWADAH)
VESTRAL_PENDING(ComputeEG2G2G2G2cAWADBH)
VESTRAL_PENDING(ComputeEG2G2G2G2cAWAHBD)
VESTRAL_PENDING(ComputeEG2G2G2G2cAWBDBH)
VESTRAL_PENDING(ComputeEG2G2G2G2cAWBDCH)
VESTRAL_PENDING(ComputeEG4G2G2cADAH)
VESTRAL_PENDING(ComputeEG4G2G2cADBH)
VESTRAL_PENDING(ComputeEG4G2G2cAHBD)
VESTRAL_PENDING(ComputeEG4G2G2cBDBH)
VESTRAL_PENDING(ComputeEG4G2G2cBDCH)
VESTRAL_PENDING(ComputeEG2G4G2cAWAH)
VESTRAL_PENDING(ComputeEG2G4G2cAWBH)
VESTRAL_PENDING(ComputeEG2G4G2cAWCH)
VESTRAL_PENDING(ComputeEG6G2cAH)
VESTRAL_PENDING(ComputeEG6G2cBH)
VESTRAL_PENDING(ComputeEG6G2cCH)
VESTRAL_PENDING(ComputeEG2G2G4cAWAD)
VESTRAL_PENDING(ComputeEG2G2G4cAWBD)
VESTRAL_PENDING(ComputeEG4G4cAD)
VESTRAL_PENDING(ComputeEG4G4cBD)
VESTRAL_PENDING(ComputeEG2G6cAW)
VESTRAL_PENDING(ComputeEG8c)
