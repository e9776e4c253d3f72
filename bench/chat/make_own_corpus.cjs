// Writes tests/chat/data/bpe_cases.jsonl: the project's own small token-count corpus, with ids
// from the npm package gpt-tokenizer (r50k), which agrees with the shared reference corpus.
// Usage: NODE_PATH=<folder with gpt-tokenizer> node bench/chat/make_own_corpus.cjs > tests/chat/data/bpe_cases.jsonl
const { encode } = require('gpt-tokenizer/cjs/encoding/r50k_base');

const texts = [
  'Hello, world!',
  'The prompt estimate multiplies this count by 1.3 and cuts it to a whole number.',
  "I'm sure they'll say it's fine, but we'd rather you've checked: don't.",
  "SHOUTING DOESN'T SPLIT CONTRACTIONS THE SAME WAY",
  '你好，请帮我把这段话翻译成英文，谢谢！',
  '今天天气不错，我们去公园散步吧。公园里有很多人在放风筝。',
  '混合 English 和中文的句子 with numbers 12345 and 标点符号。',
  'def fib(n):\n    return n if n < 2 else fib(n - 1) + fib(n - 2)\n',
  'for (int i = 0; i < 10; ++i) {\n\tstd::cout << i << "\\n";\n}',
  '{"model": "gpt-3.5-turbo", "messages": [{"role": "user", "content": "hi"}]}',
  '3.14159265358979 + 2.71828 = 5.85987; 1,000,000 × 42 = 42,000,000',
  'Phone: +86 10 1234 5678, date 2023-04-01T12:00:00Z',
  'Emoji 😀🙂🙃 and flags 🇨🇳🇺🇸 with skin tones 👍🏻👍🏿 and a family 👨‍👩‍👧‍👦',
  '   leading blanks and trailing ones   ',
  'tabs\tand\nnewlines\r\nand\n\n\nblank lines',
  'next line\u0085character and\u0085\u0085twice',
  '\ufeffbyte order mark at the start, and one\ufeffinside',
  'combining: cafe\u0301, n\u0303, a\u030a\u0301',
  'Ελληνικά, русский текст, עברית, العربية, हिन्दी, 한국어, 日本語のテキスト',
  'ideographic\u3000space and no-break\u00a0space and thin\u2009space',
  'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa',
  '!!!???...---***===+++',
  '<|endoftext|> is ordinary text here',
  'https://example.com/path?query=1&other=two#fragment',
  '**Markdown** with `code`, _emphasis_ and a [link](https://example.com).',
  '| a | b |\n|---|---|\n| 1 | 2 |',
  // Letters of Unicode 17 (CJK Extension J, Garay, Tolong Siki) are unassigned in the Unicode 16
  // of the reference pattern engine, so the apostrophe joins them; Extension H letters do not.
  "\u{323B0}'s \u{3347F}'ll \u{10940}'d \u{11DB0}'t",
  "\u{31350}'s 𱍐𱍑'll",
  // Unpaired surrogates are read as U+FFFD.
  'a\uD800b x\uDC00 \uDC00\uD800 end\uD83D',
  '\uD83D\uDE00 paired stays 😀 \uFFFD',
  '',
];

for (const text of texts)
  console.log(JSON.stringify({ text, tokens: encode(text, { disallowedSpecial: new Set() }) }));
