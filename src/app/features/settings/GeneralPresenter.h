#pragma once

#include "features/settings/LoginItem.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavril {

class AppSettings;

// The "General" pane: launching at login, what the status item shows, and the keyboard shortcuts. The login
// toggle shows the autostart entry's state as read when the pane was built and then follows the user's
// hand: a failed change keeps the toggle where it was put and shows the reason in red.
class GeneralPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the settings window")
    Q_PROPERTY(QVariant texts READ textsValue CONSTANT)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY loginChanged)
    Q_PROPERTY(QString loginError READ loginError NOTIFY loginChanged)
    Q_PROPERTY(bool showSeconds READ showSeconds WRITE setShowSeconds NOTIFY changed)
    Q_PROPERTY(bool showTask READ showTask WRITE setShowTask NOTIFY changed)
    Q_PROPERTY(int maxChars READ maxChars NOTIFY changed)
    Q_PROPERTY(QString maxCharsLabel READ maxCharsLabel NOTIFY changed)
    Q_PROPERTY(bool canShorten READ canShorten NOTIFY changed)
    Q_PROPERTY(bool canLengthen READ canLengthen NOTIFY changed)
    // One map per shortcut row, in order: label, keys.
    Q_PROPERTY(QVariantList shortcuts READ shortcuts CONSTANT)

public:
    static constexpr int minimumChars = 8;
    static constexpr int maximumChars = 60;
    static constexpr int charsStep = 2;

    // `settings` must outlive the presenter.
    GeneralPresenter(AppSettings& settings, LoginItem loginItem, QObject* parent = nullptr);

    QVariantMap texts() const;
    QVariant textsValue() const { return texts(); }

    bool launchAtLogin() const { return m_launchAtLogin; }
    // The user moved the toggle: writes or removes the autostart entry.
    void setLaunchAtLogin(bool on);
    QString loginError() const { return m_loginError; }

    bool showSeconds() const;
    void setShowSeconds(bool on);
    bool showTask() const;
    void setShowTask(bool on);
    int maxChars() const;
    QString maxCharsLabel() const;
    bool canShorten() const;
    bool canLengthen() const;
    Q_INVOKABLE void shorten();
    Q_INVOKABLE void lengthen();

    static QVariantList shortcuts();

signals:
    void loginChanged();
    void changed();

private:
    AppSettings& m_settings;
    LoginItem m_loginItem;
    bool m_launchAtLogin;
    QString m_loginError;
};

} // namespace tavril
