#!/usr/bin/env bash
# Builds the fuzzers into build-fuzz/ (CMake with -DPELORIN_BUILD_FUZZERS=ON and
# clang-14; Debian: clang-14 and libclang-rt-14-dev) and runs one (FUZZER:
# decode_fuzzer, the default, or png_differential_fuzzer) for SECONDS (default
# 600) on all cores but one, seeded from the committed
# fixtures and Debian's corpora where installed (checkit-tiff, libjxl-testdata,
# afl++-doc), with the PNG, JPEG and TIFF dictionaries of afl++-doc, and with
# the fixtures made over (by ImageMagick, where installed) into the four PNG
# layouts the fast decoder takes. Findings land in build-fuzz/fuzz/findings/FUZZER/;
# copy the ones worth keeping into tests/fixtures/images/broken/ so every test
# run decodes them.
#   tests/fuzz/run.sh [SECONDS] [FUZZER]
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
fuzzer=${2:-decode_fuzzer}
jobs=${JOBS:-$(($(nproc) > 2 ? $(nproc) - 1 : 1))}
out=$PWD/build-fuzz/fuzz
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DPELORIN_BUILD_FUZZERS=ON -DPELORIN_BUILD_TESTS=OFF \
  -DPELORIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "$fuzzer"
mkdir -p "$out/corpus/$fuzzer" "$out/seeds" "$out/findings/$fuzzer"
cp tests/fixtures/images/*.* tests/fixtures/images/broken/* "$out/seeds/" 2>/dev/null || true
for dir in /usr/share/checkit_tiff/tiffs_should_fail /usr/share/checkit_tiff/tiffs_should_pass \
  /usr/share/libjxl-testdata/external/pngsuite /usr/share/libjxl-testdata/jxl/jpeg_reconstruction \
  /usr/share/doc/afl++-doc/afl/testcases/images/png /usr/share/doc/afl++-doc/afl/testcases/images/jpeg \
  /usr/share/doc/afl++-doc/afl/testcases/images/tiff; do
  [[ -d $dir ]] && find "$dir" -type f -size -1M -exec cp {} "$out/seeds/" \;
done
rm -f "$out/seeds/make_fixtures.sh" "$out/seeds/expected.txt"
if command -v convert >/dev/null; then
  for png in tests/fixtures/images/png_*.png; do
    name=$(basename "$png" .png)
    convert "$png" -colorspace Gray -depth 8 -define png:color-type=0 "$out/seeds/${name}_grey.png"
    convert "$png" -colorspace Gray -alpha set -depth 8 -define png:color-type=4 "$out/seeds/${name}_grey_alpha.png"
    convert "$png" -depth 8 -define png:color-type=2 "$out/seeds/${name}_rgb.png"
    convert "$png" -alpha set -depth 8 -define png:color-type=6 "$out/seeds/${name}_rgba.png"
  done 2>/dev/null || true
fi
dict=()
dicts=/usr/share/doc/afl++-doc/afl/dictionaries
if [[ -d $dicts ]]; then
  cat "$dicts/png.dict" "$dicts/jpeg.dict" "$dicts/tiff.dict" > "$out/image.dict"
  dict=(-dict="$out/image.dict")
fi
cd "$out"
"./$fuzzer" "corpus/$fuzzer" seeds "${dict[@]}" -max_total_time="$seconds" -jobs="$jobs" \
  -workers="$jobs" -max_len=262144 -rss_limit_mb=4096 -timeout=10 \
  -artifact_prefix="findings/$fuzzer/" -print_final_stats=1
