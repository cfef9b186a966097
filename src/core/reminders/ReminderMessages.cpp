/*
 * Supplies the built-in Spanish reminder texts that ReminderMessagePicker draws from when its own
 * list is empty.
 */
#include "reminders/ReminderMessages.h"

namespace tavril::ReminderMessages {

const QStringList& defaultActive() {
    // Built on the first call and kept until the program exits, so the returned reference stays
    // valid. The picker remembers positions, so reordering these texts changes which ones a kept
    // history excludes.
    static const QStringList texts{
        QStringLiteral("¿Sigues con {tarea}?"),
        QStringLiteral("¿Aún con {tarea}?"),
        QStringLiteral("¿Sigues concentrado en {tarea}?"),
        QStringLiteral("¿Todavía con {tarea}?"),
        QStringLiteral("¿Continúas con {tarea}?"),
        QStringLiteral("¿{tarea} sigue en marcha?"),
        QStringLiteral("¿Seguimos contando para {tarea}?"),
        QStringLiteral("Un momento: ¿sigues en {tarea}?"),
        QStringLiteral("¿Sigue siendo {tarea} lo que tienes entre manos?"),
        QStringLiteral("¿Le sigues dando a {tarea}?"),
        QStringLiteral("¿Todo en orden con {tarea}?"),
        QStringLiteral("¿Mantenemos el foco en {tarea}?"),
    };
    return texts;
}

const QStringList& defaultIdle() {
    // With these five texts the picker's window is 5 / 2 = 2: the last two positions picked are
    // left out of the next draw.
    static const QStringList texts{
        QStringLiteral("¿En qué estás ahora mismo?"),
        QStringLiteral("No hay ningún contador activo. ¿Empezamos uno?"),
        QStringLiteral("¿Qué tienes entre manos?"),
        QStringLiteral("¿Apuntamos este tiempo en alguna tarea?"),
        QStringLiteral("El contador está parado. ¿Con qué andas?"),
    };
    return texts;
}

} // namespace tavril::ReminderMessages
