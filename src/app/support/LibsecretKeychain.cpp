// libsecret pulls in GLib, whose headers use "signals" as a name: include it before any Qt header.
#include <libsecret/secret.h>

#include "support/LibsecretKeychain.h"

#include "support/LazyLibrary.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

namespace tavril {
namespace {

constexpr char kApplicationAttribute[] = "application";
constexpr char kKeyAttribute[] = "key";

// libsecret, and the GIO stack under it, take milliseconds to load and relocate: they are loaded with the
// first keyring call (after the first window) rather than at every start. Null when they cannot be loaded,
// which every call then reports as the keyring failing. GObject's own functions come through libsecret's
// handle, which reaches the libraries it depends on.
struct Libsecret {
#define TAVRIL_SECRET_FUNCTIONS(X)                                                                           \
    X(secret_service_get)                                                                                    \
    X(secret_service_get_finish)                                                                             \
    X(secret_service_search)                                                                                 \
    X(secret_service_search_finish)                                                                          \
    X(secret_service_unlock)                                                                                 \
    X(secret_service_unlock_finish)                                                                          \
    X(secret_service_store)                                                                                  \
    X(secret_service_store_finish)                                                                           \
    X(secret_collection_for_alias)                                                                           \
    X(secret_collection_for_alias_finish)                                                                    \
    X(secret_collection_get_locked)                                                                          \
    X(secret_item_get_locked)                                                                                \
    X(secret_item_get_secret)                                                                                \
    X(secret_item_delete)                                                                                    \
    X(secret_item_delete_finish)                                                                             \
    X(secret_value_new)                                                                                      \
    X(secret_value_get)                                                                                      \
    X(secret_value_unref)                                                                                    \
    X(secret_error_get_quark)                                                                                \
    X(g_object_ref)                                                                                          \
    X(g_object_unref)
#define TAVRIL_SECRET_MEMBER(name) decltype(&::name) name = nullptr;
    TAVRIL_SECRET_FUNCTIONS(TAVRIL_SECRET_MEMBER)
#undef TAVRIL_SECRET_MEMBER

    static const Libsecret* get() {
        static const Libsecret loaded = [] {
            Libsecret functions;
#define TAVRIL_SECRET_FIND(name) librarySymbol(functions.name, #name),
            loadLibrary(QStringLiteral("secret-1"), 0, {TAVRIL_SECRET_FUNCTIONS(TAVRIL_SECRET_FIND)},
                        "libsecret");
#undef TAVRIL_SECRET_FIND
            return functions;
        }();
        return loaded.g_object_unref ? &loaded : nullptr;
    }
#undef TAVRIL_SECRET_FUNCTIONS
};

// Owning pointers to what libsecret hands out.
struct ObjectUnref {
    void operator()(gpointer object) const { Libsecret::get()->g_object_unref(object); }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using Error = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { Libsecret::get()->secret_value_unref(value); }
};
using Value = std::unique_ptr<SecretValue, ValueUnref>;

// A list of objects, each holding a reference of its own.
struct ObjectList {
    GList* list = nullptr;
    ObjectList() = default;
    explicit ObjectList(GList* owned)
        : list(owned) {}
    ObjectList(ObjectList&& other) noexcept
        : list(std::exchange(other.list, nullptr)) {}
    ObjectList(const ObjectList&) = delete;
    ObjectList& operator=(const ObjectList&) = delete;
    ObjectList& operator=(ObjectList&&) = delete;
    ~ObjectList() {
        if (list) {
            g_list_free_full(list, Libsecret::get()->g_object_unref);
        }
    }
};

// Where Qt runs its own event loop without GLib (QT_NO_GLIB, or a platform without it), nothing would run
// the GLib main context that answers libsecret's calls: then a timer runs it while any call is pending.
class ContextPump {
public:
    static void begin() {
        if (++s_pending == 1 && !qtRunsGlib()) {
            if (!s_timer) {
                s_timer = new QTimer(QCoreApplication::instance());
                s_timer->setInterval(10);
                QObject::connect(s_timer, &QTimer::timeout, [] {
                    // A bounded number of rounds, so one busy source cannot hold the event loop.
                    for (int round = 0; round < 100 && g_main_context_iteration(nullptr, FALSE); ++round) {
                    }
                });
            }
            s_timer->start();
        }
    }
    static void end() {
        if (--s_pending == 0 && s_timer) {
            s_timer->stop();
        }
    }

private:
    static bool qtRunsGlib() {
        const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
        return dispatcher && dispatcher->inherits("QEventDispatcherGlib");
    }

    static inline int s_pending = 0;
    static inline QPointer<QTimer> s_timer;
};

// One asynchronous libsecret call: started with a callback that resumes the awaiting coroutine, on the main
// context, with the call's result for its "_finish" function.
class AsyncCall {
public:
    using Start = std::function<void(GAsyncReadyCallback, gpointer)>;

    explicit AsyncCall(Start start)
        : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        m_waiter = waiter;
        ContextPump::begin();
        m_start(&AsyncCall::finished, this);
    }
    Object<GAsyncResult> await_resume() noexcept { return std::move(m_result); }

private:
    static void finished(GObject*, GAsyncResult* result, gpointer data) {
        auto* call = static_cast<AsyncCall*>(data);
        call->m_result.reset(static_cast<GAsyncResult*>((Libsecret::get()->g_object_ref)(result)));
        ContextPump::end();
        call->m_waiter.resume();
    }

    Start m_start;
    std::coroutine_handle<> m_waiter;
    Object<GAsyncResult> m_result;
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

// Keyring errors name the operation and D-Bus's reason, never a secret.
void logFailure(const char* what, const GError* error) {
    qWarning("Tavrilon: %s en el llavero del sistema: %s", what,
             error && error->message ? error->message : "error desconocido");
}

Keychain::Outcome failureOutcome(const char* what, const GError* error) {
    const Libsecret* secret = Libsecret::get();
    if (error && g_error_matches(error, secret->secret_error_get_quark(), SECRET_ERROR_IS_LOCKED)) {
        return Keychain::Outcome::locked;
    }
    logFailure(what, error);
    return Keychain::Outcome::failed;
}

// The Secret Service, with a session to carry secrets; libsecret keeps one for the process.
QCoro::Task<Object<SecretService>> connectService(GError** error) {
    const Libsecret* secret = Libsecret::get();
    const Object<GAsyncResult> result = co_await AsyncCall([secret](GAsyncReadyCallback done, gpointer data) {
        secret->secret_service_get(SECRET_SERVICE_OPEN_SESSION, nullptr, done, data);
    });
    co_return Object<SecretService>(secret->secret_service_get_finish(result.get(), error));
}

// The items that carry the attributes, in every collection; with `unlock`, each unlocked through the Secret
// Service's prompt when it was locked (a refused prompt leaves it locked), else locked ones stay so, unasked;
// with their secrets when asked.
QCoro::Task<ObjectList> findItems(SecretService* service, const SecretSchema* schema, GHashTable* attributes,
                                  bool withSecrets, bool unlock, GError** error) {
    const Libsecret* secret = Libsecret::get();
    const int flags = SECRET_SEARCH_ALL | (unlock ? SECRET_SEARCH_UNLOCK : 0) |
                      (withSecrets ? SECRET_SEARCH_LOAD_SECRETS : 0);
    const Object<GAsyncResult> result = co_await AsyncCall([=](GAsyncReadyCallback done, gpointer data) {
        secret->secret_service_search(service, schema, attributes, static_cast<SecretSearchFlags>(flags),
                                      nullptr, done, data);
    });
    co_return ObjectList(secret->secret_service_search_finish(service, result.get(), error));
}

// The default collection unlocked, through the Secret Service's prompt when it is locked. False when it stays
// locked. A service without a default collection makes one when the item is stored: nothing to unlock.
QCoro::Task<bool> unlockDefaultCollection(SecretService* service, GError** error) {
    const Libsecret* secret = Libsecret::get();
    const Object<GAsyncResult> found = co_await AsyncCall([=](GAsyncReadyCallback done, gpointer data) {
        secret->secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                            nullptr, done, data);
    });
    const Object<SecretCollection> collection(secret->secret_collection_for_alias_finish(found.get(), error));
    if (!collection || !secret->secret_collection_get_locked(collection.get())) {
        co_return true;
    }
    GList one{};
    one.data = collection.get();
    const Object<GAsyncResult> result =
        co_await AsyncCall([=, &one](GAsyncReadyCallback done, gpointer data) {
            secret->secret_service_unlock(service, &one, nullptr, done, data);
        });
    GList* unlockedList = nullptr;
    const gint unlocked = secret->secret_service_unlock_finish(service, result.get(), &unlockedList, error);
    const ObjectList held(unlockedList);
    co_return unlocked > 0;
}

// The text under the key; the unlock prompt is asked for only with `unlock`.
QCoro::Task<Keychain::Read> readKey(QByteArray appId, QString key, bool unlock) {
    using Read = Keychain::Read;
    using Outcome = Keychain::Outcome;
    const Libsecret* const secret = Libsecret::get();
    if (!secret) {
        co_return Read{.value = std::nullopt, .outcome = Outcome::failed};
    }
    const SecretSchema schema = makeSchema(appId);
    const QByteArray keyBytes = key.toUtf8();
    const Attributes attributes = makeAttributes(appId, keyBytes);

    GError* rawError = nullptr;
    const Object<SecretService> service = co_await connectService(&rawError);
    if (!service) {
        co_return Read{.value = std::nullopt,
                       .outcome = failureOutcome("error leyendo", Error(rawError).get())};
    }
    const ObjectList items =
        co_await findItems(service.get(), &schema, attributes.get(), true, unlock, &rawError);
    if (const Error error{rawError}) {
        co_return Read{.value = std::nullopt, .outcome = failureOutcome("error leyendo", error.get())};
    }
    bool lockedOnly = false;
    for (GList* each = items.list; each; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        if (secret->secret_item_get_locked(item)) {
            // Still locked after its prompt (the user said no, or no prompt could be shown), or not asked.
            lockedOnly = true;
            continue;
        }
        const Value value(secret->secret_item_get_secret(item));
        if (!value) {
            continue;
        }
        gsize length = 0;
        const gchar* bytes = secret->secret_value_get(value.get(), &length);
        if (length == 0 || !g_utf8_validate(bytes, static_cast<gssize>(length), nullptr)) {
            continue;
        }
        // libsecret wipes its own copy when the value goes; this one is the caller's to hold.
        co_return Read{.value = QString::fromUtf8(bytes, static_cast<qsizetype>(length)),
                       .outcome = Outcome::done};
    }
    co_return Read{.value = std::nullopt, .outcome = lockedOnly ? Outcome::locked : Outcome::done};
}

} // namespace

LibsecretKeychain::LibsecretKeychain(QByteArray appId)
    : m_appId(std::move(appId)) {}

QCoro::Task<Keychain::Read> LibsecretKeychain::read(QString key) {
    return readKey(m_appId, std::move(key), true);
}

QCoro::Task<Keychain::Read> LibsecretKeychain::readWithoutPrompt(QString key) {
    return readKey(m_appId, std::move(key), false);
}

QCoro::Task<Keychain::Outcome> LibsecretKeychain::write(std::optional<QString> value, QString key) {
    const QByteArray appId = m_appId;
    const Libsecret* const secret = Libsecret::get();
    if (!secret) {
        co_return Outcome::failed;
    }
    const SecretSchema schema = makeSchema(appId);
    const QByteArray keyBytes = key.toUtf8();
    const Attributes attributes = makeAttributes(appId, keyBytes);
    const bool deleting = !value || value->isEmpty();
    const char* const what = deleting ? "error borrando" : "error guardando";

    GError* rawError = nullptr;
    const Object<SecretService> service = co_await connectService(&rawError);
    if (!service) {
        co_return failureOutcome(what, Error(rawError).get());
    }

    if (deleting) {
        // libsecret's own "clear" skips locked items without a word: every item is found, unlocked first,
        // and deleted only when none stays locked.
        const ObjectList items =
            co_await findItems(service.get(), &schema, attributes.get(), false, true, &rawError);
        if (const Error error{rawError}) {
            co_return failureOutcome(what, error.get());
        }
        for (GList* each = items.list; each; each = each->next) {
            if (secret->secret_item_get_locked(static_cast<SecretItem*>(each->data))) {
                co_return Outcome::locked;
            }
        }
        for (GList* each = items.list; each; each = each->next) {
            auto* item = static_cast<SecretItem*>(each->data);
            const Object<GAsyncResult> result =
                co_await AsyncCall([=](GAsyncReadyCallback done, gpointer data) {
                    secret->secret_item_delete(item, nullptr, done, data);
                });
            if (!secret->secret_item_delete_finish(item, result.get(), &rawError)) {
                co_return failureOutcome(what, Error(rawError).get());
            }
        }
        co_return Outcome::done;
    }

    const bool unlocked = co_await unlockDefaultCollection(service.get(), &rawError);
    if (const Error error{rawError}) {
        co_return failureOutcome(what, error.get());
    }
    if (!unlocked) {
        co_return Outcome::locked;
    }
    QByteArray bytes = value->toUtf8();
    // The value keeps a copy of its own, in memory libsecret wipes.
    const Value stored(secret->secret_value_new(bytes.constData(), bytes.size(), "text/plain"));
    bytes.fill('\0');
    const QByteArray label = QByteArrayLiteral("Tavrilon: ") + keyBytes;
    SecretValue* const storedValue = stored.get();
    const Object<GAsyncResult> result = co_await AsyncCall([&](GAsyncReadyCallback done, gpointer data) {
        secret->secret_service_store(service.get(), &schema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                     label.constData(), storedValue, nullptr, done, data);
    });
    if (!secret->secret_service_store_finish(service.get(), result.get(), &rawError)) {
        co_return failureOutcome(what, Error(rawError).get());
    }
    co_return Outcome::done;
}

} // namespace tavril
