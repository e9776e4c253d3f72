#!/usr/bin/env bash
# Runs our token counter and gpt-tokenizer (the fastest JavaScript tokenizer on npm) on the same
# corpus, pinned to one core, in one go; prints both throughputs, the token totals and the ratio.
# Usage: bench/chat/tokenizer_vs_js.sh [build-dir]   (default: build)
# gpt-tokenizer is installed with npm on demand into a folder outside the repository
# (QUILLORA_BENCH_JS, default ${TMPDIR:-/tmp}/quillora-bench-js). QUILLORA_BENCH_CPU picks the core.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
js="${QUILLORA_BENCH_JS:-${TMPDIR:-/tmp}/quillora-bench-js}"
cpu="${QUILLORA_BENCH_CPU:-2}"
corpus="${QUILLORA_BPE_CORPUS:-$root/../shared/fixtures/bpe/cases.jsonl}"
[ -f "$corpus" ] || corpus="$root/tests/chat/data/bpe_cases.jsonl"

if [ ! -d "$js/node_modules/gpt-tokenizer" ]; then
  mkdir -p "$js"
  npm install --silent --no-save --no-package-lock --prefix "$js" gpt-tokenizer >/dev/null
fi
cmake --build "$build" --target bench_chat_tokenizer >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
NODE_PATH="$js/node_modules" taskset -c "$cpu" node "$root/bench/chat/tokenizer_js.cjs" "$corpus" 3 >"$out/js.jsonl"
QUILLORA_BPE_CORPUS="$corpus" taskset -c "$cpu" "$build/bench/chat/bench_chat_tokenizer" \
  --benchmark_filter='Count|Encode' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out/ours.json" 2>/dev/null

node - "$out/js.jsonl" "$out/ours.json" "$corpus" \
  "$(node -p "require('$js/node_modules/gpt-tokenizer/package.json').version")" <<'JS'
const fs = require('fs');
const [jsFile, oursFile, corpus, version] = process.argv.slice(2);
const js = fs.readFileSync(jsFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const ours = JSON.parse(fs.readFileSync(oursFile, 'utf8')).benchmarks.filter((b) => b.aggregate_name === 'median');
const best = js.reduce((a, b) => (b.warmMBps > a.warmMBps ? b : a));
console.log(`corpus ${corpus}: ${best.bytes} bytes`);
console.log(`gpt-tokenizer ${version} (Node.js ${process.version}), ${best.name}: ${best.warmMBps.toFixed(1)} MB/s warm, ` +
            `${best.firstPassMBps.toFixed(1)} MB/s first pass, ${best.tokens} tokens`);
for (const b of ours) {
  const mbps = b.bytes_per_second / 1e6;
  console.log(`ours ${b.run_name.replace(/\/min_time.*/, '')}: ${mbps.toFixed(1)} MB/s (median of 5), ` +
              `${b.tokens} tokens, ${(mbps / best.warmMBps).toFixed(2)}x gpt-tokenizer warm` +
              (b.tokens === best.tokens ? ', same count' : ', COUNT DIFFERS'));
}
JS
