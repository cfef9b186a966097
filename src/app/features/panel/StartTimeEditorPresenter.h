#pragma once

#include "features/panel/PanelContext.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// The start-time editor of the running-task header: the edited start (PanelState::draftStart), four quick
// steps back, the running time the new start would give, and a preview of the earlier entries the change
// would cut or remove, from the same rule the tracker applies on saving. Its "now" is fixed each time it
// comes on screen (shown()), so the bounds and the preview hold still while the header's clock runs.
class StartTimeEditorPresenter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the panel")
    Q_PROPERTY(QString draftText READ draftText NOTIFY changed)
    Q_PROPERTY(QString runningText READ runningText NOTIFY changed)
    Q_PROPERTY(QStringList stepLabels READ stepLabels CONSTANT)
    Q_PROPERTY(QString cutText READ cutText NOTIFY changed)
    Q_PROPERTY(QString removalText READ removalText NOTIFY changed)

public:
    static constexpr int steps[] = {5, 15, 30, 60};

    explicit StartTimeEditorPresenter(PanelContext context, QObject* parent = nullptr);

    // "09:05": the field's hour and minute.
    QString draftText() const;
    // What the draft would make the running time, "25 min".
    QString runningText() const;
    // "−5 min", "−15 min", "−30 min", "−1 h".
    QStringList stepLabels() const;
    // "«Task» terminará a las 8:30." when an earlier entry would be cut; empty otherwise.
    QString cutText() const;
    // The sentence about the entries that would be removed; empty when none would.
    QString removalText() const;

    // The earliest start the editor offers; the latest is now, as of the last shown().
    QDateTime lowerBound() const;
    QDateTime clamp(const QDateTime& date) const;

    // The editor came on screen: now is taken afresh and the draft brought inside the bounds.
    Q_INVOKABLE void shown();
    // A quick step back from the current draft (index into steps).
    Q_INVOKABLE void step(int index);
    // The field's own stepping, by minutes either way.
    Q_INVOKABLE void nudgeMinutes(int minutes);
    // A typed "H:mm" or "HH:mm" on the draft's day; anything unreadable leaves the draft as it was.
    Q_INVOKABLE bool setDraftText(const QString& text);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();

signals:
    void changed();

private:
    QDateTime draft() const;
    void setDraft(const QDateTime& date);
    QString timeText(const QDateTime& date) const;

    PanelContext m_context;
    QDateTime m_now;
};

} // namespace tavril
