/*
 * Chooses the one address a task opens at and hands it to a replaceable opener. linkFor() makes
 * the whole choice and open() merely passes on its result, so asking for the link and opening it
 * follow the same rules. Stored addresses and pages given directly go through the same http/https
 * check; only the desktop link, built here from the id, skips it.
 */
#include "support/ClickUpLinks.h"

#include "support/XdgSchemeHandlers.h"

#include <QDesktopServices>

namespace tavril {
namespace {

const QString kWebTaskPrefix = QStringLiteral("https://app.clickup.com/t/");

// The characters a path segment may hold besides the unreserved ones; "/" is left out so that an id can
// never reach another path.
const QByteArray kSegmentCharacters = QByteArrayLiteral("!$&'()*+,;=:@");

bool isWebAddress(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http"));
}

// A stored address counts only when it is a web address; an empty text is no address.
std::optional<QUrl> webAddress(const std::optional<QString>& text) {
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    // Strict parsing makes a malformed address, such as one with a raw space, invalid instead of
    // repairing it.
    const QUrl url(*text, QUrl::StrictMode);
    if (!isWebAddress(url)) {
        return std::nullopt;
    }
    return url;
}

} // namespace

ClickUpLinks::ClickUpLinks(Opener opener, DesktopAppCheck desktopAppInstalled)
    : m_opener(opener ? std::move(opener) : Opener([](const QUrl& url) { QDesktopServices::openUrl(url); }))
    , m_desktopAppInstalled(desktopAppInstalled ? std::move(desktopAppInstalled) : DesktopAppCheck([] {
        return hasXdgSchemeHandler(QLatin1String(kDesktopScheme));
    })) {}

QUrl ClickUpLinks::desktopTaskLink(const QString& taskId) {
    return QUrl::fromEncoded(QByteArray(kDesktopScheme) + "://t/" +
                                 QUrl::toPercentEncoding(taskId, kSegmentCharacters),
                             QUrl::StrictMode);
}

QUrl ClickUpLinks::webTaskLink(const QString& taskId) {
    return QUrl::fromEncoded(kWebTaskPrefix.toLatin1() + QUrl::toPercentEncoding(taskId, kSegmentCharacters),
                             QUrl::StrictMode);
}

bool ClickUpLinks::isDesktopAppInstalled() const {
    return m_desktopAppInstalled();
}

std::optional<QUrl> ClickUpLinks::linkFor(const TaskRef& task) const {
    // A local task ends here even without a usable address, so its id is never built into a
    // ClickUp link.
    if (task.source == TaskSource::local) {
        return webAddress(task.url);
    }
    if (isDesktopAppInstalled()) {
        const QUrl desktop = desktopTaskLink(task.id);
        if (desktop.isValid()) {
            return desktop;
        }
    }
    // The task's own address comes before the one built from its id, which is the last resort.
    if (const auto own = webAddress(task.url)) {
        return own;
    }
    const QUrl web = webTaskLink(task.id);
    if (!isWebAddress(web)) {
        return std::nullopt;
    }
    return web;
}

void ClickUpLinks::openWebPage(const QUrl& url) const {
    if (isWebAddress(url)) {
        m_opener(url);
    }
}

void ClickUpLinks::open(const TaskRef& task) const {
    if (const auto link = linkFor(task)) {
        m_opener(*link);
    }
}

} // namespace tavril
