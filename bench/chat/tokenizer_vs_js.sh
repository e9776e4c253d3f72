#!/usr/bin/env bash
# Runs our token counter and gpt-tokenizer (the fastest JavaScript tokenizer on npm) on the same
# corpus, pinned to one core, in one go; prints the throughputs with the merge cache emptied before
# each pass (cold) and kept (warm), each set against the other's of the same kind, and the counts.
# Usage: bench/chat/tokenizer_vs_js.sh [build-dir]   (default: build)
# The corpus is our own, about 1.2 MB made by make_bench_corpus.cjs with gpt-tokenizer's ids;
# QUILLORA_BPE_CORPUS names another file of {"text", "tokens"} lines instead.
# gpt-tokenizer is installed with npm on demand into a folder outside the repository
# (QUILLORA_BENCH_JS, default ${TMPDIR:-/tmp}/quillora-bench-js). QUILLORA_BENCH_CPU picks the core.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
js="${QUILLORA_BENCH_JS:-${TMPDIR:-/tmp}/quillora-bench-js}"
cpu="${QUILLORA_BENCH_CPU:-2}"

# 4.x empties its merge cache on request, which the cold figure needs.
if ! NODE_PATH="$js/node_modules" node -e "require('gpt-tokenizer/cjs/encoding/r50k_base').clearMergeCache()" 2>/dev/null; then
  mkdir -p "$js"
  npm install --silent --no-save --no-package-lock --prefix "$js" gpt-tokenizer@4.1.2 >/dev/null
fi
cmake --build "$build" --target bench_chat_tokenizer >/dev/null

out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
corpus="${QUILLORA_BPE_CORPUS:-}"
if [ -z "$corpus" ]; then
  corpus="$out/corpus.jsonl"
  NODE_PATH="$js/node_modules" node "$root/bench/chat/make_bench_corpus.cjs" >"$corpus"
fi
NODE_PATH="$js/node_modules" taskset -c "$cpu" node "$root/bench/chat/tokenizer_js.cjs" "$corpus" 3 >"$out/js.jsonl"
QUILLORA_BPE_CORPUS="$corpus" taskset -c "$cpu" "$build/bench/chat/bench_chat_tokenizer" \
  --benchmark_filter='(Count|Encode)(Cold|Warm)' --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_format=json >"$out/ours.json" 2>/dev/null

node - "$out/js.jsonl" "$out/ours.json" "$corpus" \
  "$(node -p "require('$js/node_modules/gpt-tokenizer/package.json').version")" <<'JS'
const fs = require('fs');
const [jsFile, oursFile, corpus, version] = process.argv.slice(2);
const js = fs.readFileSync(jsFile, 'utf8').trim().split('\n').map((l) => JSON.parse(l));
const ours = JSON.parse(fs.readFileSync(oursFile, 'utf8')).benchmarks.filter((b) => b.aggregate_name === 'median');
const kinds = { countTokens: 'Count', encode: 'Encode' };
console.log(`corpus ${corpus}: ${js[0].bytes} bytes`);
console.log(`gpt-tokenizer ${version} (Node.js ${process.version})`);
for (const j of js) {
  for (const cache of ['Cold', 'Warm']) {
    const theirs = j[cache.toLowerCase() + 'MBps'];
    const b = ours.find((o) => o.run_name.startsWith(`BM_${kinds[j.name]}${cache}Cache`));
    let line = `${kinds[j.name].toLowerCase()} ${cache.toLowerCase()}: gpt-tokenizer ${j.name} ${theirs.toFixed(1)} MB/s`;
    if (b) {
      const mbps = b.bytes_per_second / 1e6;
      line += `, ours ${mbps.toFixed(1)} MB/s (median of 5), ${(mbps / theirs).toFixed(2)}x, ` +
              (b.tokens === j.tokens ? `same count (${j.tokens})` : `COUNT DIFFERS (${b.tokens} vs ${j.tokens})`);
    }
    console.log(line);
  }
}
JS
