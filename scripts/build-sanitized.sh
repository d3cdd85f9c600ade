#!/usr/bin/env bash
# Configures and builds the engine, the analyses and their tests under AddressSanitizer and UBSan in
# BUILD_DIR. The analyses' tests run statements on several threads, abort them and read every kind of
# file; the command line and the windows are layers over them and are left to the normal build.
# Usage: scripts/build-sanitized.sh BUILD_DIR JOBS
set -euo pipefail
dir=${1:?usage: build-sanitized.sh BUILD_DIR JOBS}
jobs=${2:?usage: build-sanitized.sh BUILD_DIR JOBS}
cd "$(dirname "$0")/.."
# Line tables (-g1) are all a sanitizer's report needs, and they keep compiling and linking short.
# Each target is compiled as one batch: unoptimised, that is quicker than several, and it checks that
# no two files of a target give a helper in an unnamed namespace the same name, however the batches
# of the normal build fall.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DQUARVEL_SANITIZE=ON -DQUARVEL_WERROR=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 -DQUARVEL_BUILD_GUI=OFF -DQUARVEL_BUILD_CLI=OFF -DQUARVEL_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$jobs"
