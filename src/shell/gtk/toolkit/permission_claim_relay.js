// The permission claims' relay, in a script world of its own in the top
// frame: hands each claim of the top document (permission_claim_page.js) to
// the native side with the document's address. A frame of another origin
// cannot reach this document's events.
(() => {
    'use strict';
    // The name is claim_handler in page_permissions.cpp.
    const channel = window.webkit?.messageHandlers?.velvinorPermissionClaim;
    if (!channel) return;
    document.addEventListener('velvinor-permission-claim', (event) => {
        if (typeof event.detail !== 'string' || event.detail.length > 32) return;
        channel.postMessage({ detail: event.detail, href: location.href });
    });
})();
