#pragma once

#include <QAbstractItemModel>
#include <QList>

#include <algorithm>

namespace tavril {

// Moves a list model's rows from `rows` to `fresh` without a reset, so the view keeps its delegates, its
// scroll position and its animations while the figures tick: rows that keep their place and identity only
// get dataChanged when they differ; between the common head and tail, the old rows are removed and the new
// ones inserted. `sameRow(a, b)` tells whether two rows are the same item (an id); operator== whether its
// shown values differ.
//
// The model gives public begin/end wrappers (beginRemoveRowsFor, endRemoveRowsFor, beginInsertRowsFor,
// endInsertRowsFor) around QAbstractItemModel's protected ones.
template <typename Model, typename Row, typename SameRow>
void replaceRows(Model& model, QList<Row>& rows, QList<Row> fresh, SameRow sameRow) {
    const qsizetype oldCount = rows.size();
    const qsizetype newCount = fresh.size();
    qsizetype head = 0;
    while (head < oldCount && head < newCount && sameRow(rows.at(head), fresh.at(head))) {
        ++head;
    }
    qsizetype tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           sameRow(rows.at(oldCount - 1 - tail), fresh.at(newCount - 1 - tail))) {
        ++tail;
    }

    // The kept rows that changed, reported in runs so a view repaints only those.
    auto reportChanges = [&](qsizetype from, qsizetype to, qsizetype shift) {
        qsizetype runStart = -1;
        for (qsizetype i = from; i <= to; ++i) {
            const bool changed = i < to && !(rows.at(i) == fresh.at(i + shift));
            if (changed) {
                rows[i] = fresh.at(i + shift);
                if (runStart < 0) {
                    runStart = i;
                }
            } else if (runStart >= 0) {
                emit model.dataChanged(model.index(static_cast<int>(runStart), 0),
                                       model.index(static_cast<int>(i - 1), 0));
                runStart = -1;
            }
        }
    };
    reportChanges(0, head, 0);

    const qsizetype removed = oldCount - head - tail;
    const qsizetype inserted = newCount - head - tail;
    if (removed > 0) {
        model.beginRemoveRowsFor(static_cast<int>(head), static_cast<int>(head + removed - 1));
        rows.remove(head, removed);
        model.endRemoveRowsFor();
    }
    if (inserted > 0) {
        model.beginInsertRowsFor(static_cast<int>(head), static_cast<int>(head + inserted - 1));
        for (qsizetype i = 0; i < inserted; ++i) {
            rows.insert(head + i, fresh.at(head + i));
        }
        model.endInsertRowsFor();
    }
    reportChanges(head + inserted, newCount, 0);
}

} // namespace tavril
