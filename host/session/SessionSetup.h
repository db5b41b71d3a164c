// How a BbsSetup becomes the handover of a load: the user record and the
// configuration record in the host's byte layout.
#pragma once
#include "host/core/HostCore.h"
#include "host/core/Binding.h"
#include "host/session/Session.h"

namespace tarn {

class SessionSetup {
public:
    static constexpr std::size_t kUserRecordSize = 0x300;
    static constexpr std::size_t kConfigRecordSize = 1600;
    // languageName runs from 0x227 up to screenLength at 0x232: ten characters and the NUL.
    static constexpr std::size_t kLanguageNameField = 0x232 - 0x227;
    // The configuration record's directory fields lie 61 bytes apart: 60 characters and the NUL.
    static constexpr std::size_t kDirectoryField = 61;

    // Strings longer than their fields are cut to fit (never written past them).
    static HostHandover handover(const BbsSetup& setup);
};

}  // namespace tarn
