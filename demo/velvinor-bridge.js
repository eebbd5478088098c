// The web app's side of the desktop shell's command bridge.
//
//   velvinorInvoke(command, args) -> Promise
//
// resolves with the command's value, or rejects with an Error whose message
// is the shell's or the command's text. Outside the desktop shell every call
// rejects at once.
//
// The shell puts nothing into the page's own scripts; it listens in a world
// of its own for a `velvinor-invoke` event on `document` whose detail is the
// JSON text of {id, command, args}, and answers with a `velvinor-reply`
// event whose detail is the JSON text of {id, ok, value} or {id, ok, error}.
// This file wraps those two events in a promise per call.
(function () {
    'use strict';

    if (typeof window.velvinorInvoke === 'function') return;

    // Replies go to every listener on the document, so ids must not repeat
    // even across copies of this file loaded into the same page.
    const prefix = typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
        ? crypto.randomUUID()
        : Math.random().toString(36).slice(2) + Date.now().toString(36);
    let counter = 0;
    const pending = new Map();

    document.addEventListener('velvinor-reply', function (event) {
        if (typeof event.detail !== 'string') return;
        let reply;
        try {
            reply = JSON.parse(event.detail);
        } catch (error) {
            return;
        }
        if (reply === null || typeof reply !== 'object') return;
        const call = pending.get(reply.id);
        if (call === undefined) return;
        pending.delete(reply.id);
        if (reply.ok === true) {
            call.resolve(reply.value === undefined ? null : reply.value);
        } else {
            call.reject(new Error(typeof reply.error === 'string' ? reply.error : 'The desktop shell gave no answer'));
        }
    });

    window.velvinorInvoke = function (command, args) {
        return new Promise(function (resolve, reject) {
            if (window.__VELVINOR_DESKTOP__ !== true) {
                reject(new Error('Not running in Velvinor Desktop'));
                return;
            }
            const id = prefix + ':' + (++counter);
            let detail;
            try {
                detail = JSON.stringify({ id: id, command: String(command), args: args === undefined ? {} : args });
            } catch (error) {
                reject(error);
                return;
            }
            pending.set(id, { resolve: resolve, reject: reject });
            document.dispatchEvent(new CustomEvent('velvinor-invoke', { detail: detail }));
        });
    };
})();
