// The page's only way to native commands. This script runs in a script world
// of its own, in the top frame only, at the start of every document. It
// shares the DOM with the page but none of its JavaScript objects, so the
// page can neither replace what it uses (JSON, location, postMessage) nor
// see the message handler, which exists in this world alone. The page
// talks to it through events on `document` whose detail is JSON text:
// strings are the one kind of value that crosses between worlds unchanged.
//
// Frames: a cross-origin iframe has its own document, without this script,
// and cannot touch ours. A same-origin iframe may dispatch on
// parent.document, but by the web's own rules it can already run any script
// in the parent, so such a call is the page's own call and is treated as one.
(() => {
    'use strict';

    // The name is command_bridge_handler_name in page_call.hpp.
    const channel = window.webkit?.messageHandlers?.velvinorBridge;
    const doc = document;

    const reply = (id, ok, payload) => {
        const detail = ok ? { id, ok: true, value: payload } : { id, ok: false, error: payload };
        doc.dispatchEvent(new CustomEvent('velvinor-reply', { detail: JSON.stringify(detail) }));
    };

    // The page's text goes on as it is: the native side reads the id, the
    // command and the arguments out of it in one parse, and answers with
    // {id, ok, value} or {id, ok, error}, the id as the page's JSON text;
    // without an id it found nobody to answer. The address goes with every
    // call and is read here, at the moment of the call; the native side
    // compares it with the view's own address.
    const post = (detail) => channel.postMessage({ detail, href: location.href });

    // A large call goes in pieces, each its own message, posted at once one
    // after the other (protocol in call_pieces.hpp): while the native side
    // converts one piece, the engine is already sending the next. A piece
    // never ends between the two halves of a surrogate pair, and text that
    // is not well-formed UTF-16 goes whole, so that every piece converts on
    // its own to what it would have been within the whole. Every piece is
    // posted before anything else can run here, so no other call's message
    // comes between them. Only the last piece's answer counts.
    const pieceLength = 256 * 1024;
    const wellFormed = String.prototype.isWellFormed;
    const postCall = (detail) => {
        if (detail.length <= pieceLength || typeof wellFormed !== 'function' || !wellFormed.call(detail)) {
            return post(detail);
        }
        const href = location.href;
        let start = 0;
        for (let part = 0; ; part++) {
            let end = Math.min(start + pieceLength, detail.length);
            const unit = detail.charCodeAt(end - 1);
            if (end < detail.length && unit >= 0xd800 && unit <= 0xdbff) end++;
            const piece = detail.slice(start, end);
            if (end === detail.length) return channel.postMessage({ detail: piece, href, part });
            channel.postMessage({ detail: piece, part, more: true }).catch(() => {});
            start = end;
        }
    };

    const textOf = (error) => {
        if (typeof error === 'string') return error;
        if (error && typeof error.message === 'string') return error.message;
        return 'The command bridge failed';
    };

    // The largest call a command takes: 10,000 cells, 2,000,000 bytes of
    // text, each byte at most six characters once escaped, stays far below
    // this. A larger detail is refused before it is parsed, and never
    // reaches the shell's own process, which would have to hold it several
    // times over.
    const maxDetailLength = 16 * 1024 * 1024;
    // The id of a detail too large to parse, read off its start, where the
    // web app's helper writes it; without one nobody can be answered.
    const leadingId = (detail) => {
        const found = /^\s*\{\s*"id"\s*:\s*("(?:[^"\\]|\\.){0,256}"|-?\d{1,20})\s*,/.exec(detail.slice(0, 512));
        if (found === null) return undefined;
        try {
            return JSON.parse(found[1]);
        } catch {
            return undefined;
        }
    };

    // A call that the native side never read, parsed here on these rare
    // ways only. Undefined when there is nobody to answer, as for a detail
    // that is not a JSON object with a string or number id; the native side
    // asks the same of every call it reads.
    const requestOf = (detail) => {
        let request;
        try {
            request = JSON.parse(detail);
        } catch {
            return undefined;
        }
        if (request === null || typeof request !== 'object') return undefined;
        const id = request.id;
        if (typeof id !== 'string' && typeof id !== 'number') return undefined;
        return { id, named: typeof request.command === 'string' };
    };

    // The most calls of this document that wait for their answers at once
    // (max_calls_in_flight in page_call.hpp). Each call is a message that the
    // shell's main thread reads and answers in turn, between the window's
    // own work and the hand-overs of second starts: a page that sends calls
    // faster than they are answered would queue them there without end. A
    // call beyond the bound is answered here at once, and never posted.
    const maxCallsInFlight = 64;
    let inFlight = 0;

    doc.addEventListener('velvinor-invoke', (event) => {
        if (typeof event.detail !== 'string') return;
        if (event.detail.length > maxDetailLength) {
            const id = leadingId(event.detail);
            if (id !== undefined) reply(id, false, 'The command call is too large');
            return;
        }
        const detail = event.detail;
        if (!channel) {
            const request = requestOf(detail);
            if (request === undefined) return;
            reply(request.id, false, request.named ? 'Native commands are not available' : 'The command name must be a string');
            return;
        }
        if (inFlight >= maxCallsInFlight) {
            const request = requestOf(detail);
            if (request !== undefined) reply(request.id, false, 'Too many command calls at once');
            return;
        }
        inFlight++;
        // Given back before the page hears the answer, so that a call made
        // from the page's own reply handler finds its place free.
        postCall(detail).then(
            (answer) => {
                inFlight--;
                if (!answer || typeof answer.id !== 'string') return;
                let id;
                try {
                    id = JSON.parse(answer.id);
                } catch {
                    return;
                }
                if (answer.ok === true) reply(id, true, answer.value === undefined ? null : answer.value);
                else reply(id, false, typeof answer.error === 'string' ? answer.error : 'The command bridge failed');
            },
            (error) => {
                inFlight--;
                const request = requestOf(detail);
                if (request !== undefined) reply(request.id, false, textOf(error));
            });
    });

    // Drag regions. Interactive elements inside a region keep their own
    // clicks; so does anything marked as no-drag.
    const interactive =
        'a, button, input, select, textarea, [contenteditable]:not([contenteditable="false"]), [data-velvinor-no-drag]';
    const dragTarget = (target) => {
        if (!(target instanceof Element)) return false;
        const marked = target.closest('[data-velvinor-drag-region], ' + interactive);
        return marked !== null && marked.hasAttribute('data-velvinor-drag-region') && !marked.matches(interactive);
    };

    // A press in a region becomes a window move only once the pointer has
    // travelled a few pixels with the button held, as on a native title
    // bar. Starting the move at the press itself would hand the pointer to
    // the window manager at once: the release would never reach the page,
    // and the second press of a double click would not count as one.
    const dragThreshold = 4;
    let pressed = null;

    // Capture on the window, so that the page's own handlers cannot swallow
    // the events first. Only input from the user counts: a synthetic event
    // from page script must not move the window.
    window.addEventListener('mousedown', (event) => {
        pressed = null;
        if (!event.isTrusted || event.button !== 0 || !channel || !dragTarget(event.target)) return;
        // Keeps the press from starting a text selection in the region.
        event.preventDefault();
        if (event.detail === 2) {
            post('{"id":0,"command":"window_toggle_maximize"}').catch(() => {});
            return;
        }
        pressed = { x: event.screenX, y: event.screenY };
    }, true);

    window.addEventListener('mousemove', (event) => {
        if (pressed === null || !event.isTrusted) return;
        if ((event.buttons & 1) === 0) {
            pressed = null;
            return;
        }
        if (Math.abs(event.screenX - pressed.x) < dragThreshold && Math.abs(event.screenY - pressed.y) < dragThreshold) return;
        pressed = null;
        post('{"id":0,"command":"window_start_dragging"}').catch(() => {});
    }, true);

    window.addEventListener('mouseup', () => {
        pressed = null;
    }, true);
})();
