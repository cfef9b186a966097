#pragma once

#include "models/TaskLocation.h"
#include "models/TimeEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

namespace tavril::CSVExporter {

// The header line of every export.
inline constexpr QStringView header =
    u"Fecha;Inicio;Fin;Duraci\u00f3n;Horas;Cliente;Espacio;Carpeta;Lista;Tarea;ID tarea;Origen;Nota";

// The semicolon-separated text of the entries: the header, then one line per entry by start (equal starts
// in the order given), every line ending in a line feed. Dates and times are in `timeZone`; running
// entries count up to `now`; the client is named at `level`. The caller writes it as UTF-8 with a
// byte-order mark. Never fails.
QString csv(const QList<TimeEntry>& entries, ClientLevel level, const QDateTime& now,
            const QTimeZone& timeZone);

} // namespace tavril::CSVExporter
