#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

class QWindow;

namespace tavril {

// The desktop's own save dialog, asked through the XDG desktop portal on the session bus
// (org.freedesktop.portal.FileChooser), where a desktop offers one: its look, its bookmarks and its words,
// also for programs in a sandbox. Debian's Qt ships no portal platform theme, so the portal is asked here.
//
// One request at a time: `chosen` gives the picked file, `cancelled` says the user closed the dialog, and
// `unavailable` says no portal answered (none runs, or it refused the request), in which case the caller
// shows a dialog of its own.
class PortalFileChooser final : public QObject {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");

    explicit PortalFileChooser(QDBusConnection bus = QDBusConnection::sessionBus(),
                               QObject* parent = nullptr);
    ~PortalFileChooser() override;

    // Whether a portal runs on the bus now (a name that nobody owns is not started for a save dialog).
    bool isAvailable() const;

    // Asks where to save: the dialog's title, the proposed file name in that folder, and one filter
    // ("CSV", "*.csv"). Over `parent` when it is an X11 window. False when no request could be sent.
    bool saveFile(QWindow* parent, const QString& title, const QString& folder, const QString& fileName,
                  const QString& filterName, const QString& pattern);
    bool isBusy() const { return !m_requestPath.isEmpty(); }

signals:
    void chosen(const QString& path);
    void cancelled();
    void unavailable();

private slots:
    void onResponse(uint response, const QVariantMap& results);

private:
    void listenTo(const QString& path);
    void finish();

    QDBusConnection m_bus;
    QString m_requestPath;
};

} // namespace tavril
