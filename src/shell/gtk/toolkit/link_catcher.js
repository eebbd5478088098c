// Decides link clicks of the top document before the engine acts on them.
// This script runs in a script world of its own, in the top frame only, at
// the start of every document; it shares the DOM and its events with the
// page but none of its JavaScript objects.
//
// Why: the engine asks the window about a navigation only once it has
// started it (it cannot tell the top frame from a frame any earlier), and by
// then the request has gone to the other server and the document's own
// requests have been aborted. A click on a link that leaves the document's
// origin (another site, mailto:, tg:) is therefore taken here: the click's
// default is cancelled and the address goes to the window, which opens it
// in the system or drops it. The document stays as it was, fetches and all.
//
// The page keeps the last word: its own click handlers run first, and a
// click one of them cancelled is left alone. Window listeners of the page
// run in the order they were added, all of them after one added at the
// start of the document; so when the click reaches the window in the
// capture phase, a listener for the bubble phase is added, which runs after
// every bubble listener the page had by then.
//
// Two arrangements keep a click from that listener: a page handler that
// stops its propagation, and a link inside a closed shadow root, which the
// event's path at the window does not show. For those the capture listener,
// which always runs and always first, arms the window: "the user clicked
// this foreign link (or some link this script cannot see) in the top
// document". The engine's navigation decision for the click follows before
// any request; an armed window takes it as the top frame's and asks the
// navigation policy there. A task queued at capture disarms the window once
// the click's default action has run, so that no later navigation is taken
// for this click's. A click inside a frame is no event of this document and
// arms nothing.
(() => {
    'use strict';

    // The name is link_catcher_handler_name in link_catcher.hpp.
    const channel = window.webkit?.messageHandlers?.velvinorLink;
    if (!channel) return;

    const selfTargets = new Set(['', '_self', '_top', '_parent']);

    const linkOf = (event) => {
        for (const node of event.composedPath()) {
            if (!(node instanceof Element)) continue;
            const name = node.localName;
            if ((name === 'a' || name === 'area') && node.hasAttribute('href')) return node;
            if (name === 'a' && node.hasAttributeNS('http://www.w3.org/1999/xlink', 'href')) return node;
        }
        return null;
    };

    // Where the link goes when it goes to this document's own top frame;
    // null when it goes elsewhere (a new window, a named frame) or nowhere.
    const topTarget = (link) => {
        let target = link.getAttribute('target');
        if (target === null) target = document.querySelector('base[target]')?.getAttribute('target') ?? '';
        if (!selfTargets.has(target.trim().toLowerCase())) return null;
        const href = link.getAttribute('href') ??
            link.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
        try {
            return new URL(href, document.baseURI);
        } catch {
            return null;
        }
    };

    // The primary button's click, and the middle button's auxclick (which
    // opens a link too). With a modifier the engine opens a new window or
    // downloads, and asks the window about that before any request.
    const isLinkClick = (event) =>
        ((event.type === 'click' && event.button === 0) || (event.type === 'auxclick' && event.button === 1)) &&
        !(event.ctrlKey || event.shiftKey || event.metaKey || event.altKey);

    // The address a click on `link` takes the top frame to, when it leaves
    // the document's origin; null otherwise.
    const leaving = (link) => {
        const address = link && topTarget(link);
        if (!address) return null;
        // Script addresses run in the page; the document's own origin is the
        // page's business, and so is a file the page offers for download
        // from memory (the download rules decide on that).
        if (address.protocol === 'javascript:' || address.origin === location.origin) return null;
        if (link.hasAttribute('download') && (address.protocol === 'data:' || address.protocol === 'blob:')) return null;
        return address;
    };

    const decide = (event) => {
        if (event.defaultPrevented || !isLinkClick(event)) return;
        const address = leaving(linkOf(event));
        if (!address) return;
        event.preventDefault();
        channel.postMessage({ href: address.href, user: event.isTrusted });
    };

    // Only the user's clicks arm the window: a script's click on a link is
    // a navigation by script, left to the window's later checks.
    const arm = (event) => {
        if (!event.isTrusted || !isLinkClick(event)) return;
        const link = linkOf(event);
        let href = null;
        if (link) {
            const address = leaving(link);
            if (!address) return;
            href = address.href;
        }
        channel.postMessage({ armed: true, href });
        setTimeout(() => channel.postMessage({ armed: false }), 0);
    };

    // A link's download attribute starts a transfer that the engine does
    // not place in a frame; the window takes only those that this top
    // document announced (a frame's, which no script of ours sees, is
    // refused). Announced before the page's handlers run, whatever they do
    // with the click: an announcement the page then cancelled starts nothing.
    const announceDownload = (event) => {
        const link = linkOf(event);
        if (!link || !link.hasAttribute('download')) return;
        const href = link.getAttribute('href') ??
            link.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
        try {
            channel.postMessage({ download: new URL(href, document.baseURI).href });
        } catch {
            // No address, no download.
        }
    };

    // A click whose propagation the page stopped never reaches the bubble
    // listener; taking it off first puts it back at the end of the list.
    for (const type of ['click', 'auxclick']) {
        window.addEventListener(type, (event) => {
            if (type === 'click') announceDownload(event);
            arm(event);
            window.removeEventListener(type, decide);
            window.addEventListener(type, decide, { once: true });
        }, true);
    }
})();
