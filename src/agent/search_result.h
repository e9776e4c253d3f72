/*
 * Models a web search's JSON answer as plain value structs. Each struct carries a `fields` table
 * that ties a JSON key to a member, and SearchResult is the root that holds the other records,
 * directly or through nested parts. The table names members of a class that is still being
 * defined, so it has to stand below them, and a struct held by value must be defined before its
 * holder. A new member needs its own table entry to take part in the JSON. The one piece of logic,
 * observation(), boils the tree down to a single text.
 */
#pragma once

#include "json/record.h"
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>
#include <tuple>

namespace quillora {

// The web-search service's answer, as far as the program knows it. Every record is decoded
// leniently (json/record.h): a missing, null or mistyped member falls back or is converted, so
// any JSON body gives a whole SearchResult. The search tool reads only the answer box and the
// first organic result.

struct Source
{
    QString icon;
    QString security;
    QString description;
    QString sourceInfoLink;
    // Keys are spelled out apart from the member names, so renaming a member leaves the JSON
    // unchanged, while editing a string changes which key is read.
    static constexpr auto fields = std::tuple {
        json::field("icon", &Source::icon),
        json::field("security", &Source::security),
        json::field("description", &Source::description),
        json::field("source_info_link", &Source::sourceInfoLink),
    };
};

// Shared by two holders: AnswerBox has it by value, OrganicResult as an optional, so only the
// latter can tell that the whole object was absent.
struct AboutThisResult
{
    QStringList relatedKeywords;
    QStringList regions;
    // Held by value, so it exists even when the JSON has no such object; its texts cannot show the
    // difference.
    Source source;
    QStringList keywords;
    QStringList languages;
    static constexpr auto fields = std::tuple {
        json::field("related_keywords", &AboutThisResult::relatedKeywords),
        json::field("regions", &AboutThisResult::regions),
        json::field("source", &AboutThisResult::source),
        json::field("keywords", &AboutThisResult::keywords),
        json::field("languages", &AboutThisResult::languages),
    };
};

struct SearchMetadata
{
    QString status;
    // Both times are kept as text, and nothing here parses them; a caller that compares them must
    // convert them first.
    QString processedAt;
    QString id;
    QString createdAt;
    QString jsonEndpoint;
    QString googleUrl;
    // The initialiser matters: without it a default-constructed record would hold an indeterminate
    // number.
    double totalTimeTaken = 0;
    QString rawHtmlFile;
    static constexpr auto fields = std::tuple {
        json::field("status", &SearchMetadata::status),
        json::field("processed_at", &SearchMetadata::processedAt),
        json::field("id", &SearchMetadata::id),
        json::field("created_at", &SearchMetadata::createdAt),
        json::field("json_endpoint", &SearchMetadata::jsonEndpoint),
        json::field("google_url", &SearchMetadata::googleUrl),
        json::field("total_time_taken", &SearchMetadata::totalTimeTaken),
        json::field("raw_html_file", &SearchMetadata::rawHtmlFile),
    };
};

struct Pagination
{
    // Zero stands both for a real 0 and for no number given.
    qint64 current = 0;
    QString next;
    // Sorted by key as text, not as numbers: "10" comes before "2". Code that walks the pages in
    // numeric order must convert the keys.
    QMap<QString, QString> otherPages;
    static constexpr auto fields = std::tuple {
        json::field("current", &Pagination::current),
        json::field("next", &Pagination::next),
        json::field("other_pages", &Pagination::otherPages),
    };
};

// SearchResult holds this by value, so observation() can look inside without asking whether there
// was a box; a box with neither answer nor snippet simply passes the choice on to the organic
// results.
struct AnswerBox
{
    QStringList snippetHighlightedWords;
    QString thumbnail;
    // Optional because its presence steers observation(). Making it a plain text would let a
    // missing answer look like an empty one and block the fallback.
    std::optional<QString> answer;
    // Consulted only when answer is unset.
    std::optional<QString> snippet;
    QString title;
    QString date;
    QString link;
    AboutThisResult aboutThisResult;
    QString type;
    QString aboutPageLink;
    QString displayedLink;
    // "snippet" is read and written before "answer".
    static constexpr auto fields = std::tuple {
        json::field("snippet_highlighted_words", &AnswerBox::snippetHighlightedWords),
        json::field("thumbnail", &AnswerBox::thumbnail),
        json::field("snippet", &AnswerBox::snippet),
        json::field("answer", &AnswerBox::answer),
        json::field("title", &AnswerBox::title),
        json::field("date", &AnswerBox::date),
        json::field("link", &AnswerBox::link),
        json::field("about_this_result", &AnswerBox::aboutThisResult),
        json::field("type", &AnswerBox::type),
        json::field("about_page_link", &AnswerBox::aboutPageLink),
        json::field("displayed_link", &AnswerBox::displayedLink),
    };
};

// One entry of the related questions list. It is carried through but has no influence on
// observation().
struct RelatedQuestion
{
    QString thumbnail;
    QString nextPageToken;
    QString title;
    QString question;
    QString link;
    QString serpapiLink;
    QString displayedLink;
    static constexpr auto fields = std::tuple {
        json::field("thumbnail", &RelatedQuestion::thumbnail),
        json::field("next_page_token", &RelatedQuestion::nextPageToken),
        json::field("title", &RelatedQuestion::title),
        json::field("question", &RelatedQuestion::question),
        json::field("link", &RelatedQuestion::link),
        json::field("serpapi_link", &RelatedQuestion::serpapiLink),
        json::field("displayed_link", &RelatedQuestion::displayedLink),
    };
};

// The short form of a site link, without the snippet that Expanded adds.
struct Inline
{
    QString title;
    QString link;
    static constexpr auto fields = std::tuple {
        json::field("title", &Inline::title),
        json::field("link", &Inline::link),
    };
};

struct Expanded
{
    QString title;
    QString link;
    QString snippet;
    static constexpr auto fields = std::tuple {
        json::field("title", &Expanded::title),
        json::field("link", &Expanded::link),
        json::field("snippet", &Expanded::snippet),
    };
};

// Keeps the two link forms in separate lists, and either may be empty.
struct Sitelinks
{
    // The trailing underscore is needed because `inline` is a C++ keyword; the JSON key below
    // stays "inline".
    QList<Inline> inline_;
    QList<Expanded> expanded;
    static constexpr auto fields = std::tuple {
        json::field("inline", &Sitelinks::inline_),
        json::field("expanded", &Sitelinks::expanded),
    };
};

// One ordinary hit. The optional members keep "not given" apart from "given but empty", whereas
// the plain ones merge the two cases.
struct OrganicResult
{
    std::optional<QStringList> snippetHighlightedWords;
    // Carried as data only: observation() takes the first element of the list, not the one with
    // the lowest position, so reordering the list would change what the agent reads.
    qint64 position = 0;
    std::optional<QString> aboutPageSerpapiLink;
    std::optional<QString> cachedPageLink;
    // When unset on the first result, observation() returns the empty text.
    std::optional<QString> snippet;
    QString title;
    std::optional<AboutThisResult> aboutThisResult;
    QString link;
    std::optional<QString> aboutPageLink;
    // A plain text here, while the key "source" inside AboutThisResult holds an object; the two
    // must not share a type.
    QString source;
    QString displayedLink;
    std::optional<Sitelinks> sitelinks;
    static constexpr auto fields = std::tuple {
        json::field("snippet_highlighted_words", &OrganicResult::snippetHighlightedWords),
        json::field("position", &OrganicResult::position),
        json::field("about_page_serpapi_link", &OrganicResult::aboutPageSerpapiLink),
        json::field("cached_page_link", &OrganicResult::cachedPageLink),
        json::field("snippet", &OrganicResult::snippet),
        json::field("title", &OrganicResult::title),
        json::field("about_this_result", &OrganicResult::aboutThisResult),
        json::field("link", &OrganicResult::link),
        json::field("about_page_link", &OrganicResult::aboutPageLink),
        json::field("source", &OrganicResult::source),
        json::field("displayed_link", &OrganicResult::displayedLink),
        json::field("sitelinks", &OrganicResult::sitelinks),
    };
};

// Separate from Pagination, with its own key in the root record; filling one does not update the
// other.
struct SerpapiPagination
{
    QString nextPage;
    // False also when the flag was not given, so it cannot prove that this is the last page.
    bool hasNextPage = false;
    static constexpr auto fields = std::tuple {
        json::field("next_page", &SerpapiPagination::nextPage),
        json::field("has_next_page", &SerpapiPagination::hasNextPage),
    };
};

struct RelatedSearch
{
    QString link;
    QString query;
    static constexpr auto fields = std::tuple {
        json::field("link", &RelatedSearch::link),
        json::field("query", &RelatedSearch::query),
    };
};

struct InlineVideo
{
    QString thumbnail;
    QString title;
    QString link;
    // Text, not a number of seconds, so it must be converted before any sum or comparison.
    QString duration;
    static constexpr auto fields = std::tuple {
        json::field("thumbnail", &InlineVideo::thumbnail),
        json::field("title", &InlineVideo::title),
        json::field("link", &InlineVideo::link),
        json::field("duration", &InlineVideo::duration),
    };
};

// These members describe a search within the answer; changing them here does not send a new one.
struct SearchParameters
{
    QString location;
    QString googleDomain;
    QString device;
    // This and the next two keep the names of their JSON keys unchanged.
    QString q;
    QString hl;
    QString gl;
    // As with start, 0 does not reveal whether the number was given.
    qint64 num = 0;
    qint64 start = 0;
    static constexpr auto fields = std::tuple {
        json::field("location", &SearchParameters::location),
        json::field("google_domain", &SearchParameters::googleDomain),
        json::field("device", &SearchParameters::device),
        json::field("q", &SearchParameters::q),
        json::field("hl", &SearchParameters::hl),
        json::field("gl", &SearchParameters::gl),
        json::field("num", &SearchParameters::num),
        json::field("start", &SearchParameters::start),
    };
};

// Has the same members as Inline but is a type of its own, so either can gain a field without
// affecting the other's JSON.
struct InlinePeopleAlsoSearchFor
{
    QString title;
    QString link;
    static constexpr auto fields = std::tuple {
        json::field("title", &InlinePeopleAlsoSearchFor::title),
        json::field("link", &InlinePeopleAlsoSearchFor::link),
    };
};

struct SearchInformation
{
    // Held as text although it names a total; convert it before using it as a number.
    QString totalResults;
    QString timeTakenDisplay;
    QString queryDisplay;
    // The only optional of this record, so a missing correction can be told from an empty one.
    std::optional<QString> correctedQuery;
    static constexpr auto fields = std::tuple {
        json::field("total_results", &SearchInformation::totalResults),
        json::field("time_taken_display", &SearchInformation::timeTakenDisplay),
        json::field("query_display", &SearchInformation::queryDisplay),
        json::field("corrected_query", &SearchInformation::correctedQuery),
    };
};

// The root of the tree. Parts held by value are present in every instance and lists may be empty,
// so readers need no null checks but must test a list before taking its first element.
struct SearchResult
{
    SearchMetadata searchMetadata;
    Pagination pagination;
    AnswerBox answerBox;
    QList<RelatedQuestion> relatedQuestions;
    // Order is significant, since the first element is the last fallback of observation().
    QList<OrganicResult> organicResults;
    SerpapiPagination serpapiPagination;
    QList<RelatedSearch> relatedSearches;
    QList<InlineVideo> inlineVideos;
    SearchParameters searchParameters;
    QList<InlinePeopleAlsoSearchFor> inlinePeopleAlsoSearchFor;
    SearchInformation searchInformation;
    // The only record in this header that carries a type name.
    static constexpr const char *typeName = "SearchResult";
    static constexpr auto fields = std::tuple {
        json::field("search_metadata", &SearchResult::searchMetadata),
        json::field("pagination", &SearchResult::pagination),
        json::field("answer_box", &SearchResult::answerBox),
        json::field("related_questions", &SearchResult::relatedQuestions),
        json::field("organic_results", &SearchResult::organicResults),
        json::field("serpapi_pagination", &SearchResult::serpapiPagination),
        json::field("related_searches", &SearchResult::relatedSearches),
        json::field("inline_videos", &SearchResult::inlineVideos),
        json::field("search_parameters", &SearchResult::searchParameters),
        json::field("inline_people_also_search_for", &SearchResult::inlinePeopleAlsoSearchFor),
        json::field("search_information", &SearchResult::searchInformation),
    };

    // The short answer the agent reads: the answer box's answer, else its snippet, else the
    // first organic result's snippet (later results are never consulted), else empty.
    [[nodiscard]] QString observation() const;
};

} // namespace quillora
