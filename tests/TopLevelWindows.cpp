/*
 * Opens its own XCB connection, asks for substructure events on the root window of the chosen
 * screen, and lets update drain the queued events without blocking. Creations and destructions are
 * counted; each mapped window's name is read with a round trip and appended in order, and a
 * window-to-title map holds those mapped and not yet unmapped or destroyed.
 */
#include "TopLevelWindows.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace
{

struct FreeDeleter {
    // XCB replies, errors and events come from malloc and must be released with free.
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;

xcb_window_t rootWindow(xcb_connection_t *connection, int screenNumber)
{
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // If the display has fewer screens than the number asked for, rem reaches 0 and NONE is
    // returned.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

// The watch asks for the root window's substructure events and waits for the server to
// confirm, so no window made after the constructor returns can be missed.
TopLevelWindows::TopLevelWindows(const QString &display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.toLatin1().constData(), &screenNumber);
    // xcb_connect returns a connection object even on failure, which the destructor still
    // disconnects; m_watching stays false.
    if (xcb_connection_has_error(m_connection))
        return;
    const xcb_window_t root = rootWindow(m_connection, screenNumber);
    const quint32 mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const xcb_void_cookie_t cookie =
        xcb_change_window_attributes_checked(m_connection, root, XCB_CW_EVENT_MASK, &mask);
    // xcb_request_check flushes and waits for the server's answer, returning null when the request
    // succeeded.
    const XcbReply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
    m_watching = root != XCB_WINDOW_NONE && !error;
}

TopLevelWindows::~TopLevelWindows()
{
    xcb_disconnect(m_connection);
}

void TopLevelWindows::update()
{
    if (!m_watching)
        return;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(m_connection)}) {
        // The high bit marks events sent by another client, so masking it counts those as well.
        switch (event->response_type & ~0x80) {
        case XCB_CREATE_NOTIFY:
            ++m_created;
            break;
        case XCB_DESTROY_NOTIFY:
            ++m_destroyed;
            m_shown.remove(reinterpret_cast<xcb_destroy_notify_event_t *>(event.get())->window);
            break;
        case XCB_MAP_NOTIFY: {
            const xcb_window_t window =
                reinterpret_cast<xcb_map_notify_event_t *>(event.get())->window;
            // The title is read when the event is processed, so a window already gone gives an
            // empty title, which is still appended.
            m_mappedTitles.append(titleOf(window));
            m_shown.insert(window, m_mappedTitles.constLast());
            break;
        }
        case XCB_UNMAP_NOTIFY:
            // Unmapping removes the window only from the on-screen map; its title stays in the
            // mapped list, and a window mapped again is appended again.
            m_shown.remove(reinterpret_cast<xcb_unmap_notify_event_t *>(event.get())->window);
            break;
        }
    }
}

// Empty when the window is already gone.
QString TopLevelWindows::titleOf(quint32 window)
{
    const xcb_get_property_cookie_t cookie = xcb_get_property(
        m_connection, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    const XcbReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(m_connection, cookie, nullptr));
    if (!reply)
        return QString();
    return QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}
