// Throughput of gpt-tokenizer (r50k) on one core, on the same corpus as bench_chat_tokenizer.
// Usage: NODE_PATH=<folder with gpt-tokenizer> node tokenizer_js.cjs <cases.jsonl> [seconds]
const { countTokens, encode } = require('gpt-tokenizer/cjs/encoding/r50k_base');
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

function measure(name, fn) {
  const first = process.hrtime.bigint();
  const tokens = pass(fn); // the first pass fills the tokenizer's merge cache
  const firstSeconds = Number(process.hrtime.bigint() - first) / 1e9;
  let passes = 0;
  const start = process.hrtime.bigint();
  let elapsed = 0;
  while (elapsed < seconds) {
    pass(fn);
    ++passes;
    elapsed = Number(process.hrtime.bigint() - start) / 1e9;
  }
  const mbps = (bytes * passes) / elapsed / 1e6;
  console.log(JSON.stringify({ name, tokens, bytes, firstPassMBps: bytes / firstSeconds / 1e6, warmMBps: mbps }));
}

measure('countTokens', (t) => countTokens(t, options));
measure('encode', (t) => encode(t, options).length);
