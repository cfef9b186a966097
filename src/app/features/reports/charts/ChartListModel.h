#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace tavril {

// The base of the chart cards' list models. The reports window refreshes every second while a timer runs,
// and a reset would rebuild every delegate and drop the legend's hover and the list's scroll position, so
// new rows are laid over the shown ones: rows that differ report a change, surplus rows are removed at the
// end and missing ones appended there. A row that moved to another position simply shows its new content.
class ChartListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    using QAbstractListModel::QAbstractListModel;

protected:
    template <typename Row>
    void replaceRows(QList<Row>& shown, const QList<Row>& next) {
        const qsizetype common = std::min(shown.size(), next.size());
        qsizetype runStart = -1;
        for (qsizetype i = 0; i <= common; ++i) {
            const bool differs = i < common && !(shown.at(i) == next.at(i));
            if (differs) {
                shown[i] = next.at(i);
                if (runStart < 0) {
                    runStart = i;
                }
            } else if (runStart >= 0) {
                emit dataChanged(index(static_cast<int>(runStart)), index(static_cast<int>(i - 1)));
                runStart = -1;
            }
        }
        if (next.size() < shown.size()) {
            beginRemoveRows({}, static_cast<int>(next.size()), static_cast<int>(shown.size() - 1));
            shown.resize(next.size());
            endRemoveRows();
        } else if (next.size() > shown.size()) {
            beginInsertRows({}, static_cast<int>(shown.size()), static_cast<int>(next.size() - 1));
            shown.append(next.sliced(shown.size()));
            endInsertRows();
        }
    }
};

} // namespace tavril
