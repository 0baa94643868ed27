#!/usr/bin/env bash
# Runs the decoder fuzzer for SECONDS (default 600) on all cores but one,
# seeded from the committed fixtures and Debian's corpora where installed
# (checkit-tiff, libjxl-testdata, afl++-doc), with the PNG, JPEG and TIFF
# dictionaries of afl++-doc. Findings land in build/fuzz/findings/; copy the
# ones worth keeping into tests/fixtures/images/broken/ so every test run
# decodes them.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-600}
jobs=${JOBS:-$(($(nproc) > 2 ? $(nproc) - 1 : 1))}
out=$PWD/build/fuzz
tests/fuzz/build.sh
mkdir -p "$out/corpus" "$out/seeds" "$out/findings"
cp tests/fixtures/images/*.* tests/fixtures/images/broken/* "$out/seeds/" 2>/dev/null || true
for dir in /usr/share/checkit_tiff/tiffs_should_fail /usr/share/checkit_tiff/tiffs_should_pass \
  /usr/share/libjxl-testdata/external/pngsuite /usr/share/libjxl-testdata/jxl/jpeg_reconstruction \
  /usr/share/doc/afl++-doc/afl/testcases/images/png /usr/share/doc/afl++-doc/afl/testcases/images/jpeg \
  /usr/share/doc/afl++-doc/afl/testcases/images/tiff; do
  [[ -d $dir ]] && find "$dir" -type f -size -1M -exec cp {} "$out/seeds/" \;
done
rm -f "$out/seeds/make_fixtures.sh" "$out/seeds/expected.txt"
dict=()
dicts=/usr/share/doc/afl++-doc/afl/dictionaries
if [[ -d $dicts ]]; then
  cat "$dicts/png.dict" "$dicts/jpeg.dict" "$dicts/tiff.dict" > "$out/image.dict"
  dict=(-dict="$out/image.dict")
fi
cd "$out"
./decode_fuzzer corpus seeds "${dict[@]}" -max_total_time="$seconds" -jobs="$jobs" -workers="$jobs" \
  -max_len=262144 -rss_limit_mb=4096 -timeout=10 -artifact_prefix=findings/ -print_final_stats=1
