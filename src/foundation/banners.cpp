/*
 * Keeps one process-wide pair of callbacks and forwards banner requests to it; without a show
 * callback the title is logged, and without a dismiss callback a dismissal does nothing.
 */
#include "foundation/banners.h"

#include "foundation/logging.h"

namespace quillora {

namespace {

struct Presenter
{
    Banners::Show show;
    Banners::Dismiss dismiss;
};

Presenter &presenter()
{
    static Presenter current;
    return current;
}

} // namespace

void Banners::setPresenter(Show show, Dismiss dismiss)
{
    // Both callbacks are replaced together, so a show is not paired with an earlier presenter's
    // dismiss.
    presenter() = Presenter {std::move(show), std::move(dismiss)};
}

void Banners::show(const QString &title, double seconds)
{
    if (presenter().show)
        presenter().show(title, seconds);
    else
        qCInfo(lcFoundation).noquote() << "banner:" << title;
}

void Banners::dismiss()
{
    if (presenter().dismiss)
        presenter().dismiss();
}

} // namespace quillora
