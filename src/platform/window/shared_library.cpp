// shared_library.cpp -- dlopen and dlsym, with their errors in one line
#include "platform/window/shared_library.h"

#include <dlfcn.h>

#include <string_view>

namespace textzine {

SharedLibrary::SharedLibrary(const char* soname) : soname_(soname) {
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // The loader's text names the library first; the line names it already.
        const char* reason = dlerror();
        std::string_view text = reason != nullptr ? reason : "unknown error";
        const std::string prefix = soname_ + ": ";
        if (text.substr(0, prefix.size()) == prefix) {
            text.remove_prefix(prefix.size());
        }
        error_ = soname_ + " cannot be loaded (" + std::string(text) + ")";
    }
}

void* SharedLibrary::address_of(const char* name) {
    if (handle_ == nullptr) {
        return nullptr;
    }
    void* address = dlsym(handle_, name);
    if (address == nullptr) {
        error_ = soname_ + " has no " + name;
    }
    return address;
}

} // namespace textzine
