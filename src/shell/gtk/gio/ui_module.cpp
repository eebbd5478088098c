#include "shell/gtk/gio/ui_module.hpp"

#include <dlfcn.h>

#include <string>

#include "shell/gtk/glib_handles.hpp"

namespace velvinor::gtk {
namespace {

// The installed module's folder, relative to the prefix (packaging/CMakeLists.txt).
constexpr char installed_module_folder[] = "lib/velvinor";

// The build folder holds the module next to the executable; an installed
// program (bin/velvinor) has it in lib/velvinor/ of the same prefix, which is
// found from the executable so that a prefix moved elsewhere still works.
Result<std::string> module_path() {
    GError* error = nullptr;
    GCharPtr executable(g_file_read_link("/proc/self/exe", &error));
    if (executable.get() == nullptr) {
        Error failure = error_from(error, "unknown error");
        return Error{"cannot find the program's own file: " + failure.text};
    }
    GCharPtr folder(g_path_get_dirname(executable.get()));
    GCharPtr beside(g_build_filename(folder.get(), ui_module_file_name, nullptr));
    if (g_file_test(beside.get(), G_FILE_TEST_EXISTS)) return std::string(beside.get());
    GCharPtr installed(g_build_filename(folder.get(), "..", installed_module_folder, ui_module_file_name, nullptr));
    return std::string(installed.get());
}

}  // namespace

Result<std::unique_ptr<UiBackend>> load_ui_backend(UiBackendStart start) {
    auto path = module_path();
    if (!path) return path.error();
    // RTLD_LOCAL: nothing of the module's (it exports one symbol anyway)
    // can interpose on the executable's symbols or the other way round.
    void* module = dlopen(path.value().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        return Error{std::string("cannot load the window toolkit: ") + (reason != nullptr ? reason : path.value())};
    }
    auto entry = reinterpret_cast<UiBackendEntryPoint>(dlsym(module, ui_backend_entry_point));
    if (entry == nullptr) {
        return Error{"cannot load the window toolkit: " + path.value() + " has no " + ui_backend_entry_point};
    }
    entry(&start);
    if (!start.backend) return Error{start.error.empty() ? std::string("the window toolkit did not start") : start.error};
    return std::move(start.backend);
}

}  // namespace velvinor::gtk
