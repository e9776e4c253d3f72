#pragma once

#include "ui/markdown/code_highlighter.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quillora {

// A code block's rich text for the view. It keeps the highlighted lines: a growing block is
// highlighted again from its first changed line, and a change of appearance only re-colours.
// Made from QML, it highlights once its code and language are both given, and only once the
// block is shown: a long answer holds far more code than a window shows, and highlighting is
// a large part of laying a block out. Until then `text` is the plain code, in the same
// glyphs and lines.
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
    // The highlighted code as styled text, highlighted when read if it is not yet.
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
    // What the block shows: the styled text once shown, else the plain code.
    Q_PROPERTY(QString text READ text NOTIFY htmlChanged)
    // How often the code was tokenised, line by line, since this object was made.
    Q_PROPERTY(int highlightedLines READ highlightedLines NOTIFY htmlChanged)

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
    [[nodiscard]] QString html() const;
    [[nodiscard]] QString text() const { return m_shown ? html() : m_plain; }
    [[nodiscard]] int highlightedLines() const;

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void codeChanged();
    void languageChanged();
    void darkChanged();
    void shownChanged();
    void htmlChanged();

private:
    void rehighlight();
    void recolour();
    // Highlights the code if it changed since it was last highlighted.
    void ensureHighlighted() const;

    QString m_code;
    QString m_language;
    bool m_dark = false;
    bool m_shown = true;
    QString m_plain;
    bool m_complete = true;
    // Made when first read: reading the styled text of a block not shown yet highlights it.
    mutable QString m_html;
    mutable int m_highlightedLines = 0;
    mutable bool m_stale = false;
    mutable std::unique_ptr<CodeHighlighter> m_highlighter;
};

} // namespace quillora
