// Writes the token-counter benchmark corpus: about 1.2 MB of chat-like texts mixing English and
// Chinese prose, code, numbers, emoji and runs of white space, the same bytes on every run (a
// fixed-seed generator, no outside data). One JSON object per line, {"text": …}, with the
// reference ids under "tokens" when gpt-tokenizer can be loaded (NODE_PATH).
// Usage: [NODE_PATH=<folder with gpt-tokenizer>] node make_bench_corpus.cjs > corpus.jsonl
let encode = null;
try {
  encode = require('gpt-tokenizer/cjs/encoding/r50k_base').encode;
} catch {
  // Without the reference the corpus still serves for throughput.
}

const targetBytes = 1_200_000;

// mulberry32: small, fast and the same everywhere.
let seed = 0x5eed1234;
function random() {
  seed = (seed + 0x6d2b79f5) | 0;
  let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
  t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
  return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
}
const int = (n) => Math.floor(random() * n);
const pick = (list) => list[int(list.length)];

const english = ('the of and to in is that it for was on are as with his they at be this have from or one had ' +
  'by word but not what all were we when your can said there use an each which she do how their if will up ' +
  'other about out many then them these so some her would make like him into time has look two more write go ' +
  'see number no way could people my than first water been call who oil its now find long down day did get ' +
  'come made may part model answer token stream message conversation server request response history setting ' +
  'window network timeout error retry cache memory thread question summary translate explain example function ' +
  'variable compile library package version update install configure database query index record column ' +
  "I'm you're don't it's we'll they've she'd can't won't isn't").split(' ');
const syllables = 'ka lo mi ne ra tu ven dor pli sta qua zen bro fi gha jo lux mar nex ob pra'.split(' ');
const chinese = ('的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可主发年动同工也能下过子说产种' +
  '面而方后多定行学法所民得经十三之进着等部度家电力里如水化高自二理起小物现实加量都两体制机当使点从业本去把性好应开' +
  '它合还因由其些然前外天政四日那社义事平形相全表间样与关各重新线内数正心反你明看原又么利比或但质气第向道命此变条只' +
  '没结解问意建月公无系军很情者最立代想已通并提直题党程展五果料象员革位入常文总次品式活设及管特件长求老头基资边流路' +
  '级少图山统接知较将组见计别她手角期根论运农指几九区强放决西被干做必战先回则任取据处理世车模型回答令牌对话服务器请求' +
  '设置窗口网络超时错误缓存内存线程问题总结翻译解释例子函数变量编译库版本更新安装配置数据查询').split('');
const cpunct = '，。！？、；：“”（）《》'.split('');
const emoji = ['😀', '😂', '🙂', '🙃', '😍', '🤔', '👍', '👍🏽', '👍🏿', '🎉', '🔥', '✨', '❤️', '🚀', '🇨🇳', '🇺🇸',
  '👨‍👩‍👧‍👦', '🧑‍💻', '☕', '✅', '❌', '⚠️'];
const identifiers = 'i j n count total result value items index buffer reply model tokens bytes size offset'.split(' ');
const blanks = [' ', '  ', '   ', '    ', '\t', '\n', '\n\n', '\n    ', ' \n', '\r\n', '\u3000', '\u00a0'];

function madeUpWord() {
  let w = '';
  for (let k = 1 + int(3); k > 0; --k)
    w += pick(syllables);
  return w;
}

function englishSentence() {
  const words = [];
  for (let k = 4 + int(16); k > 0; --k) {
    let w = random() < 0.15 ? madeUpWord() : pick(english);
    if (random() < 0.05)
      w = w.toUpperCase();
    words.push(w);
  }
  words[0] = words[0][0].toUpperCase() + words[0].slice(1);
  return words.join(' ') + pick(['.', '.', '.', '?', '!', ',', ':']);
}

function chineseSentence() {
  let s = '';
  for (let k = 6 + int(30); k > 0; --k)
    s += pick(chinese);
  if (random() < 0.2)
    s += ' ' + pick(english) + ' ';
  if (random() < 0.2)
    s += String(int(10000));
  return s + pick(cpunct);
}

function numbers() {
  switch (int(5)) {
  case 0: return String(int(1e9));
  case 1: return (random() * 1000).toFixed(1 + int(8));
  case 2: return `${1990 + int(40)}-0${1 + int(9)}-${10 + int(18)}T${10 + int(13)}:${10 + int(49)}:00Z`;
  case 3: return `+86 ${100 + int(900)} ${1000 + int(9000)} ${1000 + int(9000)}`;
  default: return `${int(1000)},${100 + int(900)},${100 + int(900)}`;
  }
}

function code() {
  const a = pick(identifiers);
  const b = pick(identifiers);
  const n = int(100);
  return pick([
    `for (int ${a} = 0; ${a} < ${n}; ++${a}) {\n    ${b} += ${a} * ${n};\n}\n`,
    `def ${madeUpWord()}(${a}, ${b}):\n    return ${a} if ${a} < ${n} else ${b} - ${n}\n`,
    `const ${a}_${madeUpWord()} = await fetch("https://example.com/${madeUpWord()}?${b}=${n}");\n`,
    `{"model": "gpt-3.5-turbo", "${a}": ${n}, "${b}": "${madeUpWord()}"}`,
    `SELECT ${a}, ${b} FROM ${madeUpWord()} WHERE ${a} > ${n} ORDER BY ${b};\n`,
    '```cpp\n' + `auto ${a} = std::vector<int>(${n}, ${int(10)});\n` + '```\n',
  ]);
}

function text() {
  let t = '';
  for (let k = 3 + int(25); k > 0; --k) {
    const r = random();
    if (r < 0.35)
      t += englishSentence();
    else if (r < 0.65)
      t += chineseSentence();
    else if (r < 0.75)
      t += code();
    else if (r < 0.85)
      t += numbers();
    else if (r < 0.93)
      t += pick(emoji).repeat(1 + int(3));
    else
      t += pick(blanks).repeat(1 + int(6));
    t += pick(blanks.slice(0, 7));
  }
  return t;
}

let bytes = 0;
const lines = [];
while (bytes < targetBytes) {
  const t = text();
  bytes += Buffer.byteLength(t, 'utf8');
  const line = { text: t };
  if (encode)
    line.tokens = encode(t, { disallowedSpecial: new Set() });
  lines.push(JSON.stringify(line));
}
process.stdout.write(lines.join('\n') + '\n');
