#include "support/Sound.h"

#include "support/AppIdentity.h"

#include <QByteArray>

#include <canberra.h>

namespace tavril {

QString soundThemeId(AlertSound sound) {
    switch (sound) {
    case AlertSound::tink:
        return QStringLiteral("message-new-instant");
    case AlertSound::funk:
        return QStringLiteral("dialog-warning");
    }
    return {};
}

namespace {

// What the desktop may show for a sound that plays (a sound-event log, a visual bell).
QByteArray description(AlertSound sound) {
    switch (sound) {
    case AlertSound::tink:
        return QByteArrayLiteral("Recordatorio de Tavrilon");
    case AlertSound::funk:
        return QByteArrayLiteral("Recordatorio pendiente");
    }
    return {};
}

} // namespace

ThemeSound::ThemeSound() = default;

ThemeSound::~ThemeSound() {
    if (m_context) {
        ca_context_destroy(m_context);
    }
}

bool ThemeSound::open() {
    if (m_context) {
        return true;
    }
    if (m_openFailed) {
        return false;
    }
    ca_context* context = nullptr;
    if (ca_context_create(&context) != CA_SUCCESS) {
        m_openFailed = true;
        return false;
    }
    ca_context_change_props(context, CA_PROP_APPLICATION_NAME, "Tavrilon", CA_PROP_APPLICATION_ID, kAppId,
                            nullptr);
    // Opening picks the backend (PulseAudio, PipeWire's Pulse server, ALSA); without any the machine has
    // no sound for us, and asking again at every reminder would only cost time.
    if (ca_context_open(context) != CA_SUCCESS) {
        ca_context_destroy(context);
        m_openFailed = true;
        return false;
    }
    m_context = context;
    return true;
}

void ThemeSound::play(AlertSound sound) {
    if (!open()) {
        return;
    }
    const QByteArray id = soundThemeId(sound).toUtf8();
    const QByteArray text = description(sound);
    // Asynchronous: libcanberra plays it on its own thread and calls nobody back.
    m_lastResult = ca_context_play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_EVENT_DESCRIPTION,
                                   text.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
}

} // namespace tavril
