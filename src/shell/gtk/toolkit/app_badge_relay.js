// The badge's relay, in a script world of its own in the top frame: it hands
// the page's badge text (app_badge_page.js) to the native side with the
// document's address. A frame of another origin cannot reach this
// document's events.
(() => {
    'use strict';
    // The name is app_badge_handler in app_badge.cpp.
    const channel = window.webkit?.messageHandlers?.velvinorBadge;
    if (!channel) return;
    document.addEventListener('velvinor-app-badge', (event) => {
        if (typeof event.detail !== 'string' || event.detail.length > 32) return;
        channel.postMessage({ detail: event.detail, href: location.href });
    });
})();
