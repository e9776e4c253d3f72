#include "chat/gpt3_tokenizer.h"

#include "chat/logging.h"

#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <limits>
#include <simdjson.h>

namespace quillora {

namespace {

#include "chat/bpe_char_classes.inc"

constexpr uint32_t kNoRank = std::numeric_limits<uint32_t>::max();
// Pieces longer than this are merged with the heap form; beyond it the quadratic scan loses.
constexpr size_t kLargePiece = 48;
// Merged pieces are cached up to this length (long runs of Chinese come back with every
// recount of a conversation's history).
constexpr size_t kCachedPiece = 8192;
// Merge scratch that one huge piece grew past its share of this (half for the heap form, a
// quarter for counted ids) is given back after the merge; the merged pieces get the rest of the
// cache's bytes.
constexpr size_t kScratchKeptBytes = size_t(1) << 20;
constexpr size_t kPieceBytes = Gpt3Tokenizer::kCacheMaxBytes - kScratchKeptBytes;

// The capacity a buffer of `capacity` takes to hold `needed`: doubling, so appends stay amortised,
// and set explicitly with reserve() so the memory a cache holds can be known before it grows.
inline size_t grownCapacity(size_t capacity, size_t needed)
{
    return needed <= capacity ? capacity : std::max(needed, capacity * 2);
}

inline uint64_t mix(uint64_t h)
{
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93ull;
    h ^= h >> 32;
    return h;
}

inline uint64_t loadShort(const char *p, size_t n);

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
        h = (h ^ loadShort(p, n)) * 0x94d049bb133111ebull;
        h ^= h >> 29;
    }
    return mix(h);
}

// Keys of up to eight bytes are kept in the slot itself, so most lookups touch one cache line;
// longer keys keep their hash there and their bytes in the arena.
struct SlotKey
{
    uint64_t key;
    uint64_t hash;
};

inline uint32_t load32(const char *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The n <= 8 bytes at p, zero-padded, without a variable-length copy (which stalls).
inline uint64_t loadShort(const char *p, size_t n)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    if (n >= 4)
        return uint64_t(load32(p)) | uint64_t(load32(p + n - 4)) << (8 * (n - 4));
    uint64_t v = u[0];
    if (n >= 2)
        v |= uint64_t(u[1]) << 8;
    if (n == 3)
        v |= uint64_t(u[2]) << 16;
    return v;
}

inline SlotKey slotKey(const char *p, size_t n)
{
    if (n <= 8) {
        const uint64_t v = loadShort(p, n);
        return {v, mix((v ^ (uint64_t(n) << 59)) * 0x9E3779B97F4A7C15ull)};
    }
    const uint64_t h = hashBytes(p, n);
    return {h, h};
}

// Open-addressing map from byte strings (1 to 65535 bytes) to small values.
template<class V> class ByteMap
{
public:
    explicit ByteMap(size_t expected = 16) { rehash(capacityFor(expected)); }

    [[nodiscard]] const V *find(const char *key, size_t len) const
    {
        return find(key, len, slotKey(key, len));
    }

    [[nodiscard]] const V *find(const char *key, size_t len, const SlotKey &k) const
    {
        for (size_t i = size_t(k.hash) & m_mask;; i = (i + 1) & m_mask) {
            const Slot &s = m_slots[i];
            if (s.length == 0)
                return nullptr;
            if (s.key == k.key && s.length == len
                && (len <= 8 || std::memcmp(m_arena.data() + s.offset, key, len) == 0))
                return &s.value;
        }
    }

    // The key must not be present yet and must not be empty.
    void insert(const char *key, size_t len, V value)
    {
        if ((m_size + 1) * 2 > m_slots.size())
            rehash(m_slots.size() * 2);
        const SlotKey k = slotKey(key, len);
        Slot slot {k.key, 0, uint16_t(len), value};
        if (len > 8) {
            slot.offset = uint32_t(m_arena.size());
            m_arena.reserve(grownCapacity(m_arena.capacity(), m_arena.size() + len));
            m_arena.append(key, len);
        }
        place(slot, k.hash);
        ++m_size;
    }

    [[nodiscard]] size_t size() const { return m_size; }

    [[nodiscard]] size_t bytesHeld() const
    {
        return m_slots.capacity() * sizeof(Slot) + m_arena.capacity();
    }

    // What bytesHeld() becomes once a key of this length is inserted.
    [[nodiscard]] size_t bytesHeldAfterInsert(size_t len) const
    {
        const size_t slotCount
            = (m_size + 1) * 2 > m_slots.size() ? m_slots.size() * 2 : m_slots.size();
        const size_t arena = len > 8 ? grownCapacity(m_arena.capacity(), m_arena.size() + len)
                                     : m_arena.capacity();
        return slotCount * sizeof(Slot) + arena;
    }

    // Empties the map and keeps its memory, for a cache that fills up again at once.
    void clear()
    {
        std::fill(m_slots.begin(), m_slots.end(), Slot {});
        m_arena.clear();
        m_size = 0;
    }

    // Empties the map and gives its memory back, down to a table for `expected` keys. (Moving
    // a fresh map in would keep the old arena's buffer: a short string's move copies into it.)
    void release(size_t expected)
    {
        std::vector<Slot>().swap(m_slots);
        std::string().swap(m_arena);
        m_size = 0;
        rehash(capacityFor(expected));
    }

private:
    struct Slot
    {
        uint64_t key = 0;
        uint32_t offset = 0;
        uint16_t length = 0; // 0 marks an empty slot
        V value {};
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
        m_slots.assign(capacity, Slot {});
        m_mask = capacity - 1;
        for (const Slot &s : old) {
            if (s.length == 0)
                continue;
            uint64_t h;
            if (s.length <= 8)
                h = slotKey(reinterpret_cast<const char *>(&s.key), s.length).hash;
            else
                h = s.key;
            place(s, h);
        }
    }

    std::vector<Slot> m_slots;
    std::string m_arena;
    size_t m_size = 0;
    size_t m_mask = 0;
};

struct Vocabulary
{
    static constexpr uint16_t kNoPair = 0xFFFF;

    ByteMap<uint16_t> ranks {50'257};
    uint32_t byteRank[256];
    // Every two-byte token, by the two bytes: the lookup merging does most often.
    std::vector<uint16_t> pairRank = std::vector<uint16_t>(65536, kNoPair);
    // One bit per hash bucket of the longer tokens: most spans that merging asks about are no
    // token, and this small table says so without touching the large one.
    static constexpr size_t kFilterBits = size_t(1) << 20;
    std::vector<uint64_t> filter = std::vector<uint64_t>(kFilterBits / 64, 0);
    // One bit per byte pair that stands side by side inside some token. Where a piece has a pair
    // that does not, no token can span that place, so the two sides merge on their own.
    std::vector<uint64_t> joined = std::vector<uint64_t>(65536 / 64, 0);
    bool ok = false;

    void noteJoins(const std::string &bytes)
    {
        for (size_t i = 0; i + 1 < bytes.size(); ++i) {
            const size_t pair = size_t(static_cast<unsigned char>(bytes[i])) << 8
                | static_cast<unsigned char>(bytes[i + 1]);
            joined[pair / 64] |= uint64_t(1) << (pair % 64);
        }
    }

    [[nodiscard]] bool canJoin(const char *p) const
    {
        const size_t pair
            = size_t(static_cast<unsigned char>(p[0])) << 8 | static_cast<unsigned char>(p[1]);
        return joined[pair / 64] >> (pair % 64) & 1;
    }

    static size_t filterBit(const SlotKey &k) { return size_t(k.hash >> 40) & (kFilterBits - 1); }

    void add(const std::string &bytes, uint16_t rank)
    {
        const SlotKey k = slotKey(bytes.data(), bytes.size());
        filter[filterBit(k) / 64] |= uint64_t(1) << (filterBit(k) % 64);
        ranks.insert(bytes.data(), bytes.size(), rank);
    }

    [[nodiscard]] uint32_t rank(const char *p, size_t n) const
    {
        if (n == 2) {
            const uint16_t r = pairRank[size_t(static_cast<unsigned char>(p[0])) << 8
                | static_cast<unsigned char>(p[1])];
            return r == kNoPair ? kNoRank : r;
        }
        if (n == 1)
            return byteRank[static_cast<unsigned char>(*p)];
        const SlotKey k = slotKey(p, n);
        if (!(filter[filterBit(k) / 64] >> (filterBit(k) % 64) & 1))
            return kNoRank;
        const uint16_t *r = ranks.find(p, n, k);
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

// Each key's UTF-8 as the bytes it spells; false when a character is not one of the 324.
bool spelledBytes(std::string_view key, const std::array<int, 324> &toByte, std::string &bytes)
{
    bytes.clear();
    const auto *p = reinterpret_cast<const unsigned char *>(key.data());
    const auto *end = p + key.size();
    while (p < end) {
        char32_t cp = *p;
        int len = 1;
        if (cp >= 0xC0 && cp < 0xE0 && end - p >= 2) {
            cp = char32_t(p[0] & 0x1F) << 6 | (p[1] & 0x3F);
            len = 2;
        } else if (cp >= 0x80) {
            return false; // every spelling character is below U+0800
        }
        if (cp >= toByte.size() || toByte[cp] < 0)
            return false;
        bytes.push_back(char(toByte[cp]));
        p += len;
    }
    return true;
}

std::atomic<bool> vocabularyRead {false};

Vocabulary *loadVocabulary()
{
    vocabularyRead = true;
    auto *vocab = new Vocabulary;
    std::fill(std::begin(vocab->byteRank), std::end(vocab->byteRank), kNoRank);
    QFile file(QStringLiteral(":/quillora/tokenizer/encoder.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcChat) << "token counter: vocabulary missing";
        return vocab;
    }
    // Read with simdjson straight into bytes: a command-line answer waits for this, and a
    // QJsonDocument of fifty thousand keys took most of the command's time.
    const QByteArray json = file.readAll();
    const simdjson::padded_string padded(json.constData(), size_t(json.size()));
    simdjson::dom::parser parser;
    simdjson::dom::object object;
    if (const auto error = parser.parse(padded).get(object)) {
        qCWarning(lcChat) << "token counter: vocabulary unreadable:"
                          << simdjson::error_message(error);
        return vocab;
    }
    const std::array<int, 324> toByte = characterToByte();
    std::string bytes;
    for (const auto field : object) {
        const std::string_view key = field.key;
        if (key == "<|endoftext|>")
            continue; // a special token, never produced by ordinary text
        int64_t rank = -1;
        if (field.value.get(rank) != simdjson::SUCCESS)
            rank = -1;
        const bool valid = spelledBytes(key, toByte, bytes);
        if (!valid || bytes.empty() || rank < 0) {
            qCWarning(lcChat) << "token counter: bad vocabulary entry" << QUtf8StringView(key);
            continue;
        }
        if (rank >= Vocabulary::kNoPair || bytes.size() > 0xFFFF) {
            qCWarning(lcChat) << "token counter: vocabulary entry out of range"
                              << QUtf8StringView(key);
            continue;
        }
        vocab->noteJoins(bytes);
        if (bytes.size() == 1)
            vocab->byteRank[static_cast<unsigned char>(bytes[0])] = uint32_t(rank);
        else if (bytes.size() == 2)
            vocab->pairRank[size_t(static_cast<unsigned char>(bytes[0])) << 8
                | static_cast<unsigned char>(bytes[1])]
                = uint16_t(rank);
        else
            vocab->add(bytes, uint16_t(rank));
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
    return CharClass(
        kCharClassStage2[kCharClassStage1[cp / kCharClassBlockSize] * kCharClassBlockSize
            + cp % kCharClassBlockSize]);
}

struct AsciiClasses
{
    CharClass c[128];
    constexpr AsciiClasses()
        : c {}
    {
        for (int i = 0; i < 128; ++i)
            c[i] = CharClass(kCharClassStage2[kCharClassStage1[0] * kCharClassBlockSize + i]);
    }
};
constexpr AsciiClasses kAscii;

inline bool isCont(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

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
template<class F> void forEachPiece(std::string_view text, F &&piece)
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
    uint32_t rank; // of this part joined with the next one
    uint32_t token; // of this part alone
};

void mergeSmallInto(
    const Vocabulary &v, std::string_view piece, std::vector<Part> &parts, std::vector<int> &out)
{
    const char *s = piece.data();
    const size_t n = piece.size();
    parts.resize(n + 1);
    Part *part = parts.data();
    size_t count = n + 1;
    uint32_t minRank = kNoRank;
    size_t minIndex = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t r = i + 1 < n ? v.rank(s + i, 2) : kNoRank;
        if (r < minRank) {
            minRank = r;
            minIndex = i;
        }
        part[i] = {uint32_t(i), r, v.byteRank[static_cast<unsigned char>(s[i])]};
    }
    part[n] = {uint32_t(n), kNoRank, kNoRank};

    auto rankAfterMerge = [&](size_t i) {
        if (i + 3 < count)
            return v.rank(s + part[i].start, part[i + 3].start - part[i].start);
        return kNoRank;
    };
    while (minRank != kNoRank) {
        const size_t i = minIndex;
        part[i].token = minRank;
        if (i > 0)
            part[i - 1].rank = rankAfterMerge(i - 1);
        part[i].rank = rankAfterMerge(i);
        std::memmove(part + i + 1, part + i + 2, (count - i - 2) * sizeof(Part));
        --count;
        minRank = kNoRank;
        for (size_t j = 0; j + 1 < count; ++j) {
            if (part[j].rank < minRank) {
                minRank = part[j].rank;
                minIndex = j;
            }
        }
    }
    for (size_t i = 0; i + 1 < count; ++i)
        out.push_back(int(part[i].token));
}

struct HeapScratch
{
    std::vector<uint32_t> next, prev, rank, token;
    std::vector<uint64_t> heap; // rank << 32 | start: the lowest rank first, then the leftmost
};

void mergeLargeInto(
    const Vocabulary &v, std::string_view piece, HeapScratch &w, std::vector<int> &out)
{
    // Every byte starts as a node named by its offset; a merge unlinks the right node, whose
    // rank is then set to kNoRank. Heap entries go stale when their node's pair changes and are
    // skipped when popped.
    const char *s = piece.data();
    const uint32_t n = uint32_t(piece.size());
    w.next.resize(n);
    w.prev.resize(n);
    w.rank.resize(n);
    w.token.resize(n);
    w.heap.clear();
    uint32_t *next = w.next.data();
    uint32_t *prev = w.prev.data();
    uint32_t *rank = w.rank.data();
    uint32_t *token = w.token.data();
    auto push = [&](uint32_t r, uint32_t i) {
        w.heap.push_back(uint64_t(r) << 32 | i);
        std::push_heap(w.heap.begin(), w.heap.end(), std::greater<>());
    };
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
        rank[i] = i + 1 < n ? v.rank(s + i, 2) : kNoRank;
        token[i] = v.byteRank[static_cast<unsigned char>(s[i])];
        if (rank[i] != kNoRank)
            w.heap.push_back(uint64_t(rank[i]) << 32 | i);
    }
    std::make_heap(w.heap.begin(), w.heap.end(), std::greater<>());

    while (!w.heap.empty()) {
        std::pop_heap(w.heap.begin(), w.heap.end(), std::greater<>());
        const uint64_t top = w.heap.back();
        w.heap.pop_back();
        const uint32_t r = uint32_t(top >> 32);
        const uint32_t i = uint32_t(top);
        if (rank[i] != r)
            continue;
        const uint32_t j = next[i];
        token[i] = r;
        rank[j] = kNoRank;
        next[i] = next[j];
        if (next[j] < n)
            prev[next[j]] = i;
        rank[i] = pairRank(i);
        if (rank[i] != kNoRank)
            push(rank[i], i);
        if (prev[i] < n) {
            const uint32_t p = prev[i];
            rank[p] = pairRank(p);
            if (rank[p] != kNoRank)
                push(rank[p], p);
        }
    }
    for (uint32_t i = 0; i < n; i = next[i])
        out.push_back(int(token[i]));
}

template<class T> size_t bytesOf(const std::vector<T> &v)
{
    return v.capacity() * sizeof(T);
}

template<class T> void release(std::vector<T> &v)
{
    std::vector<T>().swap(v);
}

// Merged pieces, per thread: every tokenizer on a thread shares it, so the history that each
// exchange counts again is merged only once, and no lock is needed.
struct PieceCache
{
    struct Span
    {
        uint32_t offset;
        uint32_t length;
    };
    static constexpr size_t kInitialPieces = 4096;
    ByteMap<Span> pieces {kInitialPieces};
    std::vector<int> ids;
    std::vector<Part> parts;
    HeapScratch heap;
    std::vector<int> scratch;

    // For a piece that is neither a token nor cached: cut where no token can span, merge the
    // parts (each through the cache), and remember the whole.
    void mergeAndCache(const Vocabulary &v, std::string_view piece, std::vector<int> &out)
    {
        const size_t before = out.size();
        size_t from = 0;
        for (size_t i = 1; i < piece.size(); ++i) {
            if (!v.canJoin(piece.data() + i - 1)) {
                encodeSegment(v, piece.substr(from, i - from), out);
                from = i;
            }
        }
        if (from == 0)
            merge(v, piece, out);
        else
            encodeSegment(v, piece.substr(from), out);
        remember(piece, out, before);
    }

    void merge(const Vocabulary &v, std::string_view piece, std::vector<int> &out)
    {
        if (piece.size() > kLargePiece) {
            mergeLargeInto(v, piece, heap, out);
            if (heapBytes() > kScratchKeptBytes / 2)
                heap = HeapScratch();
        } else {
            mergeSmallInto(v, piece, parts, out);
        }
    }

    // A part with no place to cut.
    void encodeSegment(const Vocabulary &v, std::string_view segment, std::vector<int> &out)
    {
        const uint32_t whole = v.rank(segment.data(), segment.size());
        if (whole != kNoRank) {
            out.push_back(int(whole));
            return;
        }
        if (segment.size() <= kCachedPiece) {
            if (const Span *span = pieces.find(segment.data(), segment.size())) {
                out.insert(out.end(), ids.begin() + span->offset,
                    ids.begin() + span->offset + span->length);
                return;
            }
        }
        const size_t before = out.size();
        merge(v, segment, out);
        remember(segment, out, before);
    }

    void remember(std::string_view piece, const std::vector<int> &out, size_t from)
    {
        if (piece.size() > kCachedPiece)
            return;
        const size_t count = out.size() - from;
        auto bytesAfter = [&] {
            return pieces.bytesHeldAfterInsert(piece.size())
                + grownCapacity(ids.capacity(), ids.size() + count) * sizeof(int);
        };
        // Starting over keeps the buffers: a full cache fills again at once.
        if (bytesAfter() > kPieceBytes)
            clear();
        if (bytesAfter() > kPieceBytes)
            return;
        const Span span {uint32_t(ids.size()), uint32_t(count)};
        ids.reserve(grownCapacity(ids.capacity(), ids.size() + count));
        ids.insert(ids.end(), out.begin() + ptrdiff_t(from), out.end());
        pieces.insert(piece.data(), piece.size(), span);
    }

    void encode(const Vocabulary &v, std::string_view piece, std::vector<int> &out)
    {
        const uint32_t whole = v.rank(piece.data(), piece.size());
        if (whole != kNoRank) {
            out.push_back(int(whole));
            return;
        }
        if (piece.size() <= kCachedPiece) {
            if (const Span *span = pieces.find(piece.data(), piece.size())) {
                out.insert(out.end(), ids.begin() + span->offset,
                    ids.begin() + span->offset + span->length);
                return;
            }
        }
        mergeAndCache(v, piece, out);
    }

    qsizetype count(const Vocabulary &v, std::string_view piece)
    {
        if (v.rank(piece.data(), piece.size()) != kNoRank)
            return 1;
        if (piece.size() <= kCachedPiece) {
            if (const Span *span = pieces.find(piece.data(), piece.size()))
                return span->length;
        }
        scratch.clear();
        mergeAndCache(v, piece, scratch);
        const auto n = qsizetype(scratch.size());
        if (bytesOf(scratch) > kScratchKeptBytes / 4)
            release(scratch);
        return n;
    }

    void clear()
    {
        pieces.clear();
        ids.clear();
    }

    [[nodiscard]] size_t heapBytes() const
    {
        return bytesOf(heap.next) + bytesOf(heap.prev) + bytesOf(heap.rank) + bytesOf(heap.token)
            + bytesOf(heap.heap);
    }

    [[nodiscard]] size_t scratchBytes() const
    {
        return bytesOf(parts) + heapBytes() + bytesOf(scratch);
    }

    void releaseScratch()
    {
        release(parts);
        heap = HeapScratch();
        release(scratch);
    }

    [[nodiscard]] size_t bytesHeld() const
    {
        return pieces.bytesHeld() + bytesOf(ids) + scratchBytes();
    }

    // Gives every buffer back; only an empty table of the first size stays.
    void releaseAll()
    {
        pieces.release(kInitialPieces);
        release(ids);
        releaseScratch();
    }
};

PieceCache &pieceCache()
{
    thread_local PieceCache cache;
    return cache;
}

} // namespace

bool Gpt3Tokenizer::isAvailable()
{
    return vocabulary().ok;
}

bool Gpt3Tokenizer::vocabularyLoaded()
{
    return vocabularyRead;
}

void Gpt3Tokenizer::clearCache()
{
    pieceCache().releaseAll();
}

qsizetype Gpt3Tokenizer::cacheBytes()
{
    return qsizetype(pieceCache().bytesHeld());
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
    std::vector<Part> parts;
    mergeSmallInto(v, piece, parts, out);
}

void Gpt3Tokenizer::mergeLarge(std::string_view piece, std::vector<int> &out)
{
    const Vocabulary &v = vocabulary();
    if (!v.ok || piece.empty())
        return;
    HeapScratch scratch;
    mergeLargeInto(v, piece, scratch, out);
}

void Gpt3Tokenizer::encodeUtf8(std::string_view utf8, std::vector<int> &out)
{
    const Vocabulary &v = vocabulary();
    if (!v.ok)
        return;
    PieceCache &cache = pieceCache();
    forEachPiece(utf8, [&](std::string_view piece) { cache.encode(v, piece, out); });
}

qsizetype Gpt3Tokenizer::countUtf8(std::string_view utf8)
{
    const Vocabulary &v = vocabulary();
    if (!v.ok)
        return 0;
    PieceCache &cache = pieceCache();
    qsizetype total = 0;
    forEachPiece(utf8, [&](std::string_view piece) { total += cache.count(v, piece); });
    return total;
}

namespace {

bool hasUnpairedSurrogate(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text[i + 1].unicode()))
            ++i;
        else
            return true;
    }
    return false;
}

// The parts one after the other in UTF-8, without a joined copy of them: a long answer is
// counted with its surrounding blanks. Qt writes an unpaired surrogate as "?"; the reference
// tokenizer reads it as U+FFFD, as a well-formed conversion does.
QByteArray toUtf8(std::initializer_list<QStringView> parts)
{
    qsizetype units = 0;
    bool wellFormed = true;
    for (QStringView part : parts) {
        units += part.size();
        wellFormed = wellFormed && !hasUnpairedSurrogate(part);
    }
    if (wellFormed) {
        // Room for the longest form; only the pages written are ever touched.
        QByteArray utf8(units * 3, Qt::Uninitialized);
        QStringEncoder encoder(QStringEncoder::Utf8);
        char *end = utf8.data();
        for (QStringView part : parts)
            end = encoder.appendToBuffer(end, part);
        utf8.truncate(end - utf8.constData());
        return utf8;
    }
    QString fixed;
    fixed.reserve(units);
    for (QStringView part : parts)
        fixed += part;
    const qsizetype n = fixed.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = fixed[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(fixed[i + 1].unicode()))
            ++i;
        else if (QChar::isSurrogate(c))
            fixed[i] = QChar::ReplacementCharacter;
    }
    return fixed.toUtf8();
}

} // namespace

QList<int> Gpt3Tokenizer::encode(QStringView text)
{
    const QByteArray utf8 = toUtf8({text});
    std::vector<int> ids;
    encodeUtf8(std::string_view(utf8.constData(), size_t(utf8.size())), ids);
    return QList<int>(ids.begin(), ids.end());
}

qsizetype Gpt3Tokenizer::count(QStringView text)
{
    return count({text});
}

namespace {

// Finds, in UTF-8 text that grows at its end, the last place where a piece ends that no later
// text can change: before a character of another class than the one before it, when that one
// is no blank (a blank joins what follows it) and no apostrophe (which may begin a contraction
// with what follows). Each byte is looked at once.
class PieceEnds
{
public:
    void scan(QByteArrayView utf8)
    {
        const auto *const begin = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *const end = begin + utf8.size();
        for (const unsigned char *p = begin + m_scanned; p < end;) {
            int len = 0;
            const CharClass cls = classAt(p, end, len);
            if (m_started && m_previous != Space && m_previousByte != '\'' && cls != m_previous)
                m_last = p - begin;
            m_started = true;
            m_previous = cls;
            m_previousByte = *p;
            p += len;
            m_scanned = p - begin;
        }
    }
    [[nodiscard]] qsizetype last() const { return m_last; }
    // The text up to last() was taken away.
    void dropLast()
    {
        m_scanned -= m_last;
        m_last = 0;
    }

private:
    qsizetype m_scanned = 0;
    qsizetype m_last = 0;
    bool m_started = false;
    CharClass m_previous = Other;
    unsigned char m_previousByte = 0;
};

} // namespace

qsizetype Gpt3Tokenizer::count(std::initializer_list<QStringView> parts)
{
    // A long text (a whole answer) is counted a window at a time, each cut where a piece ends
    // anyway, rather than as one UTF-8 copy of all of it. Counting a window briefly takes about
    // three times its size, at the moment a long answer is at its largest: windows stay small.
    constexpr qsizetype kWindow = 256 * 1024;
    constexpr qsizetype kSlice = 64 * 1024;
    qsizetype units = 0;
    bool wellFormed = true;
    for (QStringView part : parts) {
        units += part.size();
        wellFormed = wellFormed && !hasUnpairedSurrogate(part);
    }
    if (!wellFormed || units <= kWindow) {
        const QByteArray utf8 = toUtf8(parts);
        return countUtf8(std::string_view(utf8.constData(), size_t(utf8.size())));
    }
    QStringEncoder encoder(QStringEncoder::Utf8); // keeps a pair of surrogates split by a slice
    QByteArray window;
    PieceEnds ends;
    qsizetype total = 0;
    for (QStringView part : parts) {
        for (qsizetype from = 0; from < part.size(); from += kSlice) {
            const QStringView slice = part.sliced(from, std::min(kSlice, part.size() - from));
            const qsizetype at = window.size();
            window.resize(at + slice.size() * 3);
            window.truncate(encoder.appendToBuffer(window.data() + at, slice) - window.constData());
            ends.scan(window);
            if (window.size() < kWindow || ends.last() == 0)
                continue;
            total += countUtf8(std::string_view(window.constData(), size_t(ends.last())));
            window.remove(0, ends.last());
            ends.dropLast();
        }
    }
    return total + countUtf8(std::string_view(window.constData(), size_t(window.size())));
}

} // namespace quillora
