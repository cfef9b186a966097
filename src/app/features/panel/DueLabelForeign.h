#pragma once

#include "models/DueLabel.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace tavril {

// DueLabel's enums in the QML module (DueLabel.Urgency.Overdue …), for the due chip's colour: the core
// library knows nothing of QML, so the module names them here.
namespace DueLabelForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(tavril::DueLabelEnums)
QML_NAMED_ELEMENT(DueLabel)
} // namespace DueLabelForeign

} // namespace tavril
