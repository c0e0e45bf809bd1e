// dlopen and dlsym behind the tables of the libraries loaded on first use.
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace kelvo::platform {

namespace {

std::string loaderError() {
    const char* text = ::dlerror();
    return text ? text : "unknown reason";
}

}  // namespace

SharedLibrary::SharedLibrary(const char* soname, const char* what, const char* package)
    : soname_(soname), what_(what), package_(package) {
    // Bound now, so a library whose own dependencies are missing fails here and not mid-export.
    handle_ = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle_)
        throw MissingLibrary(soname_,
                             what_ + " cannot be loaded: " + loaderError() + " (install the package " + package_ + ")");
}

void* SharedLibrary::find(const char* name) const {
    ::dlerror();
    void* symbol = ::dlsym(handle_, name);
    if (!symbol)
        throw MissingLibrary(soname_, what_ + " cannot be loaded: " + soname_ + " has no " + name +
                                          " (install the package " + package_ + ")");
    return symbol;
}

}  // namespace kelvo::platform
