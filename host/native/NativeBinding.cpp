/*
 * Runs a plug-in as a shared object inside this process. A load opens the object, accepts its
 * header, registers its path, builds the memory view and has the service table filled; the entry
 * calls then go through the header's function pointers under a guard. A process-wide set of paths
 * keeps two bindings from holding the same object at once, and unloading undoes these steps so
 * that the next load can start afresh.
 */
#include "host/native/NativeBinding.h"

#include <dlfcn.h>

#include <set>

#include "host/core/HostCore.h"
#include "host/native/NativeServices.h"
#include "runtime/native/NativeAbi.h"

namespace tarn {

namespace {
constexpr const char* kHeaderSymbol = "tw_plugin_header";
constexpr const char* kSegmentBasesSymbol = "tw_native_segment_bases";

// The shared objects loaded now. A second dlopen of one of them would hand back
// the same copy, statics and service table included, so each may have one load
// at a time.
std::set<std::filesystem::path>& loadedObjects() {
    static std::set<std::filesystem::path> loaded;
    return loaded;
}
}  // namespace

NativeBinding::NativeBinding(std::filesystem::path sharedObject) : path_(std::move(sharedObject)) {}

// A load that was refused leaves the handle null, so there is nothing to undo then.
NativeBinding::~NativeBinding() {
    if (handle_ != nullptr) unload();
}

void NativeBinding::requireLoaded(const char* what) const {
    if (header_ == nullptr) throw HostFault(std::string(what) + ": the plug-in is not loaded");
}

void NativeBinding::load(HostCore& core, const HostHandover& handover) {
    // Also takes this binding's own path out of the set, without which a reload would be refused
    // as a duplicate.
    if (handle_ != nullptr) unload();
    std::error_code ec;
    // Makes different spellings of one file, such as a relative path or a symbolic link, compare
    // equal in the set; if it cannot be resolved, the path is used as given.
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path_, ec);
    loadedPath_ = ec ? path_ : canonical;
    if (loadedObjects().count(loadedPath_) != 0) {
        throw HostFault("the native plug-in " + path_.string() +
                        " is loaded by another session already; one load at a time keeps its static data its own");
    }
    // RTLD_LOCAL keeps each load's symbols to itself; a fresh dlopen after dlclose
    // starts the plug-in's statics from their initial values.
    handle_ = dlopen(path_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* why = dlerror();
        throw HostFault("cannot load the native plug-in " + path_.string() + ": " + (why ? why : "unknown error"));
    }
    header_ = static_cast<runtime::NativePluginHeader*>(dlsym(handle_, kHeaderSymbol));
    // The null test must come first, since the others read through the header.
    if (header_ == nullptr || header_->sdkVersion != kSdkVersion || header_->serviceTable == nullptr ||
        header_->dataBlock == nullptr) {
        dlclose(handle_);
        handle_ = nullptr;
        header_ = nullptr;
        throw HostFault(path_.string() + " is not a plug-in of SDK version 2.15 (no valid " + kHeaderSymbol + ")");
    }
    // Registered only once the header is accepted, so a rejected object leaves no entry behind.
    loadedObjects().insert(loadedPath_);
    const auto* bases = static_cast<const void* const*>(dlsym(handle_, kSegmentBasesSymbol));
    memory_ = std::make_unique<NativeMemory>(bases);
    // Set after the memory exists: if building that throws, unload() still closes the object but
    // skips endLoad().
    core_ = &core;
    core.beginLoad();
    header_->hostDataSegment = kHostDataSegment;
    NativeServices::fill(header_->serviceTable, *header_->dataBlock, core, *memory_, handover);
}

void NativeBinding::callInit() {
    requireLoaded("init");
    // The thunks serve one active host at a time, so each entry call first makes this binding's
    // core and memory the current ones.
    NativeServices::activate(core_, memory_.get());
    NativeServices::runGuarded([this] { header_->initRoutine(); });
}

std::int16_t NativeBinding::callMain(std::int16_t a, std::int16_t b, std::int16_t c) {
    requireLoaded("main entry");
    NativeServices::activate(core_, memory_.get());
    std::int16_t result = -1;
    NativeServices::runGuarded([&] { result = header_->mainEntry(a, b, c); });
    return result;
}

void NativeBinding::callExit() {
    requireLoaded("exit");
    NativeServices::activate(core_, memory_.get());
    NativeServices::runGuarded([this] { header_->exitRoutine(); });
}

// The core ends the load while the memory view and the object still exist; the view goes next,
// because it keeps a pointer into the object, and the object is closed last.
void NativeBinding::unload() {
    if (core_ != nullptr && memory_) core_->endLoad(*memory_);
    NativeServices::deactivate();
    memory_.reset();
    if (handle_ != nullptr) {
        dlclose(handle_);
        // Tied to a held handle, so a binding refused as a duplicate cannot remove the entry of
        // the one that has the object loaded.
        loadedObjects().erase(loadedPath_);
    }
    handle_ = nullptr;
    header_ = nullptr;
    core_ = nullptr;
}

}  // namespace tarn
