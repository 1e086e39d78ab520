// shared_library.h -- a host library that the window back end opens itself, when it needs it
#pragma once

#include <string>

namespace textzine {

// A library opened by its soname with every symbol bound at once, so that a broken library is
// found at the start and not in the middle of a frame. It is never closed: SDL and the libraries
// it loads leave handlers behind that run at exit.
class SharedLibrary {
  public:
    explicit SharedLibrary(const char* soname);

    bool loaded() const { return handle_ != nullptr; }
    // Why the library or the last function sought could not be had, as a phrase for one line.
    const std::string& error() const { return error_; }

    // Points `function` at the library's function of that name; false, with error() set, when
    // the library is not loaded or has no such function.
    template <typename Function> bool find(Function*& function, const char* name) {
        // The loader gives addresses as void*; POSIX guarantees they convert to functions.
        function = reinterpret_cast<Function*>(address_of(name));
        return function != nullptr;
    }

  private:
    void* address_of(const char* name);

    std::string soname_;
    void* handle_ = nullptr;
    std::string error_;
};

} // namespace textzine
