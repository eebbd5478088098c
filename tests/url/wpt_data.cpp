#include "wpt_data.hpp"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>

namespace velvinor::url::testing {

std::vector<nlohmann::json> load_wpt_cases(const std::string& file_name, std::string& error) {
    const std::string path = std::string(VELVINOR_WPT_DIR) + "/" + file_name;
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        error = "cannot open " + path + " (set VELVINOR_WPT_DIR)";
        return {};
    }
    const nlohmann::json document = nlohmann::json::parse(stream, nullptr, false);
    if (document.is_discarded() || !document.is_array()) {
        error = path + " is not a JSON array";
        return {};
    }
    std::vector<nlohmann::json> cases;
    for (const nlohmann::json& entry : document) {
        if (entry.is_object()) cases.push_back(entry);
    }
    if (cases.empty()) error = path + " holds no cases";
    return cases;
}

std::string case_name(std::size_t index, const std::string& input) {
    std::string name = "i";
    name += std::to_string(index);
    name += '_';
    for (const char c : input) {
        if (name.size() >= 48) break;
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            name.push_back(c);
        } else if (name.back() != '_') {
            name.push_back('_');
        }
    }
    while (name.back() == '_') name.pop_back();
    return name;
}

std::string printable(const std::string& text) {
    static constexpr std::string_view kKept = " !%&'()*+,-./:=?@^_`{|}~";
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const bool alnum = (lead >= 'a' && lead <= 'z') || (lead >= 'A' && lead <= 'Z') || (lead >= '0' && lead <= '9');
        if (alnum || (lead < 0x80 && kKept.find(static_cast<char>(lead)) != std::string_view::npos)) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // The data is well-formed UTF-8 (it came out of a JSON parser).
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
            code_point = (code_point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "<U+%04X>", static_cast<unsigned>(code_point));
        out += buffer;
        i += length;
    }
    return out;
}

}  // namespace velvinor::url::testing
