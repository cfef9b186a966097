#pragma once

#include "models/TaskRef.h"

#include <QUrl>

#include <functional>
#include <optional>

namespace tavril {

// Opens a task where the user can see it: a ClickUp task in ClickUp's desktop application when a handler
// for its link scheme is installed, otherwise in the browser at the task's page; a local task at its own
// address, if it has one. Only web addresses (http, https) and ClickUp's own task link ever reach the
// opener, so a task's stored address cannot make the system run anything else.
class ClickUpLinks {
public:
    // Hands a link to the system; its answer is not looked at.
    using Opener = std::function<void(const QUrl&)>;
    // Whether ClickUp's desktop application is installed, asked afresh on every open.
    using DesktopAppCheck = std::function<bool()>;

    // The scheme of ClickUp's desktop task links.
    static constexpr char kDesktopScheme[] = "clickup";

    // Empty arguments stand for the system's: QDesktopServices::openUrl and the XDG handler of the scheme.
    explicit ClickUpLinks(Opener opener = {}, DesktopAppCheck desktopAppInstalled = {});

    void open(const TaskRef& task) const;
    // Opens a web page (http or https only) in the browser; any other address is ignored.
    void openWebPage(const QUrl& url) const;
    // What open() hands over, or none when it opens nothing.
    std::optional<QUrl> linkFor(const TaskRef& task) const;
    bool isDesktopAppInstalled() const;

    // "clickup://t/" and the id percent-encoded as one path segment.
    static QUrl desktopTaskLink(const QString& taskId);
    // ClickUp's web page of the task.
    static QUrl webTaskLink(const QString& taskId);

private:
    Opener m_opener;
    DesktopAppCheck m_desktopAppInstalled;
};

} // namespace tavril
