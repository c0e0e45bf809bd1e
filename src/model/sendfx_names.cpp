// Registry keys of send-bus parameters.
#include "model/sendfx_names.h"

namespace kelvo::sendfx {

std::string key(int bus, const char* suffix) {
    std::string text = bus < 1 ? "fx1_" : "fx2_";
    if (suffix != nullptr) text += suffix;
    if (text.size() > 63) text.resize(63);
    return text;
}

}  // namespace kelvo::sendfx
