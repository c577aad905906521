#!/bin/sh
# A CI job for a task project on a plain Debian 12 image, run as root in the
# project's folder with the kit's Debian package at hand (QELBIND_DEB, else
# qelbind_1.0.0_all.deb in the folder): installs the kit and the Debian
# packages it needs, builds the task with GCC (QELBIND_PRESET=clang: with
# clang), runs its task tests and leaves their results as junit.xml.
set -e
deb=$(realpath "${QELBIND_DEB:-qelbind_1.0.0_all.deb}")
preset=${QELBIND_PRESET:-gcc}
dpkg --add-architecture i386
apt-get update -qq
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" ninja-build
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset" --output-junit "$PWD/junit.xml"
