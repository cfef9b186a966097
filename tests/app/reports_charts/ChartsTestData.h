/*
 * Supplies a fixed Madrid week of tasks and time entries, and turns them into a report on demand.
 * The members are plain and changeable, so a test can swap the entries and then ask for a report,
 * which is built afresh from whatever they hold at that call.
 */
#pragma once

// A week of work for the chart cards: three clients at the folder level, one entry still running.

#include "EntryFixtures.h"
#include "QtPrinters.h"

#include "reports/Report.h"
#include "reports/ReportBuilder.h"
#include "time/Calendar.h"

#include <QList>

namespace tavril::testing {

struct ChartsWeek {
    Calendar calendar = Calendar::fixed("Europe/Madrid");
    ClientLevel level = ClientLevel::folder;
    // Monday 3 to Sunday 9 March 2025.
    DateInterval week{local(madrid, 2025, 3, 3, 0), local(madrid, 2025, 3, 10, 0)};
    // Wednesday 16:20: the running entry has 1 h 20 min.
    QDateTime now = local(madrid, 2025, 3, 5, 16, 20);

    TaskRef cover = makeTask("a1", "Diseño de la portada", folderLocation("Clientes", "Acme", "Web"));
    TaskRef weekly = makeTask("a2", "Reunión semanal", folderLocation("Clientes", "Acme", "Gestión"));
    TaskRef quarterly =
        makeTask("g1", "Informe trimestral", folderLocation("Clientes", "Globex", "Finanzas"));
    TaskRef migration =
        makeTask("i1", "Migración de datos", folderLocation("Clientes", "Initech", "Sistemas"));

    // Declared after the tasks because members initialise in declaration order and these entries
    // read them. By folder, Acme has 3 h + 2 h 30 min + 1 h = 6 h 30 min and Globex 2 h + 1 h 30
    // min = 3 h 30 min; Initech's only entry has no end.
    QList<TimeEntry> entries{
        makeEntry(cover, local(madrid, 2025, 3, 3, 9), local(madrid, 2025, 3, 3, 12)),
        makeEntry(cover, local(madrid, 2025, 3, 4, 9), local(madrid, 2025, 3, 4, 11, 30)),
        makeEntry(weekly, local(madrid, 2025, 3, 5, 10), local(madrid, 2025, 3, 5, 11)),
        makeEntry(quarterly, local(madrid, 2025, 3, 3, 14), local(madrid, 2025, 3, 3, 16)),
        makeEntry(quarterly, local(madrid, 2025, 3, 6, 9), local(madrid, 2025, 3, 6, 10, 30)),
        makeEntry(migration, local(madrid, 2025, 3, 5, 15), std::nullopt),
    };

    // The moment passed in replaces now for this report alone.
    Report report(const QDateTime& at) const {
        return ReportBuilder::build(entries, week, level, at, calendar);
    }
    Report report() const { return report(now); }

    static inline const QString acme = QStringLiteral("f-Acme");
    static inline const QString globex = QStringLiteral("f-Globex");
    static inline const QString initech = QStringLiteral("f-Initech");
};

} // namespace tavril::testing
