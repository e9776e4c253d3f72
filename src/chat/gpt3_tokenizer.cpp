#include "chat/gpt3_tokenizer.h"

#include "foundation/logging.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <queue>

namespace quillora {

namespace {

#include "chat/bpe_char_classes.inc"

constexpr uint32_t kNoRank = std::numeric_limits<uint32_t>::max();
// Pieces longer than this are merged with the heap form; beyond it the quadratic scan loses.
constexpr size_t kLargePiece = 192;
// Merged pieces are cached up to this length; longer ones rarely repeat.
constexpr size_t kCachedPiece = 256;
// The per-instance cache starts over past these sizes, so one huge text cannot hold memory.
constexpr size_t kCacheMaxEntries = 1 << 18;
constexpr size_t kCacheMaxIds = 1 << 22;

inline uint64_t hashBytes(const char *p, size_t n)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (n * 0xff51afd7ed558ccdull);
    while (n >= 8) {
        uint64_t v;
        std::memcpy(&v, p, 8);
        h = (h ^ v) * 0xbf58476d1ce4e5b9ull;
        h ^= h >> 31;
        p += 8;
        n -= 8;
    }
    if (n) {
        uint64_t v = 0;
        std::memcpy(&v, p, n);
        h = (h ^ v) * 0x94d049bb133111ebull;
        h ^= h >> 29;
    }
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 32;
    return h;
}

// Open-addressing map from byte strings to small values; the keys live in one arena.
template<class V>
class ByteMap
{
public:
    explicit ByteMap(size_t expected = 16) { rehash(capacityFor(expected)); }

    [[nodiscard]] const V *find(const char *key, size_t len) const
    {
        const uint64_t h = hashBytes(key, len);
        const uint32_t tag = uint32_t(h >> 32);
        for (size_t i = size_t(h) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.length == 0)
                return nullptr;
            if (s.tag == tag && s.length == len
                && std::memcmp(m_arena.data() + s.offset, key, len) == 0)
                return &s.value;
        }
    }

    // The key must not be present yet and must not be empty.
    void insert(const char *key, size_t len, V value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            rehash(m_slots.size() * 2);
        const uint64_t h = hashBytes(key, len);
        place(Slot{uint32_t(h >> 32), uint32_t(m_arena.size()), uint32_t(len), value}, h);
        m_arena.append(key, len);
        ++m_size;
    }

    [[nodiscard]] size_t size() const { return m_size; }

    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot{});
        m_arena.clear();
        m_size = 0;
    }

private:
    struct Slot
    {
        uint32_t tag = 0;
        uint32_t offset = 0;
        uint32_t length = 0; // 0 marks an empty slot
        V value{};
    };

    static size_t capacityFor(size_t n)
    {
        size_t c = 16;
        while (c < n * 2)
            c *= 2;
        return c;
    }

    void place(const Slot &slot, uint64_t h)
    {
        size_t i = size_t(h) & m_mask;
        while (m_slots[i].length != 0)
            i = (i + 1) & m_mask;
        m_slots[i] = slot;
    }

    void rehash(size_t capacity)
    {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(capacity, Slot{});
        m_mask = capacity - 1;
        for (const Slot &s : old) {
            if (s.length != 0)
                place(s, hashBytes(m_arena.data() + s.offset, s.length));
        }
    }

    std::vector<Slot> m_slots;
    std::string m_arena;
    size_t m_size = 0;
    size_t m_mask = 0;
};

struct Vocabulary
{
    ByteMap<uint32_t> ranks{50'257};
    uint32_t byteRank[256];
    bool ok = false;

    [[nodiscard]] uint32_t rank(const char *p, size_t n) const
    {
        if (n == 1)
            return byteRank[static_cast<unsigned char>(*p)];
        const uint32_t *r = ranks.find(p, n);
        return r ? *r : kNoRank;
    }
};

// The vocabulary file spells every byte as one printable character; this undoes that mapping.
std::array<int, 324> characterToByte()
{
    std::array<int, 324> map;
    map.fill(-1);
    int extra = 0;
    for (int b = 0; b < 256; ++b) {
        const bool printable = (b >= '!' && b <= '~') || (b >= 0xA1 && b <= 0xAC) || (b >= 0xAE);
        map[printable ? b : 256 + extra++] = b;
    }
    return map;
}

Vocabulary *loadVocabulary()
{
    auto *vocab = new Vocabulary;
    std::fill(std::begin(vocab->byteRank), std::end(vocab->byteRank), kNoRank);
    QFile file(QStringLiteral(":/quillora/tokenizer/encoder.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChat) << "token counter: vocabulary missing";
        return vocab;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qCWarning(lcChat) << "token counter: vocabulary unreadable:" << error.errorString();
        return vocab;
    }
    const std::array<int, 324> toByte = characterToByte();
    const QJsonObject object = doc.object();
    std::string bytes;
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("<|endoftext|>"))
            continue; // a special token, never produced by ordinary text
        bytes.clear();
        bool valid = true;
        for (QChar ch : key) {
            const ushort u = ch.unicode();
            if (u >= toByte.size() || toByte[u] < 0) {
                valid = false;
                break;
            }
            bytes.push_back(char(toByte[u]));
        }
        const qint64 rank = it.value().toInteger(-1);
        if (!valid || bytes.empty() || rank < 0) {
            qCWarning(lcChat) << "token counter: bad vocabulary entry" << key;
            continue;
        }
        if (bytes.size() == 1)
            vocab->byteRank[static_cast<unsigned char>(bytes[0])] = uint32_t(rank);
        else
            vocab->ranks.insert(bytes.data(), bytes.size(), uint32_t(rank));
    }
    vocab->ok = std::none_of(std::begin(vocab->byteRank), std::end(vocab->byteRank),
                             [](uint32_t r) { return r == kNoRank; });
    if (!vocab->ok)
        qCWarning(lcChat) << "token counter: vocabulary lacks single bytes";
    return vocab;
}

const Vocabulary &vocabulary()
{
    // Built once, on first use from whichever thread; never freed, so counting stays valid
    // during shutdown.
    static const Vocabulary *vocab = loadVocabulary();
    return *vocab;
}

// ---- pre-tokenizer ----

enum CharClass : unsigned char { Other = 0, Letter = 1, Number = 2, Space = 3 };

inline CharClass classOf(char32_t cp)
{
    return CharClass(kCharClassStage2[kCharClassStage1[cp / kCharClassBlockSize] * kCharClassBlockSize
                                      + cp % kCharClassBlockSize]);
}

struct AsciiClasses
{
    CharClass c[128];
    constexpr AsciiClasses() : c{}
    {
        for (int i = 0; i < 128; ++i)
            c[i] = CharClass(kCharClassStage2[kCharClassStage1[0] * kCharClassBlockSize + i]);
    }
};
constexpr AsciiClasses kAscii;

inline bool isCont(unsigned char c) { return (c & 0xC0) == 0x80; }

// Class of the character at p and its length in bytes; a byte that starts no valid UTF-8
// sequence counts as one character of class Other.
inline CharClass classAt(const unsigned char *p, const unsigned char *end, int &len)
{
    const unsigned char c = *p;
    if (c < 0x80) {
        len = 1;
        return kAscii.c[c];
    }
    const ptrdiff_t left = end - p;
    if (c >= 0xC2 && c <= 0xDF && left >= 2 && isCont(p[1])) {
        len = 2;
        return classOf(char32_t(c & 0x1F) << 6 | (p[1] & 0x3F));
    }
    if (c >= 0xE0 && c <= 0xEF && left >= 3 && isCont(p[1]) && isCont(p[2])) {
        const char32_t cp = char32_t(c & 0x0F) << 12 | char32_t(p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) {
            len = 3;
            return classOf(cp);
        }
    }
    if (c >= 0xF0 && c <= 0xF4 && left >= 4 && isCont(p[1]) && isCont(p[2]) && isCont(p[3])) {
        const char32_t cp = char32_t(c & 0x07) << 18 | char32_t(p[1] & 0x3F) << 12
            | char32_t(p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            len = 4;
            return classOf(cp);
        }
    }
    len = 1;
    return Other;
}

inline const unsigned char *skipRun(const unsigned char *p, const unsigned char *end, CharClass cls)
{
    while (p < end) {
        if (*p < 0x80) {
            if (kAscii.c[*p] != cls)
                break;
            ++p;
            continue;
        }
        int len;
        if (classAt(p, end, len) != cls)
            break;
        p += len;
    }
    return p;
}

// Cuts text as the reference pattern does:
//   's|'t|'re|'ve|'m|'ll|'d| ?\p{L}+| ?\p{N}+| ?[^\s\p{L}\p{N}]+|\s+(?!\S)|\s+
// with \s the Unicode White_Space property.
template<class F>
void forEachPiece(std::string_view text, F &&piece)
{
    const auto *const begin = reinterpret_cast<const unsigned char *>(text.data());
    const auto *const end = begin + text.size();
    const unsigned char *p = begin;
    auto cut = [&](const unsigned char *from, const unsigned char *to) {
        piece(std::string_view(reinterpret_cast<const char *>(from), size_t(to - from)));
    };
    while (p < end) {
        const unsigned char c = *p;
        if (c == '\'' && end - p >= 2) {
            const unsigned char a = p[1];
            if (a == 's' || a == 't' || a == 'm' || a == 'd') {
                cut(p, p + 2);
                p += 2;
                continue;
            }
            if (end - p >= 3) {
                const unsigned char b = p[2];
                if ((a == 'r' && b == 'e') || (a == 'v' && b == 'e') || (a == 'l' && b == 'l')) {
                    cut(p, p + 3);
                    p += 3;
                    continue;
                }
            }
        }
        int len;
        CharClass cls = classAt(p, end, len);
        const unsigned char *start = p;
        if (c == ' ' && end - p >= 2) {
            int nextLen;
            const CharClass next = classAt(p + 1, end, nextLen);
            if (next != Space) {
                // A single blank joins the run of letters, digits or other marks after it.
                const unsigned char *stop = skipRun(p + 1 + nextLen, end, next);
                cut(start, stop);
                p = stop;
                continue;
            }
        }
        if (cls != Space) {
            const unsigned char *stop = skipRun(p + len, end, cls);
            cut(start, stop);
            p = stop;
            continue;
        }
        // A run of white space gives up its last character to what follows, unless it ends
        // the text or is one character long.
        const unsigned char *last = p;
        const unsigned char *q = p + len;
        int count = 1;
        while (q < end) {
            int l;
            if (classAt(q, end, l) != Space)
                break;
            last = q;
            q += l;
            ++count;
        }
        const unsigned char *stop = (q == end || count == 1) ? q : last;
        cut(start, stop);
        p = stop;
    }
}

// ---- merging ----

struct Part
{
    uint32_t start;
    uint32_t rank;
};

void mergeSmallInto(const Vocabulary &v, std::string_view piece, std::vector<Part> &parts,
                    std::vector<int> &out)
{
    const char *s = piece.data();
    const size_t n = piece.size();
    parts.clear();
    uint32_t minRank = kNoRank;
    size_t minIndex = 0;
    for (size_t i = 0; i + 1 < n; ++i) {
        const uint32_t r = v.rank(s + i, 2);
        if (r < minRank) {
            minRank = r;
            minIndex = i;
        }
        parts.push_back({uint32_t(i), r});
    }
    parts.push_back({uint32_t(n - 1), kNoRank});
    parts.push_back({uint32_t(n), kNoRank});

    auto rankAfterMerge = [&](size_t i) {
        if (i + 3 < parts.size())
            return v.rank(s + parts[i].start, parts[i + 3].start - parts[i].start);
        return kNoRank;
    };
    while (minRank != kNoRank) {
        const size_t i = minIndex;
        if (i > 0)
            parts[i - 1].rank = rankAfterMerge(i - 1);
        parts[i].rank = rankAfterMerge(i);
        parts.erase(parts.begin() + ptrdiff_t(i) + 1);
        minRank = kNoRank;
        for (size_t j = 0; j + 1 < parts.size(); ++j) {
            if (parts[j].rank < minRank) {
                minRank = parts[j].rank;
                minIndex = j;
            }
        }
    }
    for (size_t i = 0; i + 1 < parts.size(); ++i)
        out.push_back(int(v.rank(s + parts[i].start, parts[i + 1].start - parts[i].start)));
}

void mergeLargeInto(const Vocabulary &v, std::string_view piece, std::vector<int> &out)
{
    // Every byte starts as a node named by its offset; a merge unlinks the right node. Heap
    // entries go stale when their node's pair changes and are skipped when popped.
    const char *s = piece.data();
    const uint32_t n = uint32_t(piece.size());
    std::vector<uint32_t> next(n), prev(n), rank(n);
    std::vector<bool> dead(n, false);
    using Entry = std::pair<uint32_t, uint32_t>; // rank, start: the lowest rank, leftmost first
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> heap;

    auto pairRank = [&](uint32_t i) -> uint32_t {
        const uint32_t j = next[i];
        if (j >= n)
            return kNoRank;
        const uint32_t stop = next[j] >= n ? n : next[j];
        return v.rank(s + i, stop - i);
    };
    for (uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1;
        prev[i] = i == 0 ? n : i - 1;
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        rank[i] = v.rank(s + i, 2);
        if (rank[i] != kNoRank)
            heap.push({rank[i], i});
    }
    rank[n - 1] = kNoRank;

    while (!heap.empty()) {
        const auto [r, i] = heap.top();
        heap.pop();
        if (dead[i] || rank[i] != r)
            continue;
        const uint32_t j = next[i];
        dead[j] = true;
        next[i] = next[j];
        if (next[j] < n)
            prev[next[j]] = i;
        rank[i] = pairRank(i);
        if (rank[i] != kNoRank)
            heap.push({rank[i], i});
        if (prev[i] < n) {
            const uint32_t p = prev[i];
            rank[p] = pairRank(p);
            if (rank[p] != kNoRank)
                heap.push({rank[p], p});
        }
    }
    for (uint32_t i = 0; i < n; i = next[i]) {
        const uint32_t stop = next[i] >= n ? n : next[i];
        out.push_back(int(v.rank(s + i, stop - i)));
    }
}

} // namespace

struct Gpt3Tokenizer::Cache
{
    struct Span
    {
        uint32_t offset;
        uint32_t length;
    };
    ByteMap<Span> pieces{4096};
    std::vector<int> ids;
    std::vector<Part> parts;
};

Gpt3Tokenizer::Gpt3Tokenizer()
    : m_cache(new Cache)
{
}

Gpt3Tokenizer::~Gpt3Tokenizer()
{
    delete m_cache;
}

bool Gpt3Tokenizer::isAvailable()
{
    return vocabulary().ok;
}

std::vector<std::string_view> Gpt3Tokenizer::splitPieces(std::string_view utf8)
{
    std::vector<std::string_view> pieces;
    forEachPiece(utf8, [&](std::string_view p) { pieces.push_back(p); });
    return pieces;
}

void Gpt3Tokenizer::mergeSmall(std::string_view piece, std::vector<int> &out)
{
    const Vocabulary &v = vocabulary();
    if (!v.ok || piece.empty())
        return;
    if (piece.size() == 1) {
        out.push_back(int(v.rank(piece.data(), 1)));
        return;
    }
    std::vector<Part> parts;
    mergeSmallInto(v, piece, parts, out);
}

void Gpt3Tokenizer::mergeLarge(std::string_view piece, std::vector<int> &out)
{
    const Vocabulary &v = vocabulary();
    if (!v.ok || piece.empty())
        return;
    mergeLargeInto(v, piece, out);
}

void Gpt3Tokenizer::encodePiece(std::string_view piece, std::vector<int> &out)
{
    const Vocabulary &v = vocabulary();
    const uint32_t whole = v.rank(piece.data(), piece.size());
    if (whole != kNoRank) {
        out.push_back(int(whole));
        return;
    }
    if (piece.size() > kCachedPiece) {
        if (piece.size() > kLargePiece)
            mergeLargeInto(v, piece, out);
        else
            mergeSmallInto(v, piece, m_cache->parts, out);
        return;
    }
    Cache &c = *m_cache;
    if (const Cache::Span *span = c.pieces.find(piece.data(), piece.size())) {
        out.insert(out.end(), c.ids.begin() + span->offset,
                   c.ids.begin() + span->offset + span->length);
        return;
    }
    const size_t before = out.size();
    if (piece.size() > kLargePiece)
        mergeLargeInto(v, piece, out);
    else
        mergeSmallInto(v, piece, c.parts, out);
    if (c.pieces.size() >= kCacheMaxEntries || c.ids.size() >= kCacheMaxIds) {
        c.pieces.clear();
        c.ids.clear();
    }
    const Cache::Span span{uint32_t(c.ids.size()), uint32_t(out.size() - before)};
    c.ids.insert(c.ids.end(), out.begin() + ptrdiff_t(before), out.end());
    c.pieces.insert(piece.data(), piece.size(), span);
}

qsizetype Gpt3Tokenizer::countPiece(std::string_view piece)
{
    const Vocabulary &v = vocabulary();
    if (v.rank(piece.data(), piece.size()) != kNoRank)
        return 1;
    if (piece.size() <= kCachedPiece) {
        if (const Cache::Span *span = m_cache->pieces.find(piece.data(), piece.size()))
            return span->length;
    }
    m_scratch.clear();
    encodePiece(piece, m_scratch);
    return qsizetype(m_scratch.size());
}

void Gpt3Tokenizer::encodeUtf8(std::string_view utf8, std::vector<int> &out)
{
    if (!vocabulary().ok)
        return;
    forEachPiece(utf8, [&](std::string_view piece) { encodePiece(piece, out); });
}

qsizetype Gpt3Tokenizer::countUtf8(std::string_view utf8)
{
    if (!vocabulary().ok)
        return 0;
    qsizetype total = 0;
    forEachPiece(utf8, [&](std::string_view piece) { total += countPiece(piece); });
    return total;
}

QList<int> Gpt3Tokenizer::encode(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    std::vector<int> ids;
    encodeUtf8(std::string_view(utf8.constData(), size_t(utf8.size())), ids);
    return QList<int>(ids.begin(), ids.end());
}

qsizetype Gpt3Tokenizer::count(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return countUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
}

} // namespace quillora
