#include "shell/gtk/toolkit/certificate_pin.hpp"

#include <utility>

namespace velvinor::gtk {

CertificatePin::CertificatePin(WebKitNetworkSession* session, GObjectPtr<GTlsCertificate> certificate,
                               std::string host)
    : session_(GObjectPtr<WebKitNetworkSession>::ref(session)),
      certificate_(std::move(certificate)),
      host_(std::move(host)) {
    apply();
}

void CertificatePin::apply() const {
    webkit_network_session_allow_tls_certificate_for_host(session_.get(), certificate_.get(), host_.c_str());
}

bool CertificatePin::explains(const char* uri, GTlsCertificate* presented) const {
    if (uri == nullptr || presented == nullptr || !g_tls_certificate_is_same(presented, certificate_.get())) {
        return false;
    }
    GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
    if (parsed == nullptr) return false;
    const char* host = g_uri_get_host(parsed);
    const bool same = host != nullptr && g_ascii_strcasecmp(host, host_.c_str()) == 0;
    g_uri_unref(parsed);
    return same;
}

}  // namespace velvinor::gtk
