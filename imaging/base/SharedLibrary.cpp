/*
 * Opens a library with dlopen and looks up its symbols, noting failures in problem_, which also
 * keeps require() from calling symbol() after a failed open.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

namespace framesmith::imaging {

SharedLibrary::SharedLibrary(const char* soname)
    : soname_(soname), handle_(::dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
        const char* reason = ::dlerror();
        problem_ = reason ? reason : soname_ + " cannot be opened";
    }
}

void* SharedLibrary::symbol(const char* name) {
    void* found = ::dlsym(handle_, name);
    if (found == nullptr)
        problem_ = soname_ + " lacks " + name;
    return found;
}

} // namespace framesmith::imaging
