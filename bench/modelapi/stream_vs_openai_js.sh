#!/usr/bin/env bash
# Runs the openai npm SDK's stream parser and our typed stream path (framing, JSON, the chunk
# record) on the same recorded body of 20,000 chat events, fed in the same chunks, both pinned to
# one core; prints both rates and the ratio.
# Usage: bench/modelapi/stream_vs_openai_js.sh [build-dir]   (default: build)
# The SDK is installed with npm on demand into a folder outside the repository
# (QUILLORA_BENCH_OPENAI, default ${TMPDIR:-/tmp}/quillora-bench-openai; a folder of its own, since
# npm install prunes what another script installed beside it). QUILLORA_BENCH_CPU picks the core.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
js="${QUILLORA_BENCH_OPENAI:-${TMPDIR:-/tmp}/quillora-bench-openai}"
cpu="${QUILLORA_BENCH_CPU:-2}"

if [ ! -d "$js/node_modules/openai" ]; then
  mkdir -p "$js"
  npm install --silent --no-save --no-package-lock --prefix "$js" openai@4 >/dev/null
fi
cmake --build "$build" --target bench_event_stream >/dev/null
bench="$build/bench/modelapi/bench_event_stream"

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
"$bench" --write-body="$out/body.sse"
NODE_PATH="$js/node_modules" taskset -c "$cpu" node "$root/bench/modelapi/openai_stream.cjs" "$out/body.sse" 15 >"$out/js.json"
taskset -c "$cpu" "$bench" --benchmark_filter='BM_DecodeRecordedStream' --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_format=json >"$out/ours.json" 2>/dev/null

node - "$out/js.json" "$out/ours.json" "$(node -p "require('$js/node_modules/openai/package.json').version")" <<'JS'
const fs = require('fs');
const [jsFile, oursFile, version] = process.argv.slice(2);
const js = JSON.parse(fs.readFileSync(jsFile, 'utf8'));
const ours = JSON.parse(fs.readFileSync(oursFile, 'utf8')).benchmarks.find((b) => b.aggregate_name === 'median');
const mbps = ours.bytes_per_second / 1e6;
console.log(`body: ${js.bytes} bytes, ${js.events} events`);
console.log(`openai ${version} Stream.fromSSEResponse (Node.js ${process.version}): ${js.medianMBps.toFixed(1)} MB/s (median of 15)`);
console.log(`ours (framing, JSON, Chat record): ${mbps.toFixed(1)} MB/s (median of 5)`);
console.log(`ratio: ${(mbps / js.medianMBps).toFixed(2)}x`);
JS
