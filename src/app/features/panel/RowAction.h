#pragma once

#include <QString>

#include <functional>

namespace tavril {

// One button of a selected task row: a symbol, its tooltip, and what a click does.
struct RowAction {
    QString symbol;
    QString help;
    std::function<void()> action;
};

} // namespace tavril
