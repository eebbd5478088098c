// The standard Notification and the Badging API's navigator.setAppBadge()
// and clearAppBadge(), for an engine that has none of them (WKWebView on
// macOS 12), defined at the start of the top document only. It adds nothing
// to the page beyond those names, each only where the engine lacks it, and
// talks to the native side through a message handler of its own that answers
// each message (webkit.messageHandlers.velvinorNotify, with replies). The
// native side checks the frame and the origin of every message itself: a
// frame can post to the handler too, and is refused there.
//
// Messages, each a plain object with a `type`:
//   {type: 'permission'}                       -> 'default' | 'granted' | 'denied'
//   {type: 'request'}                          -> the same, once the user has answered
//   {type: 'show', id, title, body, tag}       -> true when the desktop took it
//   {type: 'close', id}                        -> anything
//   {type: 'events'}                           -> [{id, event: 'click' | 'close'}, ...],
//                                                 answered once there is at least one
//   {type: 'badge', value}                     -> anything; value as app_badge.hpp says
// The script text is a function of the permission the native side knew as
// the window opened; the native side calls it with that text.
((initialPermission) => {
    'use strict';
    const channel = window.webkit?.messageHandlers?.velvinorNotify;
    if (!channel) return;
    const post = (message) => {
        try {
            return Promise.resolve(channel.postMessage(message));
        } catch (error) {
            return Promise.reject(error);
        }
    };
    const states = ['default', 'granted', 'denied'];
    const stateOf = (value) => (states.includes(value) ? value : 'denied');

    if (typeof window.Notification !== 'function') {
        let permission = stateOf(initialPermission);
        // The native side's own reading for this document, which the user
        // may have changed since the window opened.
        post({ type: 'permission' }).then((value) => { permission = stateOf(value); }, () => {});

        const Base = EventTarget;
        const Dispatch = EventTarget.prototype.dispatchEvent;
        const PlainEvent = Event;
        // The page's notifications that can still hear a click or a close.
        const live = new Map();
        const parts = new WeakMap();
        let lastId = 0;
        let polling = false;

        const fire = (notification, type) => {
            Dispatch.call(notification, new PlainEvent(type));
        };
        const poll = () => {
            if (polling || live.size === 0) return;
            polling = true;
            post({ type: 'events' }).then((events) => {
                polling = false;
                for (const event of Array.isArray(events) ? events : []) {
                    const notification = live.get(event?.id);
                    if (!notification) continue;
                    if (event.event === 'click') fire(notification, 'click');
                    if (event.event === 'close') {
                        live.delete(event.id);
                        fire(notification, 'close');
                    }
                }
                poll();
            }, () => { polling = false; });
        };

        const handlers = ['onclick', 'onshow', 'onclose', 'onerror'];
        class Notification extends Base {
            constructor(title, options) {
                super();
                if (arguments.length === 0) throw new TypeError("Notification needs a title");
                const given = options === undefined || options === null ? {} : options;
                const own = {
                    id: ++lastId,
                    title: String(title),
                    body: given.body === undefined ? '' : String(given.body),
                    tag: given.tag === undefined ? '' : String(given.tag),
                    data: given.data === undefined ? null : given.data,
                    handlers: {},
                };
                parts.set(this, own);
                if (permission !== 'granted') {
                    setTimeout(() => fire(this, 'error'), 0);
                    return;
                }
                live.set(own.id, this);
                post({ type: 'show', id: own.id, title: own.title, body: own.body, tag: own.tag }).then(
                    (shown) => {
                        if (shown === true) {
                            if (live.has(own.id)) fire(this, 'show');
                            poll();
                        } else {
                            live.delete(own.id);
                            fire(this, 'error');
                        }
                    },
                    () => {
                        live.delete(own.id);
                        fire(this, 'error');
                    });
            }

            static get permission() { return permission; }

            static requestPermission(callback) {
                const answered = post({ type: 'request' }).then(
                    (value) => { permission = stateOf(value); return permission; },
                    () => 'denied');
                if (typeof callback === 'function') answered.then((value) => callback(value));
                return answered;
            }

            get title() { return parts.get(this)?.title ?? ''; }
            get body() { return parts.get(this)?.body ?? ''; }
            get tag() { return parts.get(this)?.tag ?? ''; }
            get data() { return parts.get(this)?.data ?? null; }

            close() {
                const own = parts.get(this);
                if (!own || !live.has(own.id)) return;
                live.delete(own.id);
                post({ type: 'close', id: own.id }).catch(() => {});
                setTimeout(() => fire(this, 'close'), 0);
            }
        }
        for (const name of handlers) {
            Object.defineProperty(Notification.prototype, name, {
                get() { return parts.get(this)?.handlers[name] ?? null; },
                set(value) {
                    const own = parts.get(this);
                    if (!own) return;
                    // As for any event handler: its place among the
                    // listeners is where it was first set.
                    if (!(name in own.handlers)) {
                        this.addEventListener(name.slice(2), (event) => {
                            const handler = own.handlers[name];
                            if (typeof handler === 'function') handler.call(this, event);
                        });
                    }
                    own.handlers[name] = typeof value === 'function' ? value : null;
                },
                enumerable: true,
                configurable: true,
            });
        }
        Object.defineProperty(window, 'Notification',
            { value: Notification, writable: true, enumerable: false, configurable: true });
    }

    if (typeof Navigator === 'function' && typeof Navigator.prototype.setAppBadge !== 'function') {
        const largest = Number.MAX_SAFE_INTEGER;
        const countOf = (value) => {
            const number = +value;
            if (!Number.isFinite(number)) throw new TypeError('The badge count must be a finite number');
            const whole = Math.trunc(number);
            if (whole < 0 || whole > largest) throw new TypeError('The badge count is out of range');
            return whole;
        };
        const methods = {
            setAppBadge() {
                let value;
                try {
                    const contents = arguments[0];
                    value = contents === undefined ? 'flag' : String(countOf(contents));
                } catch (error) {
                    return Promise.reject(error);
                }
                return post({ type: 'badge', value }).then(() => undefined);
            },
            clearAppBadge() {
                return post({ type: 'badge', value: '0' }).then(() => undefined);
            },
        };
        for (const name of ['setAppBadge', 'clearAppBadge']) {
            Object.defineProperty(Navigator.prototype, name,
                { value: methods[name], writable: true, enumerable: true, configurable: true });
        }
    }
})
