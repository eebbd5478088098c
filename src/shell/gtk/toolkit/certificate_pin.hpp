// A development build's one trusted certificate, pinned for the web app's
// host in the network session. Toolkit module only, main thread.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {

// WebKitGTK 2.50 keeps the pin in the network process alone: when that
// process ends, the engine starts a new one on the next load without it,
// and every load of the host then fails its TLS check until the program is
// restarted. The engine tells nobody that its network process has ended, so
// the pin is given again
//  - at every navigation decision of the page, which the engine asks before
//    the navigation's request goes out;
//  - as each request of the page starts (the first request of a live
//    document after the process was replaced still fails; the page's next
//    one finds the pin);
//  - after a top-frame load of the host that failed on exactly this
//    certificate, which is then loaded once more.
// With the network process killed under test, either of the first and the
// last alone brought the page's loads back. Giving the pin again is cheap:
// the process keeps a set.
class CertificatePin {
public:
    // Pins `certificate` for `host` in `session` at once.
    CertificatePin(WebKitNetworkSession* session, GObjectPtr<GTlsCertificate> certificate, std::string host);

    CertificatePin(const CertificatePin&) = delete;
    CertificatePin& operator=(const CertificatePin&) = delete;

    void apply() const;
    // Whether a load of `uri` that failed on `presented` failed only for want
    // of the pin: same host, same certificate.
    bool explains(const char* uri, GTlsCertificate* presented) const;

private:
    GObjectPtr<WebKitNetworkSession> session_;
    GObjectPtr<GTlsCertificate> certificate_;
    std::string host_;
};

}  // namespace velvinor::gtk
