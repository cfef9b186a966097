/*
 * Turns a report's client slices into three things QML shows: legend rows, the text in the ring's
 * hole, and the ring's sectors. A new report or selection is stored first, then starts a fade if
 * the selection moved, and then goes through rebuild(), which refreshes the legend and hole and
 * ends in syncRing(). Steps of the fade call syncRing() alone, so legend rows carry the final
 * opacities while only the sectors show the ones in between. A click changes nothing here; it only
 * emits a request.
 */
#include "features/reports/charts/ClientBreakdownPresenter.h"

#include "features/design/Design.h"
#include "features/reports/charts/ShownPrecision.h"
#include "reports/DurationFormat.h"

#include <QVariant>

namespace tavril {

namespace {

// The ring's sectors are parted by a border in the card's own colour, which reads as an angular inset.
// Sectors take whole pixels for their border.
constexpr int sectorGapWidth = 1;
constexpr double dimmedOpacity = 0.3;
// A critically damped spring of half a second settles about like this.
constexpr int fadeMilliseconds = 450;

} // namespace

int ClientLegendModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ClientLegendModel::data(const QModelIndex& index, int role) const {
    // A row out of range or an index with a parent gives an empty value, which keeps the at()
    // below within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ClientLegendRow& row = m_rows.at(index.row());
    switch (role) {
    case keyRole:
        return row.key;
    case Qt::DisplayRole:
    case nameRole:
        return row.name;
    case colorRole:
        return row.color;
    case durationTextRole:
        return row.durationText;
    case percentTextRole:
        return row.percentText;
    case selectedRole:
        return row.selected;
    case opacityRole:
        return row.opacity;
    case ownerRole:
        // The presenter passes itself as the model's parent in its constructor; under a parent of
        // another type the cast gives null.
        return QVariant::fromValue(qobject_cast<ClientBreakdownPresenter*>(parent()));
    default:
        return {};
    }
}

QHash<int, QByteArray> ClientLegendModel::roleNames() const {
    return {
        {keyRole, "clientKey"},           {nameRole, "name"},
        {colorRole, "clientColor"},       {durationTextRole, "durationText"},
        {percentTextRole, "percentText"}, {selectedRole, "selected"},
        {opacityRole, "sectorOpacity"},   {ownerRole, "owner"},
    };
}

int ClientSectorModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ClientSectorModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) {
        return {};
    }
    const ClientSectorRow& row = m_rows.at(index.row());
    switch (role) {
    case keyRole:
        return row.key;
    case colorRole:
        return row.color;
    case startRole:
        return row.start;
    case sweepRole:
        return row.sweep;
    case gapRole:
        return row.gap;
    default:
        return {};
    }
}

QHash<int, QByteArray> ClientSectorModel::roleNames() const {
    return {{keyRole, "clientKey"},
            {colorRole, "sectorColor"},
            {startRole, "start"},
            {sweepRole, "sweep"},
            {gapRole, "gap"}};
}

ClientBreakdownPresenter::ClientBreakdownPresenter(QObject* parent)
    : QObject(parent)
    , m_legend(this)
    , m_sectors(this) {
    // The animated value is the blending weight itself, not an opacity, so one animation serves
    // every sector whatever its start and target.
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(1.0);
    m_fade.setDuration(fadeMilliseconds);
    m_fade.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_fadeProgress = value.toDouble();
        syncRing();
    });
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        // At 1 syncRing() skips the blending, so the starting opacities can go and the last pass
        // draws the exact targets.
        m_fadeProgress = 1;
        m_fadeFrom.clear();
        syncRing();
    });
    // Gives the hole its text before the first report arrives.
    rebuild();
}

ClientBreakdownPresenter::~ClientBreakdownPresenter() = default;

void ClientBreakdownPresenter::update(const Report& report, const std::optional<QString>& selectedKey) {
    // Compared before m_selectedKey is overwritten below.
    const bool selectionMoved = selectedKey != m_selectedKey;
    m_slices = report.byClient;
    m_total = report.total;
    m_selectedKey = selectedKey;
    if (selectionMoved) {
        startFade();
    }
    rebuild();
}

void ClientBreakdownPresenter::setSelectedKey(const std::optional<QString>& selectedKey) {
    if (selectedKey == m_selectedKey) {
        return;
    }
    m_selectedKey = selectedKey;
    startFade();
    rebuild();
}

// Switching this off does not stop a fade already running; it only keeps the next one from
// starting.
void ClientBreakdownPresenter::setAnimatesSelection(bool animates) {
    if (animates == m_animatesSelection) {
        return;
    }
    m_animatesSelection = animates;
    emit animatesSelectionChanged();
}

void ClientBreakdownPresenter::startFade() {
    if (!m_animatesSelection) {
        return;
    }
    // Must run before rebuild(), whose syncRing() overwrites m_shownOpacity. Starting from what is
    // shown, not from the old targets, lets a selection that moves in mid-fade carry on without a
    // jump.
    m_fadeFrom = m_shownOpacity;
    m_fadeProgress = 0;
    m_fade.stop();
    m_fade.start();
}

void ClientBreakdownPresenter::toggle(int row) {
    if (row < 0 || row >= m_slices.size()) {
        return;
    }
    const QString& key = m_slices.at(row).id;
    // With nothing selected the empty optional equals no key, so the click asks to select.
    if (m_selectedKey == key) {
        emit selectionRequested(std::nullopt);
    } else {
        emit selectionRequested(key);
    }
}

void ClientBreakdownPresenter::rebuild() {
    const ReportSlice* selected = nullptr;
    if (m_selectedKey) {
        for (const ReportSlice& slice : m_slices) {
            if (slice.id == *m_selectedKey) {
                selected = &slice;
                break;
            }
        }
    }

    QList<ClientLegendRow> rows;
    rows.reserve(m_slices.size());
    for (const ReportSlice& slice : m_slices) {
        // Compared by address, so if two slices had the same key only the first would count as
        // selected.
        const bool isSelected = selected == &slice;
        rows.append({
            .key = slice.id,
            .name = slice.name,
            .color = Design::color(slice.id),
            .durationText = DurationFormat::shortText(slice.seconds),
            .percentText = DurationFormat::percent(slice.fraction),
            .selected = isSelected,
            .opacity = (!m_selectedKey || isSelected) ? 1.0 : dimmedOpacity,
        });
    }
    m_legend.assign(rows);

    // A selected key that matches no slice leaves the hole on the total.
    const QString holeValue = DurationFormat::shortText(selected ? selected->seconds : m_total);
    const QString holeCaption =
        selected ? DurationFormat::percent(selected->fraction) : QStringLiteral("total");
    if (holeValue != m_holeValue || holeCaption != m_holeCaption) {
        m_holeValue = holeValue;
        m_holeCaption = holeCaption;
        emit holeChanged();
    }
    syncRing();
}

void ClientBreakdownPresenter::syncRing() {
    const QList<ClientLegendRow>& rows = m_legend.rows();
    double total = 0;
    for (const ReportSlice& slice : std::as_const(m_slices)) {
        // Summed from the same rounded seconds the sweeps use, not taken from m_total, so the
        // sectors close the circle.
        total += atShownPrecision(slice.seconds);
    }
    // A lone client's ring stays whole: a gap would only cut it at the top.
    const int gap = rows.size() > 1 ? sectorGapWidth : 0;
    QList<ClientSectorRow> sectors;
    sectors.reserve(rows.size());
    QHash<QString, double> shown;
    shown.reserve(rows.size());
    double start = 0;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const ClientLegendRow& row = rows.at(i);
        double opacity = row.opacity;
        if (m_fadeProgress < 1) {
            // A client that was not in the ring when the fade began starts at its target and does
            // not fade.
            const double from = m_fadeFrom.value(row.key, row.opacity);
            // Going from 1 to 0.3, halfway through gives 1 + (0.3 - 1) * 0.5 = 0.65.
            opacity = from + (row.opacity - from) * m_fadeProgress;
        }
        shown.insert(row.key, opacity);
        QColor fill = row.color;
        fill.setAlphaF(static_cast<float>(opacity));
        // Shown times of 5400 and 1800 seconds give sweeps of 0.75 and 0.25, starting at 0 and
        // 0.75. A total of zero gives empty sectors instead of a division by zero.
        const double sweep = total > 0 ? atShownPrecision(m_slices.at(i).seconds) / total : 0.0;
        sectors.append({.key = row.key, .color = fill, .start = start, .sweep = sweep, .gap = gap});
        start += sweep;
    }
    m_sectors.assign(sectors);
    // Replaced whole, so clients that left the report are forgotten.
    m_shownOpacity = std::move(shown);
}

} // namespace tavril
