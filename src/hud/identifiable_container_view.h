#pragma once

#include "hud/container_configuration.h"
#include "hud/container_view.h"
#include "hud/presentation_binding.h"

#include <QDateTime>
#include <QPointer>
#include <QUuid>

namespace quillora {

// A view on its way to, or in the queue of, a container.
struct IdentifiableContainerView
{
    IdentifiableContainerView() = default;
    IdentifiableContainerView(QUuid id, ContainerView view,
        ContainerViewConfiguration configuration, PresentationBinding *isPresented)
        : id(id)
        , view(std::move(view))
        , configuration(std::move(configuration))
        , isPresented(isPresented)
        , timeStamp(QDateTime::currentDateTimeUtc())
    {
    }

    QUuid id;
    ContainerView view;
    ContainerViewConfiguration configuration;
    // The presentation flag of whoever asked for the view; null when there is none or its
    // owner has gone.
    QPointer<PresentationBinding> isPresented;
    QDateTime timeStamp;
    // Breaks ties between equal time stamps (milliseconds are coarse): the later stamp wins.
    quint64 stampOrder = 0;
    // The queue entry's own identity; ids may repeat, entries never do.
    quint64 entryKey = 0;
};

// What the manager sends to one container.
struct OverlayContainerAction
{
    enum class Kind { show, dismiss, dismissAll, dismissShowing, dismissTopmostView };

    Kind kind = Kind::dismissAll;
    IdentifiableContainerView view; // show
    QUuid id; // dismiss
    bool animated = false;

    static OverlayContainerAction show(IdentifiableContainerView v, bool animated)
    {
        return {Kind::show, std::move(v), {}, animated};
    }
    static OverlayContainerAction dismiss(QUuid id, bool animated)
    {
        return {Kind::dismiss, {}, id, animated};
    }
    static OverlayContainerAction dismissAll(bool animated)
    {
        return {Kind::dismissAll, {}, {}, animated};
    }
    static OverlayContainerAction dismissShowing(bool animated)
    {
        return {Kind::dismissShowing, {}, {}, animated};
    }
    static OverlayContainerAction dismissTopmostView(bool animated)
    {
        return {Kind::dismissTopmostView, {}, {}, animated};
    }

    [[nodiscard]] QString description() const;
};

} // namespace quillora
