/*
 * Builds a row's id with a prefix for its kind, so rows of different kinds never share one.
 */
#include "features/panel/PickerRow.h"

namespace tavril {

QString PickerRow::id() const {
    if (const Header* header = asHeader()) {
        return QStringLiteral("h-") + header->title;
    }
    if (const Task* task = asTask()) {
        return QStringLiteral("t-") + task->section + QLatin1Char('-') + task->task.id;
    }
    return QStringLiteral("c-") + asCreate()->name;
}

} // namespace tavril
