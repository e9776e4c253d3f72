#pragma once

#include "chat/markdown_content.h"

#include <QAbstractListModel>
#include <QColor>
#include <QtQml/qqmlregistration.h>

namespace quillora {

// The blocks of one message for a view that makes one delegate per block. A new content is
// compared with the last one: blocks held in the same shared segments are skipped by pointer,
// the rest block by block, and only changed blocks are announced (dataChanged, rowsInserted,
// rowsRemoved), so a streaming answer never resets the view and finished blocks keep their
// delegates.
class MarkdownBlockModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        quillora::MarkdownContent content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY contentChanged)
    // Links in the rich text take this colour; a change re-colours the rows in place.
    Q_PROPERTY(QColor linkColor READ linkColor WRITE setLinkColor NOTIFY linkColorChanged)

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        LevelRole,
        HtmlRole,
        CodeRole,
        LanguageRole,
        SourceRole,
        TypeRole,            // the kind as a word: "paragraph", "heading", "code", "quote", ...
        RichTextRole,        // the text for a rich-text item: styled, no pictures, no outer element
        ImagesRole,          // [{url, alt}]
        TableRowsRole,       // [[cell rich text]], row 0 the header
        TableAlignmentsRole, // [Qt alignment flag per column]
        TaskItemsRole,       // [{richText, task, checked}]
    };
    Q_ENUM(Role)

    explicit MarkdownBlockModel(QObject *parent = nullptr);

    [[nodiscard]] const MarkdownContent &content() const { return m_content; }
    void setContent(const MarkdownContent &content);
    [[nodiscard]] QString text() const { return m_text; }
    // Parses the text and shows it as content.
    void setText(const QString &text);
    [[nodiscard]] QColor linkColor() const { return m_linkColor; }
    void setLinkColor(const QColor &color);

    // A block's HTML as rich text for one item: the block's own element (paragraph, heading,
    // quote) left to the item, inline styles the rich text engine understands, links coloured.
    [[nodiscard]] static QString richText(
        const QString &html, MarkdownBlock::Kind kind, const QColor &linkColor);
    [[nodiscard]] static QString typeName(MarkdownBlock::Kind kind);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void contentChanged();
    void linkColorChanged();

private:
    void apply(const MarkdownContent &content);

    MarkdownContent m_content;
    qsizetype m_rows = 0; // apart from the content, so rows change only inside their signals
    QString m_text;
    QColor m_linkColor{0, 199, 190};
};

} // namespace quillora
