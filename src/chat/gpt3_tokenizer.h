#pragma once

#include <QList>
#include <QStringView>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quillora {

// Byte-level BPE of the GPT-3 vocabulary (r50k), as the model API counts tokens. Special-token
// text such as "<|endoftext|>" is plain text here.
//
// The vocabulary is compiled into the program and loaded once, on first use, from any thread.
// Merged pieces are cached per thread and shared by every tokenizer on that thread, so making
// one per exchange costs nothing and counting the same history again is quick. Any thread may
// count; a tokenizer holds no state of its own.
class Gpt3Tokenizer
{
public:
    // An unpaired surrogate counts as U+FFFD.
    [[nodiscard]] QList<int> encode(QStringView text);
    [[nodiscard]] qsizetype count(QStringView text);
    // The count of the parts joined, without joining them.
    [[nodiscard]] qsizetype count(std::initializer_list<QStringView> parts);

    // The same over UTF-8; bytes that are not valid UTF-8 are taken one by one.
    void encodeUtf8(std::string_view utf8, std::vector<int> &out);
    [[nodiscard]] qsizetype countUtf8(std::string_view utf8);

    // False only when the compiled-in vocabulary could not be read; every count is then 0.
    [[nodiscard]] static bool isAvailable();
    // Whether the vocabulary has been read yet: it is read on the first count, which costs a
    // command-line answer more than the rest of its work.
    [[nodiscard]] static bool vocabularyLoaded();

    // The merged pieces a thread keeps, with their index and the merge scratch, stay within this
    // many bytes between calls; a full cache starts over.
    static constexpr size_t kCacheMaxBytes = size_t(8) << 20;

    // Forgets the merged pieces of the calling thread and gives their memory back.
    static void clearCache();

    // The memory the calling thread's cache holds now.
    [[nodiscard]] static qsizetype cacheBytes();

    // The pre-tokenizer on its own: the pieces the text is cut into before merging.
    [[nodiscard]] static std::vector<std::string_view> splitPieces(std::string_view utf8);

    // Merges one piece into token ids. The quadratic form is quick on the short pieces of
    // ordinary prose; the heap form keeps long runs of one character class near-linear. Both
    // give the same ids; exposed so that tests can hold them to that.
    static void mergeSmall(std::string_view piece, std::vector<int> &out);
    static void mergeLarge(std::string_view piece, std::vector<int> &out);
};

} // namespace quillora
