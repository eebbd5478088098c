// Marks the top document's own requests for the permissions that the engine
// also takes from frames of the app origin without saying whose they are
// (geolocation, camera, microphone): just before the request goes out, the
// document's own API, as the top frame's world has it, tells the claim's
// relay (permission_claim_relay.js) in an event on the document. A frame has
// its own copies of these APIs, which tell nothing, so its requests come
// without a claim and are refused. Nothing is added to the page.
(() => {
    'use strict';
    const doc = document;
    const dispatch = EventTarget.prototype.dispatchEvent;
    const Custom = CustomEvent;
    const apply = Reflect.apply;
    const claim = (kind) => {
        dispatch.call(doc, new Custom('velvinor-permission-claim', { detail: kind }));
    };
    const wrap = (prototype, name, kindsOf) => {
        if (!prototype) return;
        const original = prototype[name];
        if (typeof original !== 'function') return;
        const wrapped = {
            [name]() {
                for (const kind of kindsOf(arguments[0])) claim(kind);
                return apply(original, this, arguments);
            },
        }[name];
        Object.defineProperty(prototype, name, { value: wrapped, writable: true, enumerable: true, configurable: true });
    };
    const geolocation = () => ['geolocation'];
    if (typeof Geolocation === 'function') {
        wrap(Geolocation.prototype, 'getCurrentPosition', geolocation);
        wrap(Geolocation.prototype, 'watchPosition', geolocation);
    }
    if (typeof MediaDevices === 'function') {
        wrap(MediaDevices.prototype, 'getUserMedia', (constraints) => {
            const kinds = [];
            if (constraints && typeof constraints === 'object') {
                if (constraints.video) kinds.push('camera');
                if (constraints.audio) kinds.push('microphone');
            }
            return kinds;
        });
    }
})();
