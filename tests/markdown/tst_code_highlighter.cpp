/*
 * Feeds code to CodeHighlighter and checks the runs that come back, the colours they get and how
 * much work each call does. A language name selects a definition, highlight() cuts the code into
 * lines of runs with one token each, and toHtml() turns such lines into coloured markup without
 * highlighting again. A highlighter remembers its last block, so the order of calls on one object
 * matters: a later call redoes the lines that changed, and lastHighlightedLineCount() reports how
 * many. Several tests therefore compare a reused object with a fresh one.
 */
#include "markdown/code_highlighter.h"
#include "platform/native_module.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace quillora;

// Needed so that tokens can be stored in test tables and fetched from them. The macro has to stand
// outside any namespace, hence the full name.
Q_DECLARE_METATYPE(quillora::CodeToken)

namespace {

// The token of every character, line by line, so a test can look at any stretch of the code.
struct Flat
{
    // Both members have the same length: tokens.at(i) belongs to text.at(i).
    QString text;
    QList<CodeToken> tokens;
};

Flat flatten(const QList<CodeLine> &lines)
{
    Flat flat;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Line breaks are not part of any run, so one is put back between lines but not after the
        // last. Code ending in a break must therefore come back with a final empty line to match
        // its source.
        if (i > 0) {
            flat.text += QLatin1Char('\n');
            flat.tokens.append(CodeToken::Whitespace);
        }
        for (const CodeRun &run : lines.at(i)) {
            flat.text += run.text;
            // One token per UTF-16 unit keeps the list in step with positions found by indexOf().
            for (qsizetype c = 0; c < run.text.size(); ++c)
                flat.tokens.append(run.token);
        }
    }
    return flat;
}

} // namespace

// The tests are declared here and defined below, tables beside the slots they feed. Two of them,
// for the empty block and the absent module, need no table.
class TestCodeHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void picksDefinition_data();
    void picksDefinition();
    void tokenTypes_data();
    void tokenTypes();
    void keepsTextAndLeavesWhitespaceUncoloured_data();
    void keepsTextAndLeavesWhitespaceUncoloured();
    void emptyBlock();
    void longLineStaysPlainAndKeepsTheState_data();
    void longLineStaysPlainAndKeepsTheState();
    void codeIsNotKeptOnceHighlighted_data();
    void codeIsNotKeptOnceHighlighted();
    void lineThePatternsGiveUpOnStaysPlain_data();
    void lineThePatternsGiveUpOnStaysPlain();
    void lineByLineEqualsWholeBlock_data();
    void lineByLineEqualsWholeBlock();
    void coloursFollowAppearance_data();
    void coloursFollowAppearance();
    void withoutTheHighlightModule();
};

void TestCodeHighlighter::picksDefinition_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("definition");
    // Asked from the class rather than spelled out, so the table holds if the fallback definition
    // is renamed.
    const QString generic = CodeHighlighter::genericDefinition();
    QTest::newRow("python") << "python"
                            << "python.lang";
    QTest::newRow("py from lang.map") << "py"
                                      << "python.lang";
    // Language names are matched without regard to case.
    QTest::newRow("upper case") << "JSON"
                                << "json.lang";
    QTest::newRow("cpp") << "cpp"
                         << "cpp.lang";
    QTest::newRow("sh") << "sh"
                        << "sh.lang";
    QTest::newRow("ts alias") << "ts"
                              << "javascript.lang";
    QTest::newRow("c++ alias") << "c++"
                               << "cpp.lang";
    QTest::newRow("none") << "" << generic;
    QTest::newRow("unknown") << "klingon" << generic;
    // A language name comes from the text being shown. One that looks like a path must be treated
    // as unknown and not followed to a file.
    QTest::newRow("path-like name stays a name") << "../../etc/passwd" << generic;
}

void TestCodeHighlighter::picksDefinition()
{
    QFETCH(QString, language);
    QFETCH(QString, definition);
    // The definition is chosen by the constructor; no code has to be highlighted first.
    QCOMPARE(CodeHighlighter(language).definition(), definition);
}

void TestCodeHighlighter::tokenTypes_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("piece");
    QTest::addColumn<CodeToken>("token");
    QTest::newRow("python comment") << "python"
                                    << "x = 1  # the answer"
                                    << "# the answer" << CodeToken::Comment;
    QTest::newRow("python keyword") << "python"
                                    << "def f():\n    return 2"
                                    << "return" << CodeToken::Keyword;
    QTest::newRow("python string") << "python"
                                   << "s = 'hi'"
                                   << "'hi'" << CodeToken::String;
    // The piece leaves out the quotes, so only the characters of the key itself must be a
    // Property.
    QTest::newRow("json key") << "json"
                              << "{\"name\": 1}"
                              << "name" << CodeToken::Property;
    QTest::newRow("json number") << "json"
                                 << "{\"name\": 17}"
                                 << "17" << CodeToken::Number;
    QTest::newRow("c preprocessor line") << "c"
                                         << "#include <stdio.h>\nint x;"
                                         << "#include" << CodeToken::Preprocessor;
    QTest::newRow("c include file") << "c"
                                    << "#include <stdio.h>"
                                    << "<stdio.h>" << CodeToken::String;
    // Blanks may stand before the hash and between it and the word; the ones inside the piece are
    // skipped by the check.
    QTest::newRow("indented define") << "c"
                                     << "  #  define N 3"
                                     << "#  define" << CodeToken::Preprocessor;
    QTest::newRow("cpp type") << "cpp"
                              << "int main() {}"
                              << "int" << CodeToken::TypeName;
    QTest::newRow("fallback string") << ""
                                     << "say \"hello\" now"
                                     << "\"hello\"" << CodeToken::String;
    // An unknown language goes through the same fallback as an empty one and still gets numbers
    // coloured.
    QTest::newRow("fallback number") << "klingon"
                                     << "take 42 steps"
                                     << "42" << CodeToken::Number;
    QTest::newRow("fallback hash comment") << ""
                                           << "a = 1 # note"
                                           << "# note" << CodeToken::Comment;
    // The piece lies on the second line, so it is a comment only if the state left open by the
    // first line is carried over.
    QTest::newRow("fallback block comment over lines") << ""
                                                       << "a /* one\ntwo */ b"
                                                       << "two */" << CodeToken::Comment;
    QTest::newRow("fallback plain word") << ""
                                         << "hello world"
                                         << "hello" << CodeToken::Plain;
}

void TestCodeHighlighter::tokenTypes()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    QFETCH(QString, piece);
    QFETCH(CodeToken, token);
    CodeHighlighter highlighter(language);
    const Flat flat = flatten(highlighter.highlight(code));
    // The first occurrence is the one examined, so a new row needs a piece that does not appear
    // earlier in its code.
    const qsizetype at = flat.text.indexOf(piece);
    QVERIFY2(at >= 0, qPrintable(flat.text));
    for (qsizetype i = at; i < at + piece.size(); ++i) {
        // Blanks have a token of their own even within a comment. In "# the answer" the two spaces
        // are passed over and the other ten characters must be Comment.
        if (flat.text.at(i).isSpace())
            continue;
        QVERIFY2(flat.tokens.at(i) == token,
            qPrintable(QStringLiteral("character %1 is %2").arg(i).arg(int(flat.tokens.at(i)))));
    }
}

void TestCodeHighlighter::keepsTextAndLeavesWhitespaceUncoloured_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    // Tabs, doubled spaces and the final line break are the parts a tokeniser could easily drop or
    // merge.
    QTest::newRow("python") << "python"
                            << "def f(a, b):\n\treturn a  +  b\n";
    QTest::newRow("json") << "json"
                          << "{\n  \"a\": [1, 2],\n  \"b\": null\n}";
    QTest::newRow("generic") << ""
                             << "  leading and trailing  ";
    QTest::newRow("blank lines") << "sh"
                                 << "echo a\n\n\necho b";
}

void TestCodeHighlighter::keepsTextAndLeavesWhitespaceUncoloured()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    CodeHighlighter highlighter(language);
    const Flat flat = flatten(highlighter.highlight(code));
    // Joining the runs must give back the source character for character.
    QCOMPARE(flat.text, code);
    // The comparison works both ways: a blank inside a string or comment is Whitespace too, and
    // nothing but blanks may have that token.
    for (qsizetype i = 0; i < flat.text.size(); ++i)
        QCOMPARE(flat.text.at(i).isSpace(), flat.tokens.at(i) == CodeToken::Whitespace);
    for (bool dark : {false, true}) {
        const QString html = CodeHighlighter::toHtml(highlighter.lines(), dark);
        // Black and white are the plain colours of the light and dark appearance. A font tag
        // opening right before a space would mean that whitespace had been coloured as plain text.
        QVERIFY(!html.contains(QLatin1String("<font color=\"#000000\"> ")));
        QVERIFY(!html.contains(QLatin1String("<font color=\"#ffffff\"> ")));
    }
}

// A line past the cap is one plain run; the lines around it are tokenised as usual, and a
// comment opened before it still runs on after it.
void TestCodeHighlighter::longLineStaysPlainAndKeepsTheState_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<CodeToken>("afterToken");
    QTest::newRow("minified script between statements")
        << QStringLiteral("javascript") << QStringLiteral("var x = 1;")
        << QStringLiteral("return x;") << CodeToken::Keyword;
    QTest::newRow("inside a comment") << QStringLiteral("c") << QStringLiteral("/* open")
                                      << QStringLiteral("still comment */") << CodeToken::Comment;
}

void TestCodeHighlighter::longLineStaysPlainAndKeepsTheState()
{
    QFETCH(QString, language);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(CodeToken, afterToken);
    QString line;
    // Whole statements are added until the length exceeds the cap, so the line is too long
    // whatever the cap's value.
    while (line.size() <= kMaxHighlightedLine)
        line += QStringLiteral("var a=function(b){return b+\"x\"/2;};");
    CodeHighlighter highlighter(language);
    const QString code = before + u'\n' + line + u'\n' + after;
    const QList<CodeLine> &lines = highlighter.highlight(code);
    QCOMPARE(lines.size(), 3);
    // The line is full of keywords and strings, so a single Plain run shows that it was not
    // tokenised at all.
    QCOMPARE(lines.at(1), CodeLine({CodeRun {line, CodeToken::Plain}}));
    // Its run is the code's own text, not a copy of the line.
    QCOMPARE(lines.at(1).first().text.constData(), code.constData() + before.size() + 1);
    QCOMPARE(lines.at(2).first().token, afterToken);
    // Just under the cap the line is tokenised.
    line.truncate(kMaxHighlightedLine);
    // The line is now exactly kMaxHighlightedLine long, so the cap itself still counts as short
    // enough. More than one run shows that tokens were found.
    QVERIFY(highlighter.highlight(line).first().size() > 1);
}

void TestCodeHighlighter::codeIsNotKeptOnceHighlighted_data()
{
    QTest::addColumn<QString>("code");
    QString line;
    while (line.size() <= kMaxHighlightedLine)
        line += QStringLiteral("var a=function(b){return b+\"x\"/2;};");
    QTest::newRow("lines highlighted") << QStringLiteral("var x = 1;\nreturn x;");
    // The run of an overlong line points into the code's own storage, so keeping such a run would
    // keep the whole text alive.
    QTest::newRow("a line too long to highlight")
        << QStringLiteral("var x = 1;\n") + line + QStringLiteral("\nreturn x;");
}

// Once the lines are handed out the highlighter holds no part of the code: a growing block's
// earlier code would otherwise stay with it until its next job. It still knows which lines
// are unchanged, and only a new line is highlighted.
void TestCodeHighlighter::codeIsNotKeptOnceHighlighted()
{
    QFETCH(QString, code);
    CodeHighlighter highlighter(QStringLiteral("javascript"));
    // This constructor copies the characters. A plain copy of the fetched string would share its
    // storage and make the check on sharing below meaningless.
    const QString text(code.constData(), code.size()); // storage of its own
    {
        // The result lives only in this block: its runs may refer to the text, and they have to be
        // gone before sharing is tested.
        const QList<CodeLine> lines = highlighter.highlight(text);
        QCOMPARE(lines.size(), code.count(u'\n') + 1);
    }
    // True only when no other string shares the storage, so a piece still held inside the
    // highlighter would fail here.
    QVERIFY(text.isDetached());
    const QString grown = text + QStringLiteral("\nlet y = 2;");
    const QList<CodeLine> lines = highlighter.highlight(grown);
    // Everything up to the old end is unchanged, so just "let y = 2;" is new, even though the
    // earlier text is no longer held.
    QCOMPARE(highlighter.lastHighlightedLineCount(), 1);
    // The lines that were skipped must still come back with their full text and tokens, as in a
    // first run.
    QCOMPARE(lines, CodeHighlighter(QStringLiteral("javascript")).highlight(grown));
}

void TestCodeHighlighter::lineThePatternsGiveUpOnStaysPlain_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("line");
    // Short enough to be highlighted, yet Boost.Regex stops matching them as too costly.
    QTest::newRow("python, one long word") << QStringLiteral("python") << QString(1500, u'd');
    // The line has 1902 characters, the call's "f(" included.
    QTest::newRow("python, a long word after a call")
        << QStringLiteral("python") << QStringLiteral("f(") + QString(1900, u'w');
}

void TestCodeHighlighter::lineThePatternsGiveUpOnStaysPlain()
{
    QFETCH(QString, language);
    QFETCH(QString, line);
    CodeHighlighter highlighter(language);
    const QList<CodeLine> &lines
        = highlighter.highlight(QStringLiteral("x = 1\n") + line + QStringLiteral("\nreturn x"));
    QCOMPARE(lines.size(), 3);
    // A line is given up as a whole: "f(" ends up in the same Plain run as the word after it.
    QCOMPARE(lines.at(1), CodeLine({CodeRun {line, CodeToken::Plain}}));
    // The lines around it are highlighted as ever.
    QCOMPARE(lines.at(0).last().token, CodeToken::Number);
    // The expensive line must not disturb the state, so the keyword after it is recognised.
    QCOMPARE(lines.at(2).first().token, CodeToken::Keyword);
}

void TestCodeHighlighter::emptyBlock()
{
    for (const QString &language : {QString(), QStringLiteral("python")}) {
        CodeHighlighter highlighter(language);
        // Empty code gives no lines at all, not one empty line, and so no markup either.
        QVERIFY(highlighter.highlight(QString()).isEmpty());
        QCOMPARE(CodeHighlighter::toHtml(highlighter.lines(), false), QString());
    }
}

void TestCodeHighlighter::lineByLineEqualsWholeBlock_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("code");
    // The cases hold strings and comments that span lines, where a line cannot be tokenised
    // without the state left by the one before. The "#" here must stay part of the docstring.
    QTest::newRow("python docstring over lines")
        << "python"
        << "def f():\n    \"\"\"Doc\n    more # not a comment\n    \"\"\"\n    return 1";
    QTest::newRow("cpp block comment")
        << "cpp"
        << "#include <x>\n/* start\n int y = 2;\n end */\nint z = \"s\";";
    QTest::newRow("generic block comment") << ""
                                           << "a /* x\ny */ 'q' 3";
    QTest::newRow("sh heredoc-ish") << "sh"
                                    << "echo \"a\nb\" # c\nls";
}

void TestCodeHighlighter::lineByLineEqualsWholeBlock()
{
    QFETCH(QString, language);
    QFETCH(QString, code);
    CodeHighlighter whole(language);
    const QList<CodeLine> expected = whole.highlight(code);

    // The block grows a character at a time, as a streamed answer does.
    CodeHighlighter growing(language);
    for (qsizetype n = 1; n <= code.size(); ++n) {
        // One more than the breaks so far: "a\n" counts as two lines, the second still empty.
        const qsizetype lines = code.left(n).count(QLatin1Char('\n')) + 1;
        growing.highlight(code.left(n));
        // Only the growing last line, or a new one, is highlighted again.
        QVERIFY2(
            growing.lastHighlightedLineCount() <= 1 || lines == 1, qPrintable(QString::number(n)));
    }
    // After all the single steps the result must equal one pass over the finished code.
    QCOMPARE(growing.lines(), expected);

    // A change in the middle re-highlights from there and still agrees with a fresh run.
    const QString changed = QStringLiteral("x\n") + code;
    CodeHighlighter fresh(language);
    // The added first line moves every old line down by one, so what the object remembers no
    // longer fits from the top.
    QCOMPARE(growing.highlight(changed), fresh.highlight(changed));

    // The start of a longer text, as a block without its closing line break is given.
    CodeHighlighter prefix(language);
    // The second argument says how many characters belong to the block; "\nnot shown" lies beyond
    // it and must leave no trace in the lines.
    QCOMPARE(prefix.highlight(code + QStringLiteral("\nnot shown"), code.size()), expected);
    // The final break lies outside the given length, so it adds no empty last line. The object is
    // reused on purpose, with the lines of the previous call still remembered.
    QCOMPARE(prefix.highlight(changed + QStringLiteral("\n"), changed.size()), fresh.lines());
}

void TestCodeHighlighter::coloursFollowAppearance_data()
{
    QTest::addColumn<CodeToken>("token");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("color");
    const auto rgb = [](double r, double g, double b) { return QColor::fromRgbF(r, g, b); };
    QTest::newRow("keyword light") << CodeToken::Keyword << false << rgb(0.706, 0, 0.384);
    QTest::newRow("keyword dark") << CodeToken::Keyword << true << rgb(0.948, 0.14, 0.547);
    // The whitespace test above looks for exactly these plain colours, so its two strings have to
    // change along with this row and the next.
    QTest::newRow("plain light") << CodeToken::Plain << false << rgb(0, 0, 0);
    QTest::newRow("plain dark") << CodeToken::Plain << true << rgb(1, 1, 1);
    // Custom has no colour of its own and takes that of plain text.
    QTest::newRow("custom as plain") << CodeToken::Custom << true << rgb(1, 1, 1);
    QTest::newRow("preprocessor light")
        << CodeToken::Preprocessor << false << rgb(0.431, 0.125, 0.051);
    QTest::newRow("comment dark") << CodeToken::Comment << true << rgb(0.424, 0.475, 0.529);
}

void TestCodeHighlighter::coloursFollowAppearance()
{
    QFETCH(CodeToken, token);
    QFETCH(bool, dark);
    QFETCH(QColor, color);
    QCOMPARE(codeTokenColor(token, dark), std::optional<QColor>(color));
    // Whitespace has no colour in either appearance, which is different from having the plain one.
    QCOMPARE(codeTokenColor(CodeToken::Whitespace, dark), std::nullopt);

    // The same runs give the appearance's colours without tokenising again.
    const QList<CodeLine> lines {{{QStringLiteral("x"), token}}};
    // The markup names colours as "#rrggbb", for instance "#ffffff" for plain text in the dark
    // appearance.
    QVERIFY(CodeHighlighter::toHtml(lines, dark).contains(color.name(QColor::HexRgb)));
}

// Without source-highlight's module code still shows, as plain text, and grows as usual.
void TestCodeHighlighter::withoutTheHighlightModule()
{
    // An empty folder stands in for an installation without the module.
    QTemporaryDir empty;
    native_module::setFolderForTesting(empty.path());
    // The expected warning is registered before the constructor that triggers it. Qt Test also
    // fails the test if the warning never comes.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"the module highlight did not load"_qs));
    CodeHighlighter plain(QStringLiteral("python"));
    // Without the module there is not even the generic definition, so the name is empty.
    QCOMPARE(plain.definition(), QString());
    plain.highlight(QStringLiteral("x = 1"));
    // The blank line is a line with no runs. "# two" stays Plain, though with the module it would
    // be a comment.
    const QList<CodeLine> expected {{{QStringLiteral("x = 1"), CodeToken::Plain}}, {},
        {{QStringLiteral("# two"), CodeToken::Plain}}};
    QCOMPARE(plain.highlight(QStringLiteral("x = 1\n\n# two")), expected);
    // Reuse works without the module as well: "x = 1" is unchanged, so only the blank line and the
    // last one are counted.
    QCOMPARE(plain.lastHighlightedLineCount(), 2);
    // An empty path ends the override. The check after it shows that the failed load is not
    // remembered for the rest of the process.
    native_module::setFolderForTesting({});
    QCOMPARE(CodeHighlighter(QStringLiteral("python")).definition(), QStringLiteral("python.lang"));
}

// No window system is needed, since QColor works without a GUI application.
QTEST_GUILESS_MAIN(TestCodeHighlighter)
#include "tst_code_highlighter.moc"
