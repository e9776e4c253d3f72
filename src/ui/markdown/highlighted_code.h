#pragma once

#include "ui/markdown/code_highlighter.h"

#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quillora {

// A code block's rich text for the view. It keeps the highlighted lines: a growing block is
// highlighted again from its first changed line, and a change of appearance only re-colours.
// Made from QML, it highlights once its code and language are both given.
class HighlightedCode : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY codeChanged)
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(QString html READ html NOTIFY htmlChanged)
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
    [[nodiscard]] QString html() const { return m_html; }
    [[nodiscard]] int highlightedLines() const { return m_highlightedLines; }

    void classBegin() override { m_complete = false; }
    void componentComplete() override;

signals:
    void codeChanged();
    void languageChanged();
    void darkChanged();
    void htmlChanged();

private:
    void rehighlight();
    void recolour();

    QString m_code;
    QString m_language;
    bool m_dark = false;
    QString m_html;
    int m_highlightedLines = 0;
    bool m_complete = true;
    std::unique_ptr<CodeHighlighter> m_highlighter;
};

} // namespace quillora
