// Prints one line per top-level window mapped on the display: "map <window> <pid> <monotonic seconds>",
// the pid from _NET_WM_PID (0 when the window has none), as soon as the X server reports it. The harness
// reads these lines to time a program's first window and its panel.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

double monotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The 0 has the server make the atom if no program has yet, so this also works before the first
// window sets the property.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return result;
}

// Gives 0 when the property is missing or of another type, or when the window is already gone and
// no reply comes.
unsigned pidOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    unsigned pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4) {
        pid = *static_cast<const uint32_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return pid;
}

} // namespace

int main() {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "xwatch: no display\n");
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_window_t root = screens.data->root;
    // On the root this reports the mapping of its direct children, not of windows nested deeper.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = atom(connection, "_NET_WM_PID");
    xcb_flush(connection);
    // atom() waited for an answer, so the server has already handled the event request sent before
    // it: windows mapped from here on are reported. A reader must tell this line from the map
    // lines.
    std::printf("ready %.6f\n", monotonicSeconds());
    std::fflush(stdout);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        // The mask drops the bit that marks events sent by another client.
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            // Taken before pidOf, whose round trip to the server would otherwise count in the
            // time.
            const double at = monotonicSeconds();
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            std::printf("map %u %u %.6f\n", map->window, pidOf(connection, map->window, pidAtom), at);
            // Into a pipe, standard output would hold the line back until its buffer fills.
            std::fflush(stdout);
        }
        std::free(event);
    }
    xcb_disconnect(connection);
    return 0;
}
