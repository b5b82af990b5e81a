#include "platform/db/close_blob_entry.h"

#include <dlfcn.h>

TCloseBlobEntry CloseBlobEntry = nullptr;

namespace {

// The file name the client library was loaded from, found through one of its entries.
const char* LoadedClientLibrary() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&isc_attach_database), &info) == 0) {
        return nullptr;
    }
    return info.dli_fname;
}

} // namespace

TCloseBlobEntry LookUpCloseBlobEntry() {
    const char* file = LoadedClientLibrary();
    if (file == nullptr) {
        return nullptr;
    }
    void* library = dlopen(file, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    void* entry = dlsym(library, "isc_close_blob");
    dlclose(library); // drops only the reference RTLD_NOLOAD added
    return reinterpret_cast<TCloseBlobEntry>(entry);
}

void CloseBlobThroughEntry(isc_blob_handle& handle) noexcept {
    if (CloseBlobEntry == nullptr) {
        return;
    }
    ISC_STATUS_ARRAY status{};
    CloseBlobEntry(status, &handle);
}
