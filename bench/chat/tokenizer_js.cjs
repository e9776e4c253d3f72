// Throughput of gpt-tokenizer (r50k) on one core, on the same corpus as bench_chat_tokenizer.
// Usage: NODE_PATH=<folder with gpt-tokenizer> node tokenizer_js.cjs <cases.jsonl> [seconds]
// "cold" empties the tokenizer's merge cache before each pass, as our cold benchmark does; "warm"
// keeps it across passes. One pass beforehand, not measured, lets the JIT compile the code.
const { countTokens, encode, clearMergeCache } = require('gpt-tokenizer/cjs/encoding/r50k_base');
const fs = require('fs');

const path = process.argv[2];
const seconds = Number(process.argv[3] || 3);
const texts = fs.readFileSync(path, 'utf8').split('\n').filter((l) => l.trim()).map((l) => JSON.parse(l).text);
const bytes = texts.reduce((n, t) => n + Buffer.byteLength(t, 'utf8'), 0);
// Special-token text counts as plain text, as in the reference corpus.
const options = { disallowedSpecial: new Set() };

function pass(fn) {
  let tokens = 0;
  for (const t of texts)
    tokens += fn(t);
  return tokens;
}

// MB/s over as many passes as fit in the time, each after `before`.
function rate(fn, before) {
  let passes = 0;
  let elapsed = 0;
  while (elapsed < seconds) {
    before();
    const start = process.hrtime.bigint();
    pass(fn);
    elapsed += Number(process.hrtime.bigint() - start) / 1e9;
    ++passes;
  }
  return (bytes * passes) / elapsed / 1e6;
}

function measure(name, fn) {
  const tokens = pass(fn);
  const coldMBps = rate(fn, clearMergeCache);
  pass(fn);
  const warmMBps = rate(fn, () => {});
  console.log(JSON.stringify({ name, tokens, bytes, coldMBps, warmMBps }));
}

measure('countTokens', (t) => countTokens(t, options));
measure('encode', (t) => encode(t, options).length);
