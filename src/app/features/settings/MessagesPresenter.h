#pragma once

#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace tavril {

class AppSettings;

// The "Mensajes" pane: each list of reminder texts edited as one block, one message per line. What the
// editor shows is kept apart from the stored list, so a trailing line feed or blank being typed is not
// taken away from under the caret; the editor is only refilled when the stored list changes into one its
// text does not already stand for (a restore, another writer).
class MessagesPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Built by the settings window")
    Q_PROPERTY(QVariant texts READ textsValue CONSTANT)
    Q_PROPERTY(QString activeText READ activeText WRITE setActiveText NOTIFY activeTextChanged)
    Q_PROPERTY(QString idleText READ idleText WRITE setIdleText NOTIFY idleTextChanged)

public:
    // The list as the editor's text: the messages with a line feed between them.
    static QString joinLines(const QStringList& messages);
    // The editor's text as a list: one message per line (split at every kind of line break), each kept on
    // its line by TypedText::oneLine, trimmed at both ends of tabs and spaces of every width (no-break and
    // ideographic ones too), empty lines dropped.
    static QStringList splitLines(const QString& text);

    // `settings` must outlive the presenter.
    explicit MessagesPresenter(AppSettings& settings, QObject* parent = nullptr);

    QVariantMap texts() const;
    QVariant textsValue() const { return texts(); }
    QString activeText() const { return m_activeText; }
    void setActiveText(const QString& text);
    QString idleText() const { return m_idleText; }
    void setIdleText(const QString& text);

    Q_INVOKABLE void restoreActive();
    Q_INVOKABLE void restoreIdle();

signals:
    void activeTextChanged();
    void idleTextChanged();

private:
    AppSettings& m_settings;
    QString m_activeText;
    QString m_idleText;
};

} // namespace tavril
