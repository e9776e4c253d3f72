#pragma once

#include "chat/markdown_content.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace quillora {

// The blocks of one message for a view that makes one delegate per row. Neighbouring text
// blocks (paragraphs, headings, lists without task items) share one row and so one rich text,
// since every text item costs more to make than its text costs to lay out; a row holds at most
// a few blocks, so a growing last row stays cheap to lay out again. Code, tables, task lists,
// quotes and breaks have rows of their own, and a block with pictures ends its row.
//
// A new content is compared with the last one: blocks held in the same shared segments are
// skipped by pointer, the rest block by block, rows are made again only from the one before the
// first changed block, and only changed rows are announced (dataChanged, rowsInserted,
// rowsRemoved), so a streaming answer never resets the view and finished rows keep their
// delegates.
class MarkdownBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // Undefined (a reset) leaves the content as it is: a view shows a text instead by setting it.
    Q_PROPERTY(quillora::MarkdownContent content READ content WRITE setContent RESET keepContent
            NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY contentChanged)
    // Links in the rich text take this colour; a change re-colours the rows in place.
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)
    // The body text size: headings and the space between blocks are measured in it.
    Q_PROPERTY(qreal textSize READ textSize WRITE setTextSize NOTIFY textSizeChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LevelRole,
        HtmlRole,
        CodeRole,
        LanguageRole,
        TypeRole, // "text" for a row of text blocks, "plain" for lines shown as written, else
                  // the kind as a word: "code", "quote", ...
        RichTextRole, // the text for a rich-text item: styled, no pictures, no outer element; a
                      // whole table
        ImagesRole, // [{url, alt}]
        TableRowsRole, // [[cell rich text]], row 0 the header
        TableAlignmentsRole, // [Qt alignment flag per column]
        TaskItemsRole, // [{richText, task, checked}]
        BlockTypesRole, // the kind as a word of each block of the row
        FirstBlockRole, // the index of the row's first block in the content
        MarginAboveRole, // pixels above the row, when a row comes before it
        MarginBelowRole, // pixels below the row
    };
    Q_ENUM(Role)

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    [[nodiscard]] const MarkdownContent &content() const { return m_content; }
    void setContent(const MarkdownContent &content);
    void keepContent() { }
    [[nodiscard]] QString text() const { return m_text; }
    // Parses the text and shows it as content: a short text at once, a long one (a reopened
    // long answer) on a worker thread, its rows shown once it is parsed.
    void setText(const QString &text);
    [[nodiscard]] QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);
    [[nodiscard]] qreal textSize() const { return m_textSize; }
    void setTextSize(qreal size);

    // A block's HTML as rich text for one item: the block's own element (paragraph, heading,
    // quote) left to the item, inline styles the rich text engine understands, links coloured.
    [[nodiscard]] static QString richText(
        const QString &html, MarkdownBlock::Kind kind, const QColor &linkColor);
    [[nodiscard]] static QString typeName(MarkdownBlock::Kind kind);
    // The type of the row a block starts (TypeRole).
    [[nodiscard]] static QString rowType(const MarkdownBlock &block);
    // True for the kinds that share a row with their text neighbours.
    [[nodiscard]] static bool isText(const MarkdownBlock &block);

    // What a row's height can be guessed from before its item is made: its kind, the
    // characters of its blocks' lines, its lines (code) or rows (tables), and its pictures.
    struct RowSize
    {
        QString type;
        qsizetype characters = 0;
        qsizetype lines = 0;
        qsizetype images = 0;
        qreal marginAbove = 0;
        qreal marginBelow = 0;
    };
    [[nodiscard]] RowSize rowSize(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentChanged();
    void linkColorChanged();
    void textSizeChanged();

private:
    // The blocks a row shows: first .. first + count - 1.
    struct Span
    {
        qsizetype first = 0;
        qsizetype count = 1;
        [[nodiscard]] qsizetype end() const { return first + count; }
        friend bool operator==(const Span &, const Span &) = default;
    };
    [[nodiscard]] static QList<Span> spans(const MarkdownContent &content, qsizetype from);
    [[nodiscard]] QString rowRichText(Span span) const;
    [[nodiscard]] QString tableRichText(const MarkdownBlock &table) const;
    [[nodiscard]] qreal marginAbove(const MarkdownBlock &block) const;
    [[nodiscard]] qreal marginBelow(const MarkdownBlock &block) const;
    void apply(const MarkdownContent &content);
    // Counts what a replaced content may still hold and asks the script engine to collect
    // once that is much: every content handed over through a script property leaves a copy in
    // the script heap, which the collector does not know holds the answer's blocks, so a long
    // streamed answer would otherwise keep hundreds of old tails and segments.
    void release(const MarkdownContent &old, const MarkdownContent &replacement);
    // Announces a change of the rows' rich text, for a change of style; rows and items stay.
    void restyle(const std::function<bool(Span)> &affected);

    MarkdownContent m_content;
    QList<Span> m_rows; // apart from the content, so rows change only inside their signals
    QString m_text;
    QColor m_linkColor {0, 199, 190};
    qreal m_textSize = 15;
    qsizetype m_released = 0; // bytes the replaced contents may hold since the last collection
    bool m_collecting = false;
    // Counts the contents and texts given: a long text's parse that comes back after another
    // was given is dropped.
    quint64 m_generation = 0;
};

} // namespace quillora
