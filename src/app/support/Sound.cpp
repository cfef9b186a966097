#include "support/Sound.h"

#include "support/AppIdentity.h"
#include "support/LazyLibrary.h"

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

// libcanberra and its decoders are loaded with the first sound, not at every start. Null when they cannot be
// loaded: the machine then has no sound for us, which is no fault worth a log line.
struct Canberra {
    decltype(&ca_context_create) create = nullptr;
    decltype(&ca_context_change_props) changeProps = nullptr;
    decltype(&ca_context_open) open = nullptr;
    decltype(&ca_context_play) play = nullptr;
    decltype(&ca_context_destroy) destroy = nullptr;

    static const Canberra* get() {
        static const Canberra loaded = [] {
            Canberra functions;
            loadLibrary(QStringLiteral("canberra"), 0,
                        {librarySymbol(functions.create, "ca_context_create"),
                         librarySymbol(functions.changeProps, "ca_context_change_props"),
                         librarySymbol(functions.open, "ca_context_open"),
                         librarySymbol(functions.play, "ca_context_play"),
                         librarySymbol(functions.destroy, "ca_context_destroy")});
            return functions;
        }();
        return loaded.create ? &loaded : nullptr;
    }
};

} // namespace

ThemeSound::ThemeSound() = default;

ThemeSound::~ThemeSound() {
    if (m_context) {
        Canberra::get()->destroy(m_context);
    }
}

bool ThemeSound::open() {
    if (m_context) {
        return true;
    }
    const Canberra* const canberra = Canberra::get();
    if (m_openFailed || !canberra) {
        m_openFailed = true;
        return false;
    }
    ca_context* context = nullptr;
    if (canberra->create(&context) != CA_SUCCESS) {
        m_openFailed = true;
        return false;
    }
    canberra->changeProps(context, CA_PROP_APPLICATION_NAME, "Tavrilon", CA_PROP_APPLICATION_ID, kAppId,
                          nullptr);
    // Opening picks the backend (PulseAudio, PipeWire's Pulse server, ALSA); without any the machine has
    // no sound for us, and asking again at every reminder would only cost time.
    if (canberra->open(context) != CA_SUCCESS) {
        canberra->destroy(context);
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
    m_lastResult =
        Canberra::get()->play(m_context, 0, CA_PROP_EVENT_ID, id.constData(), CA_PROP_EVENT_DESCRIPTION,
                              text.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "volatile", nullptr);
}

} // namespace tavril
