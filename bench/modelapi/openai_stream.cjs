// The openai SDK's stream parser (Stream.fromSSEResponse: SSE framing, JSON.parse of each event)
// over a recorded body fed in its recorded chunks. Prints one JSON line: bytes, events, MB/s.
// Usage: node openai_stream.cjs BODY ROUNDS   (BODY.chunks holds the chunk lengths)
const fs = require('fs');
const { Stream } = require('openai/streaming');

const [bodyFile, roundsText] = process.argv.slice(2);
const body = fs.readFileSync(bodyFile);
const lengths = fs.readFileSync(bodyFile + '.chunks', 'utf8').trim().split('\n').map(Number);
const chunks = [];
let at = 0;
for (const n of lengths) {
  chunks.push(new Uint8Array(body.subarray(at, at + n)));
  at += n;
}

async function once() {
  let i = 0;
  const readable = new ReadableStream({
    pull(controller) {
      if (i < chunks.length) controller.enqueue(chunks[i++]);
      else controller.close();
    },
  });
  const stream = Stream.fromSSEResponse(new Response(readable), new AbortController());
  let events = 0;
  let chars = 0;
  for await (const chunk of stream) {
    chars += chunk.choices[0].delta.content.length;
    ++events;
  }
  return { events, chars };
}

(async () => {
  const rounds = Number(roundsText || 10);
  const rates = [];
  let events = 0;
  for (let r = 0; r < rounds; ++r) {
    const t0 = process.hrtime.bigint();
    events = (await once()).events;
    const seconds = Number(process.hrtime.bigint() - t0) / 1e9;
    rates.push(body.length / seconds / 1e6);
  }
  rates.sort((a, b) => a - b);
  console.log(JSON.stringify({ bytes: body.length, events, medianMBps: rates[rates.length >> 1], bestMBps: rates[rates.length - 1] }));
})();
