// The web-search answer decodes leniently into its records, and the tool reads one short answer.
#include "agent/search_result.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora;

// Each slot feeds literal JSON bytes to json::decode and inspects the record that comes out, so no
// server is involved. A slot with a _data partner runs once per row, and the column names declared
// there must match those used in QFETCH and QTEST.
class TstSearchResult : public QObject
{
    Q_OBJECT

private slots:
    void choosesTheObservation_data();
    void choosesTheObservation();
    void fallsBackAndConverts();
    void organicResultsOfEveryKind_data();
    void organicResultsOfEveryKind();
    void encodesInKeyOrder();
    void refusesBodiesThatAreNoJson();
};

// The rows pin down an order of preference: the answer box's answer, then its snippet, then the
// snippet of the first organic result, and an empty text when none of these is there.
void TstSearchResult::choosesTheObservation_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("observation");

    QTest::newRow("answer before snippet") << QByteArray(
        R"({"answer_box":{"answer":"3.13 s","snippet":"Max Park"},"organic_results":[{"snippet":"o"}]})")
                                           << "3.13 s";
    // A null member counts as absent, so the choice moves on to the snippet instead of yielding an
    // empty answer.
    QTest::newRow("null answer: snippet")
        << QByteArray(R"({"answer_box":{"answer":null,"snippet":"Max Park"}})") << "Max Park";
    // Here the box is a string that itself holds JSON. The decoder has to parse that string again
    // to reach "inside".
    QTest::newRow("answer box as JSON text")
        << QByteArray(R"({"answer_box":"{\"answer\":\"inside\"}"})") << "inside";
    QTest::newRow("first organic snippet")
        << QByteArray(R"({"organic_results":[{"snippet":"first"},{"snippet":"second"}]})")
        << "first";
    // Only the first organic result is consulted. The second one has a snippet, yet the
    // observation stays empty.
    QTest::newRow("first organic result without snippet")
        << QByteArray(R"({"organic_results":[{"title":"a"},{"snippet":"second"}]})") << "";
    QTest::newRow("a number as snippet")
        << QByteArray(R"({"organic_results":[{"snippet":42}]})") << "42";
    QTest::newRow("nothing") << QByteArray(R"({"search_metadata":{"status":"Success"}})") << "";
    QTest::newRow("empty object") << QByteArray("{}") << "";
    // Valid JSON of the wrong shape is no error. An array or a number at the top level decodes to
    // a record of defaults, whose observation is empty.
    QTest::newRow("top level array") << QByteArray(R"([{"answer_box":{"answer":"x"}}])") << "";
    QTest::newRow("bare number") << QByteArray("7") << "";
}

void TstSearchResult::choosesTheObservation()
{
    QFETCH(QByteArray, body);
    const auto result = json::decode<SearchResult>(body);
    // The row must have decoded before it is read; QVERIFY leaves the function on failure, so the
    // next line does not dereference a missing value.
    QVERIFY(result);
    QTEST(result->observation(), "observation");
}

// The first half shows the defaults an empty object leaves behind, the second how values of
// another JSON type than the field's are converted.
void TstSearchResult::fallsBackAndConverts()
{
    const auto empty = json::decode<SearchResult>(QByteArray("{}"));
    QVERIFY(empty);
    QVERIFY(empty->searchMetadata.status.isEmpty());
    QCOMPARE(empty->searchMetadata.totalTimeTaken, 0.0);
    QCOMPARE(empty->pagination.current, 0);
    QVERIFY(empty->pagination.otherPages.isEmpty());
    // Both fields are left unset, which a caller can tell apart from a member that was sent as an
    // empty text.
    QVERIFY(!empty->answerBox.answer && !empty->answerBox.snippet);
    // Nested records can be read without a check even though neither answer_box nor anything
    // inside it was sent.
    QVERIFY(empty->answerBox.aboutThisResult.source.icon.isEmpty());
    QVERIFY(empty->organicResults.isEmpty() && empty->relatedQuestions.isEmpty()
        && empty->inlineVideos.isEmpty());
    QVERIFY(!empty->serpapiPagination.hasNextPage);
    QVERIFY(!empty->searchInformation.correctedQuery);

    // Nearly every value here has another type than its field: numbers go into texts, texts into
    // numbers and a boolean into an integer. The unknown member must not make the decode fail.
    const auto mixed = json::decode<SearchResult>(QByteArray(R"({
        "search_information": {"total_results": 123456, "time_taken_display": 0.5, "corrected_query": "q"},
        "search_parameters": {"num": "10", "start": true, "q": "rubik"},
        "pagination": {"current": 2, "other_pages": {"3": "https://x/3", "4": 4}},
        "serpapi_pagination": {"next_page": "n"},
        "search_metadata": {"total_time_taken": "1.25", "status": 200},
        "unknown_member": {"answer": "ignored"}
    })"));
    QVERIFY(mixed);
    QCOMPARE(mixed->searchInformation.totalResults, QStringLiteral("123456"));
    QCOMPARE(mixed->searchInformation.timeTakenDisplay, QStringLiteral("0.5"));
    QCOMPARE(mixed->searchInformation.correctedQuery, std::optional<QString>(QStringLiteral("q")));
    QCOMPARE(mixed->searchParameters.num, 10);
    // The input says true, which an integer field takes as 1.
    QCOMPARE(mixed->searchParameters.start, 1);
    QCOMPARE(mixed->searchParameters.q, QStringLiteral("rubik"));
    QCOMPARE(mixed->pagination.current, 2);
    // Conversion reaches into maps too: page "4" was sent as the number 4 and comes out as the
    // text "4".
    QCOMPARE(mixed->pagination.otherPages,
        (QMap<QString, QString> {{QStringLiteral("3"), QStringLiteral("https://x/3")},
            {QStringLiteral("4"), QStringLiteral("4")}}));
    // The input carries next_page only, and hasNextPage is not derived from it.
    QVERIFY(!mixed->serpapiPagination.hasNextPage);
    QCOMPARE(mixed->searchMetadata.totalTimeTaken, 1.25);
    QCOMPARE(mixed->searchMetadata.status, QStringLiteral("200"));
}

void TstSearchResult::organicResultsOfEveryKind_data()
{
    QTest::addColumn<QByteArray>("organic");
    QTest::addColumn<int>("count");

    // A null byte array tells the test to leave the member out altogether, which differs from the
    // next row, where the member is present with the value null.
    QTest::newRow("missing") << QByteArray() << 0;
    QTest::newRow("null") << QByteArray("null") << 0;
    // A lone object is not wrapped into a list of one; it gives an empty list.
    QTest::newRow("an object") << QByteArray(R"({"snippet":"x"})") << 0;
    // A null element keeps its place in the list as a record of defaults, so the count is 1 and
    // not 0.
    QTest::newRow("one null element") << QByteArray("[null]") << 1;
    QTest::newRow("array as JSON text") << QByteArray(R"("[{\"position\":3}]")") << 1;
}

void TstSearchResult::organicResultsOfEveryKind()
{
    QFETCH(QByteArray, organic);
    // The test is isNull and not isEmpty because only the "missing" row has a default-constructed
    // array. The "null" row, for example, builds {"organic_results":null}.
    const QByteArray body
        = organic.isNull() ? QByteArray("{}") : "{\"organic_results\":" + organic + "}";
    const auto result = json::decode<SearchResult>(body);
    QVERIFY(result);
    QTEST(int(result->organicResults.size()), "count");
    // Rows with a count of 0 end here, since first() must not be called on an empty list.
    if (result->organicResults.isEmpty())
        return;
    const OrganicResult &first = result->organicResults.first();
    QVERIFY(first.title.isEmpty() && first.link.isEmpty() && first.source.isEmpty()
        && first.displayedLink.isEmpty());
    // These members are optional and stay unset, unlike the plain texts above, which fall back to
    // empty.
    QVERIFY(!first.snippet && !first.snippetHighlightedWords && !first.aboutThisResult
        && !first.sitelinks && !first.cachedPageLink && !first.aboutPageLink
        && !first.aboutPageSerpapiLink);
    // Only the row given as JSON text starts with a quotation mark, and its element says position
    // 3. The null element has the default, 0.
    QCOMPARE(first.position, organic.startsWith('"') ? 3 : 0);
}

// Looks at which keys json::toStored writes, with unset optionals left out, and at what the
// decoder made of unusual nested values.
void TstSearchResult::encodesInKeyOrder()
{
    const auto result = json::decode<SearchResult>(QByteArray(R"({
        "answer_box": {"answer": "a", "snippet": "s", "title": "t"},
        "organic_results": [{"position": 1, "about_this_result": null},
                            {"position": 2, "about_this_result": 5,
                             "sitelinks": {"inline": [{"title": "i", "link": "l"}]}}]
    })"));
    QVERIFY(result);
    QJsonDocument box(json::toStored(result->answerBox));
    const QByteArray boxText = box.toJson(QJsonDocument::Compact);
    QVERIFY(boxText.indexOf("\"snippet\"") >= 0 && boxText.indexOf("\"answer\"") >= 0);

    const QJsonObject first = json::toStored(result->organicResults.at(0));
    QVERIFY(!first.contains(QStringLiteral("sitelinks")));
    // The input had about_this_result as null. That decodes to an unset optional, so the key is
    // not written back as null either.
    QVERIFY(!first.contains(QStringLiteral("about_this_result")));
    QVERIFY(!first.contains(QStringLiteral("snippet")));
    QCOMPARE(first.value(QStringLiteral("position")).toInteger(), 1);

    const OrganicResult &second = result->organicResults.at(1);
    // A value of the wrong type is treated differently from null: 5 is no object, yet the optional
    // is set and holds a record of defaults.
    QVERIFY(second.aboutThisResult);
    QVERIFY(second.aboutThisResult->keywords.isEmpty());
    QVERIFY(second.aboutThisResult->source.description.isEmpty());
    QVERIFY(second.sitelinks);
    // The trailing underscore is needed because inline is a C++ keyword; the JSON key is still
    // "inline".
    QCOMPARE(second.sitelinks->inline_.size(), 1);
    QCOMPARE(second.sitelinks->inline_.first().link, QStringLiteral("l"));
    QVERIFY(second.sitelinks->expanded.isEmpty());

    // Built by hand, so apart from the snippet it shows what an untouched AnswerBox writes.
    AnswerBox onlySnippet;
    onlySnippet.snippet = QStringLiteral("s");
    const QJsonObject written = json::toStored(onlySnippet);
    QVERIFY(written.contains(QStringLiteral("snippet")));
    QVERIFY(!written.contains(QStringLiteral("answer")));
    // In an AnswerBox this nested record is written even when nothing was put into it, source
    // included, whereas the organic result above leaves it out when unset.
    QVERIFY(written.value(QStringLiteral("about_this_result"))
                .toObject()
                .contains(QStringLiteral("source")));
}

void TstSearchResult::refusesBodiesThatAreNoJson()
{
    // An error page from a gateway is the typical case. Text that does not parse gives no value
    // but an error, unlike the wrongly shaped JSON in choosesTheObservation.
    const auto html
        = json::decode<SearchResult>(QByteArray("<html><title>502 Bad Gateway</title></html>"));
    QVERIFY(!html);
    QCOMPARE(html.error->message, QStringLiteral("The given data was not valid JSON."));
}

// The guiless main sets up a QCoreApplication, so no display is needed. The moc output is included
// below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TstSearchResult)
#include "tst_search_result.moc"
