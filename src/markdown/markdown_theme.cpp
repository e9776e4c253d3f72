/*
 * Picks each light or dark Markdown colour by a mode flag, which the instance getters read from
 * the shared Theme on every call. No colour is stored, so after a mode switch changed() alone
 * makes QML bindings read the new values.
 */
#include "markdown/markdown_theme.h"

#include "markdown/code_highlighter.h"
#include "ui/theme.h"

#include <QJSEngine>

namespace quillora {

namespace {

QColor pick(bool dark, QRgb light, QRgb darkValue)
{
    return QColor::fromRgba(dark ? darkValue : light);
}

} // namespace

MarkdownTheme::MarkdownTheme()
{
    connect(&Theme::shared(), &Theme::darkChanged, this, &MarkdownTheme::changed);
}

MarkdownTheme &MarkdownTheme::shared()
{
    // Made on first use and not deleted, so references to it stay valid until the process ends.
    static MarkdownTheme *theme = new MarkdownTheme;
    return *theme;
}

MarkdownTheme *MarkdownTheme::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would take ownership of the object create() returns and delete
    // the instance C++ callers share.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

bool MarkdownTheme::dark() const
{
    return Theme::shared().dark();
}

QColor MarkdownTheme::text(bool dark)
{
    return pick(dark, 0xFF060606, 0xFFFBFBFC);
}

QColor MarkdownTheme::plainText(bool dark)
{
    QColor c = text(dark);
    c.setAlphaF(0.8f);
    return c;
}

QColor MarkdownTheme::tertiaryText(bool dark)
{
    return pick(dark, 0xFF6B6E7B, 0xFF6D707D);
}
QColor MarkdownTheme::background(bool dark)
{
    return pick(dark, 0xFFFFFFFF, 0xFF18191D);
}
QColor MarkdownTheme::secondaryBackground(bool dark)
{
    return pick(dark, 0xFFF7F7F9, 0xFF25262A);
}
QColor MarkdownTheme::border(bool dark)
{
    return pick(dark, 0xFFE4E4E8, 0xFF42444E);
}
QColor MarkdownTheme::divider(bool dark)
{
    return pick(dark, 0xFFD0D0D3, 0xFF333438);
}

QColor MarkdownTheme::rowBackground(int row) const
{
    // Rows 0, 1 and 3 get the background, rows 2 and 4 the secondary one.
    return row >= 2 && row % 2 == 0 ? secondaryBackground() : background();
}

QColor MarkdownTheme::codeText() const
{
    return codeTokenColor(CodeToken::Plain, dark()).value_or(text());
}

} // namespace quillora
