#!/usr/bin/env bash
# The long check of the correctly rounded exp and ln against MPFR: 2·10^6 arguments in
# each of five classes per function (10^7 a function: the whole double range, the model's
# ranges, arguments near 1, subnormal results and arguments), each answer compared bit for
# bit with MPFR's correctly rounded one, on the paths this processor takes and on the
# plain paths of processors without FMA, and the fast paths' errors measured against
# their proven bounds. Uses the ci build of scripts/test. A few minutes on two cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
TALPIREN_ELEMENTARY_SAMPLES=2000000 build/ci/bin/talpiren_elementary_tests
