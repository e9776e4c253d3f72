#pragma once

#include <QString>
#include <functional>

namespace quillora {

// Where the product server client's banners go: the program's banners (foundation/banners.h)
// unless a presenter is set (tests set one to see the banners). Callable from any thread; the
// presenter is called on the GUI thread.
namespace ServerNotices {

using Presenter = std::function<void(const QString &title, double seconds)>;
using Dismisser = std::function<void()>;

void setPresenter(Presenter show, Dismisser dismiss);
void showMessage(const QString &title, double seconds = 2.5);
void dismissHUDContainers();

} // namespace ServerNotices

} // namespace quillora
