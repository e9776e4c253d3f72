#pragma once

#include <QObject>
#include <QStringView>
#include <QtQml/qqmlregistration.h>

class QQuickItem;
class QTextDocument;

namespace quillora {

// Puts a row's rich text into its text item. What the block model writes for rows of
// paragraphs and headings (its inline styles, the rows' paragraph styles, the divider under a
// level 2 heading) is written into the document directly, with the very formats the rich text
// importer gives it: the importer's HTML and style sheet parsing cost more than laying the text
// out. Anything else (lists, quotes, tables, markup of any other form) goes through the
// importer as before.
class MarkdownRichText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Words longer than this make a text wrap anywhere.
    static constexpr qsizetype kLongestWord = 1000;
    [[nodiscard]] static bool hasEndlessWord(QStringView html);

    // Shows the rich text in a TextEdit; with an em, spaced as a row of text blocks (space()).
    Q_INVOKABLE static void show(QQuickItem *edit, const QString &html, qreal em = 0);
    // The spacing of a row of text blocks, in `em` (the body size): paragraphs' lines 0.25 em
    // apart and headings' 0.125 of their own size, 0.25 em above each list item, and 0.3 of a
    // level 2 heading's size between it and its divider.
    static void space(QTextDocument &document, qreal em);
    // Fills the document when the text holds only what is written directly; false, with the
    // document untouched, when the importer must read it.
    static bool build(QTextDocument &document, QStringView html, qreal em = 0);
};

} // namespace quillora
