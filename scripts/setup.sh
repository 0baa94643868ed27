#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Pelorin need.
# Installs only what is missing; as a normal user it prints the command to run instead.
set -euo pipefail

packages=(
  # build
  g++ cmake make
  # engine
  libopencv-core-dev libopencv-imgproc-dev
  # image codecs
  libpng-dev zlib1g-dev libjpeg62-turbo-dev libtiff-dev libisal-dev
  # desktop
  tcl8.6-dev tk8.6-dev nlohmann-json3-dev fonts-noto-cjk
  # tests: private X server, window driving, third-party image tools
  libgtest-dev xvfb xauth xdotool imagemagick pngcheck
  # tests: foreign image corpora (TIFF, PngSuite and JPEG, fuzzing test cases)
  checkit-tiff libjxl-testdata afl++-doc
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if [[ $(id -u) -ne 0 ]]; then
  echo "Pelorin needs these Debian packages, which are not installed:" >&2
  echo "  ${missing[*]}" >&2
  echo "Install them with:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -q
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
