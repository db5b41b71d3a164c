// An in-process host for unit tests that link the plug-in's pieces directly
// (plugin_static): a HostCore over a temporary drive C:, with the statically
// linked tw_native_service_table and tw_native_data_block filled, so that the
// plug-in's host::... calls reach it. Only in unit_tests (session_tests does
// not link the plug-in; there the fixture fails its test).
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/core/dos/BiosKeyboard.h"
#include "host/core/CallLog.h"
#include "host/core/caller/CallerTerminal.h"
#include "host/core/HostCore.h"
#include "host/native/NativeMemory.h"
#include "host/native/NativeServices.h"
#include "host/session/InProcessHost.h"
#include "host/session/Session.h"
#include "tests/support/TempDrive.h"

namespace tarn::test {

class NativeHost {
public:
    // setup.driveC is ignored: the drive is a fresh temporary directory.
    explicit NativeHost(BbsSetup setup = {});
    ~NativeHost();
    NativeHost(const NativeHost&) = delete;
    NativeHost& operator=(const NativeHost&) = delete;

    HostCore& core() { return host_->core(); }
    NativeMemory& memory() { return host_->memory(); }
    const TempDrive& drive() const { return drive_; }

    const std::vector<std::string>& log() { return core().log().lines(); }
    std::vector<std::string> logWithoutHeap() { return CallLog::withoutHeapCalls(core().log().lines()); }
    const std::string& transcript() { return core().terminal().transcript(); }
    std::vector<std::string> screen() { return core().terminal().screenLines(); }
    const std::vector<std::uint16_t>& keyboardBuffer() { return core().keyboard().keys(); }
    void clearLog() { core().log().clear(); }

    // Runs f as the host runs an entry: a HostFault in a service call ends f
    // and comes back as the message; empty when f ran through.
    template <typename F>
    std::string runGuarded(F&& f) {
        try {
            NativeServices::runGuarded(std::forward<F>(f));
        } catch (const HostFault& fault) {
            return fault.what();
        }
        return {};
    }

private:
    TempDrive drive_;
    std::unique_ptr<InProcessHost> host_;
};

// A GoogleTest fixture around one NativeHost.
class NativeHostFixture : public ::testing::Test {
protected:
    void SetUp() override { host_ = std::make_unique<NativeHost>(setup()); }
    void TearDown() override { host_.reset(); }
    // Override to give the host keys, environment or user fields.
    virtual BbsSetup setup() { return {}; }
    NativeHost& host() { return *host_; }

private:
    std::unique_ptr<NativeHost> host_;
};

}  // namespace tarn::test
