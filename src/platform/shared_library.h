// Shared libraries opened on first use: commands that never touch audio start without them.
#pragma once

#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace kelvo::platform {

// A library (or one of its functions) that cannot be loaded. The text names the library, the
// loader's reason and the Debian package that holds it.
class MissingLibrary : public std::runtime_error {
public:
    MissingLibrary(std::string library, const std::string& message)
        : std::runtime_error(message), library_(std::move(library)) {}
    // The soname that failed, e.g. "libavformat.so.59".
    const std::string& library() const { return library_; }

private:
    std::string library_;
};

// One opened library; it stays loaded for the rest of the process (the codecs keep global state).
// For an X-macro list of a library's functions: one pointer member per function, named as the
// library names it, and the statement that fills it from a SharedLibrary called `library` into a
// table called `api`.
#define TARVEL_LIBRARY_SLOT(name) decltype(&::name) name = nullptr;
#define TARVEL_LIBRARY_RESOLVE(name) library.resolve(api.name, #name);

class SharedLibrary {
public:
    // `what` names the library for people ("FFmpeg"); `package` is the Debian package holding it.
    // Throws MissingLibrary when it cannot be opened.
    SharedLibrary(const char* soname, const char* what, const char* package);

    // Fills `slot` with the function `name`; throws MissingLibrary when the library lacks it.
    template <class Function>
    void resolve(Function& slot, const char* name) const {
        slot = reinterpret_cast<Function>(find(name));
    }

private:
    void* find(const char* name) const;

    void* handle_ = nullptr;
    std::string soname_;
    std::string what_;
    std::string package_;
};

// A table of functions filled once, on the first get(), by `fill`. A failure is kept and thrown
// again by every later get(), so a missing library is reported the same way each time.
// Any thread; get() is cheap after the first call.
template <class Api>
class LibraryTable {
public:
    using Fill = void (*)(Api&);
    constexpr explicit LibraryTable(Fill fill) : fill_(fill) {}
    LibraryTable(const LibraryTable&) = delete;
    LibraryTable& operator=(const LibraryTable&) = delete;

    const Api& get() {
        std::call_once(once_, [this] {
            try {
                fill_(api_);
            } catch (const MissingLibrary& missing) {
                failure_.emplace(missing);
            }
        });
        if (failure_) throw *failure_;
        return api_;
    }

private:
    Fill fill_;
    std::once_flag once_;
    Api api_{};
    std::optional<MissingLibrary> failure_;
};

}  // namespace kelvo::platform
