/*
 * Builds the handover by zero-filling two fixed-size records and then writing strings and
 * little-endian words into them at the host's offsets, so bytes without a setup value stay zero.
 * The system directory and directory 7 travel beside the records as separate fields.
 */
#include "host/session/SessionSetup.h"

#include <algorithm>

#include "runtime/HostData.h"

namespace tarn {

namespace {

void putWord(std::vector<std::uint8_t>& record, std::size_t offset, std::uint16_t value) {
    record[offset] = static_cast<std::uint8_t>(value);
    record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void putString(std::vector<std::uint8_t>& record, std::size_t offset, const std::string& text, std::size_t field) {
    // An offset beyond the record is ignored, which also keeps the subtraction below from
    // wrapping.
    if (offset >= record.size()) return;
    const std::size_t room = std::min(field, record.size() - offset);
    // One byte of the room is kept for the NUL, so field must be at least 1; the 11-byte language
    // field takes ten characters.
    const std::size_t n = std::min(text.size(), room - 1);
    std::copy_n(text.begin(), n, record.begin() + static_cast<std::ptrdiff_t>(offset));
    record[offset + n] = 0;
}

}  // namespace

HostHandover SessionSetup::handover(const BbsSetup& setup) {
    HostHandover handover;
    handover.nodeNumber = setup.nodeNumber;
    handover.userRecord.assign(kUserRecordSize, 0);
    putString(handover.userRecord, host::kUserLanguageName, setup.languageName, kLanguageNameField);
    putWord(handover.userRecord, host::kUserScreenLength, setup.screenLength);
    putWord(handover.userRecord, host::kUserFlags, setup.userFlags);
    handover.configRecord.assign(kConfigRecordSize, 0);
    for (const auto& [offset, directory] : setup.configDirectories)
        putString(handover.configRecord, offset, directory, kDirectoryField);
    handover.systemDirectory = setup.systemDirectory;
    handover.directory7 = setup.directory7;
    return handover;
}

}  // namespace tarn
