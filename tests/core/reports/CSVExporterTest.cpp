/*
 * Checks the text that the CSV export produces for a list of time entries. The tests go from the
 * bare header through a stored file covering many rules at once to single lines spelled out in the
 * code. Fields are separated by semicolons, hours use a decimal comma, lines end in a single line
 * feed, and dates and times are written in the zone passed to the call.
 */
#include "reports/CSVExporter.h"
#include "EntryFixtures.h"
#include "QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace tavril;
using namespace tavril::testing;

namespace {

const QString headerLine = QString::fromUtf8(
    "Fecha;Inicio;Fin;Duraci\u00f3n;Horas;Cliente;Espacio;Carpeta;Lista;Tarea;ID tarea;Origen;Nota\n");

// A file that cannot be opened is reported by name and yields an empty array, so the caller's
// comparison fails as well instead of the test stopping here.
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(TAVRILON_TEST_DATA "/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "missing golden file " << name;
        return {};
    }
    return file.readAll();
}

} // namespace

TEST(CSVExporterTest, NoEntriesGiveTheHeaderLineAlone) {
    EXPECT_EQ(CSVExporter::csv({}, ClientLevel::folder, utc(2025, 5, 6, 12), QTimeZone::utc()), headerLine);
    // The exporter's own header carries no line end, so one is added before comparing.
    EXPECT_EQ(CSVExporter::header.toString() + u'\n', headerLine);
}

// Every column and rule in one file, compared byte for byte: a zone two hours ahead of UTC, a running
// entry, rounding of hours, an end before the start, equal starts, quoting, every origin and the client
// fallback.
TEST(CSVExporterTest, ExportMatchesTheGoldenFileByteForByte) {
    const TaskRef web = makeTask("86c0abc", "Redise\u00f1o web; fase 2",
                                 folderLocation("Acme", "Marketing", "Campa\u00f1as"));
    // A location with no folder fields, while the export asks for the client at folder level, so
    // the fallback is exercised.
    TaskLocation folderless;
    folderless.spaceId = "s9";
    folderless.spaceName = "Interno";
    folderless.listId = "l9";
    folderless.listName = "Varios";
    const TaskRef meeting = makeTask("86c0def", "Reuni\u00f3n \"semanal\"", folderless);
    TaskRef localTask = makeTask("local-1", "Tarea local", TaskLocation::none);
    localTask.source = TaskSource::local;

    const QDateTime now = utc(2025, 5, 6, 15, 0);
    QList<TimeEntry> entries;
    entries.append(makeEntry(meeting, utc(2025, 5, 6, 12, 0), std::nullopt, EntryOrigin::clickup)); // running
    // At two hours ahead of UTC this starts at 01:30 on 6 May, a different date from the UTC one.
    entries.append(makeEntry(web, utc(2025, 5, 5, 23, 30), utc(2025, 5, 6, 1, 0), EntryOrigin::menuBar));
    entries.last().note = "Primera parte\nsegunda l\u00ednea";
    // 29.9 s is about 0.0083 hours, which lies between two values of a column with two decimals.
    entries.append(makeEntry(web, utc(2025, 5, 6, 8, 0), utc(2025, 5, 6, 8, 0, 29).addMSecs(900),
                             EntryOrigin::reminder)); // 29.9 s
    entries.append(makeEntry(localTask, utc(2025, 5, 6, 9, 0), utc(2025, 5, 6, 8, 0), EntryOrigin::hotkey));
    entries.last().note = "Dijo \"vale\"";
    entries.append(
        makeEntry(localTask, utc(2025, 5, 6, 10, 0), utc(2025, 5, 6, 10, 30), EntryOrigin::manual));
    entries.append(makeEntry(meeting, utc(2025, 5, 6, 10, 0), utc(2025, 5, 6, 11, 0), EntryOrigin::manual));
    entries.last().note = "con retorno\rde carro";
    entries.append(makeEntry(meeting, utc(2025, 5, 6, 13, 0), utc(2025, 5, 7, 4, 0), EntryOrigin::menuBar));
    entries.last().note = "";

    // A fixed offset has no daylight saving, so the expected file does not depend on time zone
    // data.
    const QString text = CSVExporter::csv(entries, ClientLevel::folder, now, QTimeZone(2 * 3600));
    EXPECT_EQ(text.toUtf8(), golden("export.csv")) << text.toStdString();
}

TEST(CSVExporterTest, FieldsWithSeparatorsQuotesOrLineBreaksAreQuoted) {
    // A semicolon, a quote, a line feed or a carriage return makes a field quoted, and inner
    // quotes are doubled. A comma does not, since it is not the separator.
    const struct {
        const char* note;
        const char* field;
    } cases[] = {
        {"simple", "simple"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"dijo \"no\"", "\"dijo \"\"no\"\"\""},
        {"l\u00ednea\nnueva", "\"l\u00ednea\nnueva\""},
        {"retorno\rsolo", "\"retorno\rsolo\""},
        {"fin\r\n", "\"fin\r\n\""},
        {"coma, punto.", "coma, punto."},
    };
    const TaskRef task = makeTask("t", "T");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        TimeEntry entry = makeEntry(task, utc(2025, 5, 6, 8), utc(2025, 5, 6, 9));
        entry.note = QString::fromUtf8(c.note);
        const QString text =
            CSVExporter::csv({entry}, ClientLevel::space, utc(2025, 5, 6, 12), QTimeZone::utc());
        // The task has no location, so the client column reads "Sin cliente" and the space, folder
        // and list columns stay empty, hence the run of semicolons.
        EXPECT_EQ(text, headerLine + "2025-05-06;08:00:00;09:00:00;1:00:00;1,00;Sin cliente;;;;T;t;menuBar;" +
                            QString::fromUtf8(c.field) + u'\n');
    }
}

TEST(CSVExporterTest, DatesFollowTheZoneAcrossItsDaylightSavingChange) {
    const TaskRef task = makeTask("t", "T", folderLocation("S", "F", "L"));
    // The first entry reads two hours on the clock but lasts one, because 02:00 to 03:00 is
    // skipped that night. The second starts and ends at 02:30 and still lasts an hour. Durations
    // must come from the instants, not from the printed times.
    const QList<TimeEntry> entries{
        makeEntry(task, local(madrid, 2025, 3, 30, 1, 30), local(madrid, 2025, 3, 30, 3, 30)),
        // 02:30 summer time, then the hour repeats: 02:30 winter time.
        makeEntry(task, utc(2025, 10, 26, 0, 30), utc(2025, 10, 26, 1, 30)),
    };
    const QString text = CSVExporter::csv(entries, ClientLevel::list, utc(2026, 1, 1, 0), madrid);
    EXPECT_EQ(text, headerLine + "2025-03-30;01:30:00;03:30:00;1:00:00;1,00;L;S;F;L;T;t;menuBar;\n" +
                        "2025-10-26;02:30:00;02:30:00;1:00:00;1,00;L;S;F;L;T;t;menuBar;\n");
}
