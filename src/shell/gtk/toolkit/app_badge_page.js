// navigator.setAppBadge() and clearAppBadge(), which the engine lacks, in the
// top frame's own world: they convert the page's value as the Badging API
// does and hand the result, as text, to the badge's relay (app_badge_relay.js)
// in an event on the document. Nothing else is added to the page.
(() => {
    'use strict';
    if (typeof Navigator !== 'function' || typeof Navigator.prototype.setAppBadge === 'function') return;
    const doc = document;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const Custom = CustomEvent;
    const largest = Number.MAX_SAFE_INTEGER;
    const send = (text) => {
        dispatch.call(doc, new Custom('velvinor-app-badge', { detail: text }));
    };
    // [EnforceRange] unsigned long long: a whole number of 0 to 2^53 - 1 after
    // its fraction is cut off; anything else is a TypeError.
    const countOf = (value) => {
        const number = +value;
        if (!Number.isFinite(number)) throw new TypeError('The badge count must be a finite number');
        const whole = Math.trunc(number);
        if (whole < 0 || whole > largest) throw new TypeError('The badge count is out of range');
        return whole;
    };
    const methods = {
        setAppBadge() {
            try {
                const contents = arguments[0];
                send(contents === undefined ? 'flag' : String(countOf(contents)));
            } catch (error) {
                return Promise.reject(error);
            }
            return Promise.resolve();
        },
        clearAppBadge() {
            send('0');
            return Promise.resolve();
        },
    };
    for (const name of ['setAppBadge', 'clearAppBadge']) {
        Object.defineProperty(Navigator.prototype, name,
            { value: methods[name], writable: true, enumerable: true, configurable: true });
    }
})();
