#pragma once

#include <QString>
#include <functional>

namespace quillora {

// Where the banners of modules below the HUD go (a failed upload, a voice that could not be
// read): the program says. The window's program shows them in its HUD (the hud module wires
// itself in when it is linked); a command prints them on standard error. Until one is set they
// go to the log. Call on the GUI thread.
namespace Banners {

using Show = std::function<void(const QString &title, double seconds)>;
using Dismiss = std::function<void()>;

void setPresenter(Show show, Dismiss dismiss);
void show(const QString &title, double seconds = 2.5);
// Earlier banners leave the screen.
void dismiss();

} // namespace Banners

} // namespace quillora
