#include "compiler/ozm_nn_node_name.h"

std::string ozm_nn_normalized_name(const std::string& name, bool keep_leading_dollar) {
    std::string out(name.size(), '_');
    for (size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Plain ranges, not <cctype>: bytes above 127 must become '_'
        // whatever the locale says.
        if (c >= 'A' && c <= 'Z') {
            out[i] = static_cast<char>(c - 'A' + 'a');
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out[i] = c;
        } else if (c == '$' && i == 0 && keep_leading_dollar) {
            out[i] = c;
        }
    }
    return out;
}
