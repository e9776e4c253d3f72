#pragma once

#include "markdown/code_highlighter.h"

#include <QAbstractListModel>
#include <QObject>
#include <QQmlParserStatus>
#include <QQuickTextDocument>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace quillora {

// A code block's text for the view, in chunks of a few dozen lines, each an item of its own:
// a long block lays out and draws only the chunks in sight. A line longer than a chunk's
// width in characters is cut into several for the view (the copied code stays whole), a line
// too long to highlight into lines of about the window's width.
class CodeChunkModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS

public:
    // A chunk's item reads its text through fill(); its revision tells it when to read again,
    // so no item holds a copy of its text beside its document.
    enum Role { RevisionRole = Qt::UserRole + 1, LinesRole };

    // Where a chunk's shown lines stand in the code: the code line, and the stretch of the
    // code (an offset from its start) each shows.
    struct Segment
    {
        qsizetype line = 0;
        qsizetype start = 0;
        qsizetype length = 0;
    };
    struct Chunk
    {
        QList<Segment> segments;
        int revision = 0;
        // Its first shown line's number, and the widest shown line up to its end: where a
        // cut that starts again after it begins.
        qsizetype firstLine = 0;
        qsizetype columnsThrough = 0;
    };

    using QAbstractListModel::QAbstractListModel;

    // Cut the first `length` characters of `code` into chunks; chunks that stay the same keep
    // their rows. Where the code `grown` starts with the code last set (the caller knows, so
    // it is not compared again), it is cut again only from its last chunks on.
    void setCode(const QString &code, qsizetype length, bool grown);
    // Where the code's lines start.
    [[nodiscard]] const QList<qsizetype> &lineStarts() const { return m_starts; }
    // How many shown lines were cut, since the model was made.
    [[nodiscard]] qsizetype cutLines() const { return m_cutLines; }
    [[nodiscard]] const Chunk &chunk(int row) const { return m_chunks.at(row); }
    [[nodiscard]] QString text(int row) const;
    // Where a position in a chunk's text stands in the code.
    [[nodiscard]] qsizetype codeOffset(int row, qsizetype position) const;
    // Whether a chunk's first shown line goes on with the line the chunk before it ends in.
    [[nodiscard]] bool continuesLine(int row) const;
    // The stretch of the code a chunk's text `from`..`to` shows, as `source` (the code as
    // written, whose tabs show as four spaces each) holds it: the cuts between shown lines
    // are no line breaks, and a tab partly selected is copied whole.
    [[nodiscard]] QString copiedText(
        int row, qsizetype from, qsizetype to, QStringView source) const;
    [[nodiscard]] qsizetype lineCount() const { return m_lineCount; }
    [[nodiscard]] qsizetype columns() const { return m_columns; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QString m_code; // shared with the block: the chunks name stretches of it
    qsizetype m_length = 0;
    QList<qsizetype> m_starts;
    QList<Chunk> m_chunks;
    qsizetype m_cutLines = 0;
    qsizetype m_lineCount = 0;
    qsizetype m_columns = 0;
};

// A code block's highlighting. The code is tokenised on a worker thread, from its first changed
// line, once the block is shown: a long answer holds far more code than a window shows, and a
// long line takes the highlighter a long time. Until its lines come back the code shows plain,
// in the same glyphs and lines; the chunks' items are filled with fill(), and again when
// `revision` changes (new lines, or a change of appearance, which only
// re-colours the kept tokens).
class HighlightedCode : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // False while the block is out of sight; highlighted from the time it turns true.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    // The code as the view shows it (tabs as four spaces, no closing line break), in chunks.
    Q_PROPERTY(QAbstractListModel *chunks READ chunks CONSTANT)
    Q_PROPERTY(int lineCount READ lineCount NOTIFY codeChanged)
    // The widest shown line, in character cells (a wide character takes two).
    Q_PROPERTY(int columns READ columns NOTIFY codeChanged)
    // True once the colours are those of the current code.
    Q_PROPERTY(bool highlighted READ highlighted NOTIFY revisionChanged)
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The highlighted code as styled text (for checks), empty until highlighted.
    Q_PROPERTY(QString html READ html NOTIFY revisionChanged)
    // How often the code was tokenised, line by line, since this object was made.
    Q_PROPERTY(int highlightedLines READ highlightedLines NOTIFY revisionChanged)

public:
    explicit HighlightedCode(QObject *parent = nullptr);
    ~HighlightedCode() override;

    [[nodiscard]] QString code() const { return m_code; }
    void setCode(const QString &code);
    [[nodiscard]] QString language() const { return m_language; }
    void setLanguage(const QString &language);
    [[nodiscard]] bool dark() const { return m_dark; }
    void setDark(bool dark);
    [[nodiscard]] bool shown() const { return m_shown; }
    void setShown(bool shown);
    [[nodiscard]] QAbstractListModel *chunks() { return &m_chunks; }
    [[nodiscard]] int lineCount() const { return int(m_chunks.lineCount()); }
    [[nodiscard]] int columns() const { return int(m_chunks.columns()); }
    [[nodiscard]] bool highlighted() const
    {
        return m_shown && !m_lines.isEmpty() && m_linesCode.view() == m_shownCode.view();
    }
    [[nodiscard]] int revision() const { return m_revision; }
    [[nodiscard]] QString html() const;
    [[nodiscard]] int highlightedLines() const { return m_highlightedLines; }

    // Puts a chunk's text into its document, coloured with the kept tokens, each shown line
    // `lineStep` high.
    Q_INVOKABLE void fill(QQuickTextDocument *document, int chunk, qreal lineStep) const;
    // What a copy of a chunk's text `from`..`to` gives: the code as written.
    Q_INVOKABLE QString copiedText(int chunk, int from, int to) const;
    Q_INVOKABLE bool continuesLine(int chunk) const;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void codeChanged();
    void languageChanged();
    void darkChanged();
    void shownChanged();
    void revisionChanged();

private:
    struct Work;
    // The code as shown: the block's own text without its closing line break where no tab
    // needs replacing, so a long block is not held twice.
    struct Shown
    {
        QString text;
        qsizetype length = 0;
        [[nodiscard]] QStringView view() const { return QStringView(text).first(length); }
    };
    void update();
    void request();
    void receive(
        const Shown &code, QList<CodeLine> lines, QList<qsizetype> starts, qsizetype fresh);

    QString m_code;
    QString m_source; // the code m_shownCode was made from
    bool m_tabs = false; // whether it holds tabs
    QString m_language;
    bool m_dark = false;
    bool m_shown = true;
    bool m_complete = true;
    Shown m_shownCode;
    CodeChunkModel m_chunks;
    // The tokens of m_linesCode, which trails the shown code while the worker runs.
    QList<CodeLine> m_lines;
    Shown m_linesCode;
    // Where the lines of m_linesCode start (those of the shown code are the chunks').
    QList<qsizetype> m_tokenStarts;
    int m_highlightedLines = 0;
    int m_revision = 0;
    bool m_pending = false; // a request is with the worker
    std::shared_ptr<Work> m_work;
};

} // namespace quillora
