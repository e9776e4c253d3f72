#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace quillora {

// The colours answers are drawn in, light or dark with the kit's Theme: the base palette of
// text, tables and breaks, the quote bar and inline code, and the code blocks' plain text.
class MarkdownTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor plainText READ plainText NOTIFY changed)
    Q_PROPERTY(QColor tertiaryText READ tertiaryText NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor secondaryBackground READ secondaryBackground NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor divider READ divider NOTIFY changed)
    Q_PROPERTY(QColor codeText READ codeText NOTIFY changed)
    Q_PROPERTY(QColor quoteBar READ quoteBar CONSTANT)
    Q_PROPERTY(QColor inlineCodeBackground READ inlineCodeBackground CONSTANT)
    Q_PROPERTY(qreal bodySize READ bodySize CONSTANT)

public:
    static MarkdownTheme &shared();
    static MarkdownTheme *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool dark() const;
    [[nodiscard]] static QColor text(bool dark);
    [[nodiscard]] static QColor plainText(bool dark); // the text colour at 0.8
    [[nodiscard]] static QColor tertiaryText(bool dark);
    [[nodiscard]] static QColor background(bool dark);
    [[nodiscard]] static QColor secondaryBackground(bool dark);
    [[nodiscard]] static QColor border(bool dark);
    [[nodiscard]] static QColor divider(bool dark);
    // A table row's fill: the header and odd rows on the background, even rows from 2 on the
    // secondary background.
    [[nodiscard]] Q_INVOKABLE QColor rowBackground(int row) const;

    [[nodiscard]] QColor text() const { return text(dark()); }
    [[nodiscard]] QColor plainText() const { return plainText(dark()); }
    [[nodiscard]] QColor tertiaryText() const { return tertiaryText(dark()); }
    [[nodiscard]] QColor background() const { return background(dark()); }
    [[nodiscard]] QColor secondaryBackground() const { return secondaryBackground(dark()); }
    [[nodiscard]] QColor border() const { return border(dark()); }
    [[nodiscard]] QColor divider() const { return divider(dark()); }
    [[nodiscard]] QColor codeText() const;
    [[nodiscard]] static QColor quoteBar() { return QColor(254, 93, 95); }
    [[nodiscard]] static QColor inlineCodeBackground() { return QColor(254, 93, 35, 128); }
    [[nodiscard]] static qreal bodySize() { return 15; }

signals:
    void changed();

private:
    MarkdownTheme();
};

} // namespace quillora
