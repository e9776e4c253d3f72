#pragma once

#include "markdown/highlighted_code.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quillora {

class MarkdownPlainText;

// The lines of a block shown as written (quotes nested past the reading depth, a paragraph
// past its length), cut into shown lines and chunks as a code block's are, for a view that
// draws them as plain text: no highlighting, no document, nothing kept but the text.
class MarkdownPlainLines : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QAbstractListModel *chunks READ chunks CONSTANT)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY codeChanged)
    // The widest shown line, in character cells (a wide character takes two).
    Q_PROPERTY(int columns READ columns NOTIFY codeChanged)

public:
    using QObject::QObject;

    [[nodiscard]] QString code() const { return m_code; }
    void setCode(const QString &code);
    [[nodiscard]] QAbstractListModel *chunks() { return &m_chunks; }
    [[nodiscard]] int lineCount() const { return int(m_chunks.lineCount()); }
    [[nodiscard]] int columns() const { return int(m_chunks.columns()); }

    // Puts a chunk's lines into its item.
    Q_INVOKABLE void fill(quillora::MarkdownPlainText *item, int chunk) const;
    // What a copy of a chunk's text `from`..`to` gives: the lines as written.
    [[nodiscard]] QString copiedText(int chunk, int from, int to) const;
    [[nodiscard]] bool continuesLine(int chunk) const { return m_chunks.continuesLine(chunk); }

signals:
    void codeChanged();

private:
    QString m_code;
    QString m_shown; // m_code, or a copy of it with its tabs as four spaces
    CodeChunkModel m_chunks;
};

// One chunk of plain lines: a Text item (textItem) draws those of them the scrolling views
// around it show (and a few lines either way), with no document behind it: every glyph laid
// out is held, some 60 bytes a character, so lines out of sight are not laid out at all. This
// item draws the selection under them and answers the view's selection as a text edit does
// (positionAt, select, selectedText), so a drag selects across it and the blocks around it.
class MarkdownPlainText : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // The Text item that draws the lines; given the text as it comes, without a script copy.
    Q_PROPERTY(QQuickItem *textItem READ textItem WRITE setTextItem NOTIFY textItemChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    // Each line's height, fixed.
    Q_PROPERTY(qreal lineStep READ lineStep WRITE setLineStep NOTIFY lineStepChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY
            selectionColorChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(int length READ length NOTIFY textChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionChanged)

public:
    explicit MarkdownPlainText(QQuickItem *parent = nullptr);

    [[nodiscard]] QQuickItem *textItem() const { return m_textItem; }
    void setTextItem(QQuickItem *item);
    [[nodiscard]] QFont font() const { return m_font; }
    void setFont(const QFont &font);
    [[nodiscard]] qreal lineStep() const { return m_lineStep; }
    void setLineStep(qreal step);
    [[nodiscard]] QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor &color);
    [[nodiscard]] QString text() const { return m_text; }
    void setText(const QString &text);
    [[nodiscard]] int length() const { return int(m_text.size()); }
    [[nodiscard]] QString selectedText() const;
    [[nodiscard]] int selectionStart() const { return m_start; }
    [[nodiscard]] int selectionEnd() const { return m_end; }

    // The position of the character boundary nearest to a point in this item.
    Q_INVOKABLE int positionAt(qreal x, qreal y) const;
    Q_INVOKABLE void select(int start, int end);
    Q_INVOKABLE void deselect();
    // The selection as a copy gives it: the lines as written, without the cuts of the view.
    Q_INVOKABLE QString copiedText() const;
    // Whether its first line goes on with the line the chunk before it ends in.
    Q_INVOKABLE bool continuesLine() const;
    // The lines and chunk its text is filled from.
    void setSource(const MarkdownPlainLines *lines, int chunk);
    // Plain lines hold no links.
    Q_INVOKABLE QString linkAt(qreal x, qreal y) const;
    // The lines the text item shows: first .. end - 1 (for checks).
    [[nodiscard]] Q_INVOKABLE int firstShownLine() const { return int(m_shownFirst); }
    [[nodiscard]] Q_INVOKABLE int shownLineEnd() const { return int(m_shownEnd); }

signals:
    void textItemChanged();
    void fontChanged();
    void lineStepChanged();
    void selectionColorChanged();
    void textChanged();
    void selectionChanged();
    void linkActivated(const QString &link);

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // The text's line `index`, without its line break.
    [[nodiscard]] QStringView line(qsizetype index) const;
    [[nodiscard]] qreal xOf(QStringView line, int position) const;
    void placeSelection();
    // Gives the text item the lines in or near sight, where they stand; looked at before each
    // frame is drawn.
    void showLinesInSight();

    QPointer<QQuickItem> m_textItem;
    QFont m_font;
    qreal m_lineStep = 16;
    QColor m_selectionColor;
    QString m_text;
    QPointer<const MarkdownPlainLines> m_lines;
    int m_chunk = -1;
    QList<qsizetype> m_lineStarts;
    int m_start = 0;
    int m_end = 0;
    QList<QRectF> m_selection; // one rectangle per selected line
    qsizetype m_shownFirst = 0;
    qsizetype m_shownEnd = -1; // none yet
    QMetaObject::Connection m_frames;
};

} // namespace quillora
