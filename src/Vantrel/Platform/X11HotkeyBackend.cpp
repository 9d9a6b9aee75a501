#include "X11HotkeyBackend.h"

#include "X11HeldKeyWatcher.h"

#include "VantrelKit/Logging/Logger.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace vantrel {

namespace {
constexpr quint32 keysymSpace = 0x0020;
constexpr quint32 keysymNumLock = 0xff7f;
constexpr quint32 keysymAltL = 0xffe9;
constexpr quint32 keysymControlL = 0xffe3;
constexpr quint32 keysymSuperL = 0xffeb;
} // namespace

std::unique_ptr<X11HotkeyBackend> X11HotkeyBackend::connect(const QByteArray &display)
{
    xcb_connection_t *connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return nullptr;
    }
    return std::unique_ptr<X11HotkeyBackend>(new X11HotkeyBackend(connection));
}

X11HotkeyBackend::X11HotkeyBackend(xcb_connection_t *connection)
    : m_connection(connection)
{
    const xcb_setup_t *setup = xcb_get_setup(connection);
    m_root = xcb_setup_roots_iterator(setup).data->root;
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    unwatchHeldKey();
    const QStringList names = m_chords.keys();
    for (const QString &name : names)
        ungrabChord(name);
    ungrab();
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

QList<quint16> X11HotkeyBackend::grabModifierMasks(quint16 alt, quint16 numLock, quint16 capsLock)
{
    QList<quint16> masks;
    for (const quint16 lock : { quint16(0), numLock, capsLock, quint16(numLock | capsLock) }) {
        const quint16 mask = alt | lock;
        if (!masks.contains(mask))
            masks.append(mask);
    }
    return masks;
}

// The modifier bit that a key (NumLock, Alt) is mapped to on this server; 0 when none.
quint16 X11HotkeyBackend::maskOfKeysym(quint32 keysym) const
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return 0;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_key_symbols_free(symbols);
    if (!codes)
        return 0;
    quint16 result = 0;
    xcb_get_modifier_mapping_reply_t *reply
        = xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (reply) {
        const xcb_keycode_t *map = xcb_get_modifier_mapping_keycodes(reply);
        const int perModifier = reply->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8 && !result; ++modifier) {
            for (int i = 0; i < perModifier && !result; ++i) {
                const xcb_keycode_t code = map[modifier * perModifier + i];
                for (const xcb_keycode_t *c = codes; code && *c != XCB_NO_SYMBOL; ++c) {
                    if (*c == code) {
                        result = quint16(1u << modifier);
                        break;
                    }
                }
            }
        }
        std::free(reply);
    }
    std::free(codes);
    return result;
}

bool X11HotkeyBackend::grab(std::function<void()> pressed)
{
    const auto logger = Logger::make(QStringLiteral("lifecycle"));
    ungrab();
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return false;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysymSpace);
    xcb_key_symbols_free(symbols);
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        logger.warning(QStringLiteral("global hot key: no key code for space"));
        return false;
    }
    m_keycode = codes[0];
    std::free(codes);

    const quint16 alt = maskOfKeysym(keysymAltL) ? maskOfKeysym(keysymAltL) : quint16(XCB_MOD_MASK_1);
    const quint16 numLock = maskOfKeysym(keysymNumLock);
    m_masks = grabModifierMasks(alt, numLock, quint16(XCB_MOD_MASK_LOCK));

    bool refused = false;
    for (const quint16 mask : std::as_const(m_masks)) {
        xcb_void_cookie_t cookie
            = xcb_grab_key_checked(m_connection, 1, m_root, mask, m_keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        // Another client holds the combination; release what we got.
        ungrab();
        logger.warning(QStringLiteral("global hot key refused by the X server"));
        return false;
    }
    m_pressed = std::move(pressed);
    ensureReading();
    xcb_flush(m_connection);
    return true;
}

void X11HotkeyBackend::ensureReading()
{
    if (m_notifier)
        return;
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
}

void X11HotkeyBackend::stopReadingIfIdle()
{
    if (!m_pressed && m_chords.isEmpty())
        m_notifier.reset();
}

quint8 X11HotkeyBackend::keycodeOf(quint32 keysym) const
{
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return 0;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_key_symbols_free(symbols);
    const quint8 code = (codes && codes[0] != XCB_NO_SYMBOL) ? codes[0] : 0;
    std::free(codes);
    return code;
}

QList<quint16> X11HotkeyBackend::lockMasks(quint16 modifier) const
{
    return grabModifierMasks(modifier, maskOfKeysym(keysymNumLock), quint16(XCB_MOD_MASK_LOCK));
}

bool X11HotkeyBackend::grabMasks(quint8 keycode, const QList<quint16> &masks)
{
    bool refused = false;
    for (const quint16 mask : masks) {
        xcb_void_cookie_t cookie
            = xcb_grab_key_checked(m_connection, 1, m_root, mask, keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    return !refused;
}

bool X11HotkeyBackend::grabChord(const QString &name, HotkeyChord chord, std::function<void()> pressed)
{
    const auto logger = Logger::make(QStringLiteral("lifecycle"));
    ungrabChord(name);
    Chord grabbed;
    grabbed.keycode = keycodeOf(chord.keysym);
    if (!grabbed.keycode) {
        logger.warning(QStringLiteral("hot key has no key code"), { { QStringLiteral("name"), name } });
        return false;
    }
    const quint32 modifierKey = chord.modifier == HotkeyChord::Modifier::control ? keysymControlL : keysymSuperL;
    grabbed.modifier = maskOfKeysym(modifierKey);
    if (!grabbed.modifier) {
        grabbed.modifier = chord.modifier == HotkeyChord::Modifier::control ? quint16(XCB_MOD_MASK_CONTROL)
                                                                            : quint16(XCB_MOD_MASK_4);
    }
    grabbed.masks = lockMasks(grabbed.modifier);
    m_lockMask = quint16(maskOfKeysym(keysymNumLock) | XCB_MOD_MASK_LOCK);
    if (!grabMasks(grabbed.keycode, grabbed.masks)) {
        for (const quint16 mask : std::as_const(grabbed.masks))
            xcb_ungrab_key(m_connection, grabbed.keycode, m_root, mask);
        xcb_flush(m_connection);
        logger.warning(QStringLiteral("hot key refused by the X server"), { { QStringLiteral("name"), name } });
        return false;
    }
    grabbed.pressed = std::move(pressed);
    m_chords.insert(name, std::move(grabbed));
    ensureReading();
    xcb_flush(m_connection);
    return true;
}

void X11HotkeyBackend::ungrabChord(const QString &name)
{
    const auto it = std::as_const(m_chords).find(name);
    if (it == m_chords.cend())
        return;
    for (const quint16 mask : it->masks)
        xcb_ungrab_key(m_connection, it->keycode, m_root, mask);
    m_chords.remove(name);
    xcb_flush(m_connection);
    stopReadingIfIdle();
}

bool X11HotkeyBackend::watchHeldKey(quint32 keysym, std::function<void(bool down)> changed)
{
    unwatchHeldKey();
    m_heldKey = X11HeldKeyWatcher::start(keysym, std::move(changed));
    return m_heldKey != nullptr;
}

void X11HotkeyBackend::unwatchHeldKey()
{
    m_heldKey.reset();
}

void X11HotkeyBackend::ungrab()
{
    for (const quint16 mask : std::as_const(m_masks))
        xcb_ungrab_key(m_connection, m_keycode, m_root, mask);
    m_masks.clear();
    m_pressed = nullptr;
    xcb_flush(m_connection);
    stopReadingIfIdle();
}

void X11HotkeyBackend::readEvents()
{
    while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto *key = reinterpret_cast<xcb_key_press_event_t *>(event);
            if (key->detail == m_keycode && m_pressed) {
                m_pressed();
            } else {
                // Dispatched by the chord that fired: its key and its modifier, locks aside.
                const quint16 modifiers = quint16(key->state & ~m_lockMask);
                for (auto it = m_chords.cbegin(); it != m_chords.cend(); ++it) {
                    if (it->keycode == key->detail && it->modifier == modifiers && it->pressed) {
                        const std::function<void()> pressed = it->pressed;
                        pressed();
                        break;
                    }
                }
            }
        }
        std::free(event);
    }
}

} // namespace vantrel
