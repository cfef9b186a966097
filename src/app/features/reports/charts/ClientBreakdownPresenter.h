#pragma once

#include "features/reports/charts/ChartListModel.h"
#include "reports/Report.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tavril {

// One client's legend row, as drawn: only what shows, so a row reports a change only when it looks
// different.
struct ClientLegendRow {
    QString key;
    QString name;
    QColor color;
    QString durationText;
    QString percentText;
    bool selected = false;
    // 1, or 0.3 while another client is selected (also while the selected key names no client).
    double opacity = 1;

    bool operator==(const ClientLegendRow&) const = default;
};

// The legend's rows, most time first.
class ClientLegendModel : public ChartListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the client breakdown")

public:
    enum Role {
        keyRole = Qt::UserRole + 1,
        nameRole,
        colorRole,
        durationTextRole,
        percentTextRole,
        selectedRole,
        opacityRole,
        ownerRole, // the presenter, for the rows' clicks
    };

    using ChartListModel::ChartListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ClientLegendRow>& rows() const { return m_rows; }
    void assign(const QList<ClientLegendRow>& rows) { replaceRows(m_rows, rows); }

private:
    QList<ClientLegendRow> m_rows;
};

// One sector of the ring, as drawn: where it starts and how far it turns (fractions of the circle, from the
// top, clockwise), its client's colour at the opacity it shows now, and the width of the gap that parts it
// from its neighbours (none for a lone client, whose ring stays whole).
struct ClientSectorRow {
    QString key;
    QColor color;
    double start = 0;
    double sweep = 0;
    int gap = 0;

    bool operator==(const ClientSectorRow&) const = default;
};

// The ring's sectors, in legend order.
class ClientSectorModel : public ChartListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the client breakdown")

public:
    enum Role { keyRole = Qt::UserRole + 1, colorRole, startRole, sweepRole, gapRole };

    using ChartListModel::ChartListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ClientSectorRow>& rows() const { return m_rows; }
    void assign(const QList<ClientSectorRow>& rows) { replaceRows(m_rows, rows); }

private:
    QList<ClientSectorRow> m_rows;
};

// The client card's content: the period's time per client as a ring, the total or the selected client's
// time and share in its hole, and a legend whose rows select a client. The selection itself belongs to the
// reports window: a legend click only asks for it (selectionRequested), and the window hands the key back
// with the next update.
class ClientBreakdownPresenter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tavril::ClientLegendModel* legend READ legend CONSTANT)
    Q_PROPERTY(tavril::ClientSectorModel* sectors READ sectors CONSTANT)
    Q_PROPERTY(QString holeValue READ holeValue NOTIFY holeChanged)
    Q_PROPERTY(QString holeCaption READ holeCaption NOTIFY holeChanged)
    // Whether the ring's sectors fade to a new selection rather than jump (the view turns it on).
    Q_PROPERTY(bool animatesSelection READ animatesSelection WRITE setAnimatesSelection NOTIFY
                   animatesSelectionChanged)

public:
    explicit ClientBreakdownPresenter(QObject* parent = nullptr);
    ~ClientBreakdownPresenter() override;

    // The whole period's report (only its total and its clients are read) and the selected client key.
    void update(const Report& report, const std::optional<QString>& selectedKey);
    // A new selection over the last report.
    void setSelectedKey(const std::optional<QString>& selectedKey);

    ClientLegendModel* legend() { return &m_legend; }
    // The ring the view draws: one sector per client in legend order, changed in place on every update
    // and, while the selection fades, on every step of the fade.
    ClientSectorModel* sectors() { return &m_sectors; }
    const std::optional<QString>& selectedKey() const { return m_selectedKey; }
    QString holeValue() const { return m_holeValue; }
    QString holeCaption() const { return m_holeCaption; }
    bool animatesSelection() const { return m_animatesSelection; }
    void setAnimatesSelection(bool animates);

    // A click on a legend row: asks to clear the selection when the row is the selected client, else to
    // select it.
    Q_INVOKABLE void toggle(int row);

signals:
    // The legend asks the selection's owner for a new selection: a client key, or none to clear it.
    void selectionRequested(const std::optional<QString>& key);
    void holeChanged();
    void animatesSelectionChanged();

private:
    void rebuild();
    void syncRing();
    void startFade();

    QList<ReportSlice> m_slices;
    double m_total = 0;
    std::optional<QString> m_selectedKey;
    ClientLegendModel m_legend;
    ClientSectorModel m_sectors;
    QString m_holeValue;
    QString m_holeCaption;
    bool m_animatesSelection = false;
    QVariantAnimation m_fade;
    // While the sectors fade: each client's opacity when the selection moved, and how far the fade is.
    QHash<QString, double> m_fadeFrom;
    double m_fadeProgress = 1;
    // The opacity each client's sector shows now.
    QHash<QString, double> m_shownOpacity;
};

} // namespace tavril
