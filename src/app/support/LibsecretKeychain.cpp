// libsecret pulls in GLib, whose headers use "signals" as a name: include it before any Qt header.
#include <libsecret/secret.h>

#include "support/LibsecretKeychain.h"
#include "support/LoadedLibrary.h"

#include <QtGlobal>

#include <memory>

namespace tavril {
namespace {

constexpr char kApplicationAttribute[] = "application";
constexpr char kKeyAttribute[] = "key";

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableDeleter>;

struct ErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};

SecretSchema makeSchema(const QByteArray& name) {
    SecretSchema schema{};
    schema.name = name.constData();
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = {kApplicationAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[1] = {kKeyAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    schema.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return schema;
}

// The table borrows the byte arrays' data: they must outlive it.
Attributes makeAttributes(const QByteArray& appId, const QByteArray& key) {
    Attributes attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kApplicationAttribute),
                        const_cast<char*>(appId.constData()));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kKeyAttribute),
                        const_cast<char*>(key.constData()));
    return attributes;
}

// libsecret, and the GIO stack under it, take milliseconds to load and relocate: they are loaded with the
// first keyring call (after the first window) rather than at every start. Null when they cannot be loaded,
// which every call then reports as the keyring failing.
struct Libsecret {
    decltype(&secret_password_lookupv_sync) lookup = nullptr;
    decltype(&secret_password_clearv_sync) clear = nullptr;
    decltype(&secret_password_storev_sync) store = nullptr;
    decltype(&secret_password_free) free = nullptr;

    static const Libsecret* get() {
        static const Libsecret loaded = [] {
            Libsecret functions;
            const LoadedLibrary library("libsecret-1.so.0");
            if (!library.isLoaded()) {
                qWarning("Tavrilon: no se pudo cargar libsecret: %s", library.error());
                return functions;
            }
            if (!library.find(functions.lookup, "secret_password_lookupv_sync") ||
                !library.find(functions.clear, "secret_password_clearv_sync") ||
                !library.find(functions.store, "secret_password_storev_sync") ||
                !library.find(functions.free, "secret_password_free")) {
                qWarning("Tavrilon: la libsecret instalada no tiene las funciones esperadas");
                return Libsecret{};
            }
            return functions;
        }();
        return loaded.lookup ? &loaded : nullptr;
    }
};

// Keyring errors name the operation and D-Bus's reason, never a secret.
void logFailure(const char* what, GError* error) {
    qWarning("Tavrilon: %s en el llavero del sistema: %s", what,
             error && error->message ? error->message : "error desconocido");
}

} // namespace

LibsecretKeychain::LibsecretKeychain(QByteArray appId)
    : m_appId(std::move(appId)) {}

std::optional<QString> LibsecretKeychain::get(const QString& key) {
    const Libsecret* const secret = Libsecret::get();
    if (!secret) {
        return std::nullopt;
    }
    const SecretSchema schema = makeSchema(m_appId);
    const QByteArray keyBytes = key.toUtf8();
    const Attributes attributes = makeAttributes(m_appId, keyBytes);
    GError* rawError = nullptr;
    gchar* password = secret->lookup(&schema, attributes.get(), nullptr, &rawError);
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (error) {
        logFailure("error leyendo", error.get());
        return std::nullopt;
    }
    if (!password) {
        return std::nullopt;
    }
    std::optional<QString> result;
    if (password[0] != '\0' && g_utf8_validate(password, -1, nullptr)) {
        result = QString::fromUtf8(password);
    }
    // Wipes the keyring's copy; ours is the caller's to hold.
    secret->free(password);
    return result;
}

bool LibsecretKeychain::set(const std::optional<QString>& value, const QString& key) {
    const Libsecret* const library = Libsecret::get();
    if (!library) {
        return false;
    }
    const SecretSchema schema = makeSchema(m_appId);
    const QByteArray keyBytes = key.toUtf8();
    const Attributes attributes = makeAttributes(m_appId, keyBytes);
    GError* rawError = nullptr;
    if (!value || value->isEmpty()) {
        // False without an error just means there was nothing to delete.
        library->clear(&schema, attributes.get(), nullptr, &rawError);
        std::unique_ptr<GError, ErrorDeleter> error(rawError);
        if (error) {
            logFailure("error borrando", error.get());
            return false;
        }
        return true;
    }
    QByteArray secret = value->toUtf8();
    const QByteArray label = QByteArrayLiteral("Tavrilon: ") + keyBytes;
    const gboolean stored = library->store(&schema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                           label.constData(), secret.constData(), nullptr, &rawError);
    secret.fill('\0');
    std::unique_ptr<GError, ErrorDeleter> error(rawError);
    if (!stored || error) {
        logFailure("error guardando", error.get());
        return false;
    }
    return true;
}

} // namespace tavril
