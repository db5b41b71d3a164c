// What the native plug-in exports to the stand-in host that loads it: the
// counterpart of the image's plug-in header, with native fields.
#pragma once
#include <stdint.h>

namespace runtime {

// The host data block as native fields; the records keep the host's byte layout.
struct NativeDataBlock {
    const void* userRecord;
    int16_t nodeNumber;
    const char* directory7;
    const char* systemDirectory;
    const void* configRecord;
};

struct NativePluginHeader {
    void (*exitRoutine)();
    void (*initRoutine)();
    uint16_t hostDataSegment;
    int16_t (*mainEntry)(int16_t a, int16_t b, int16_t c);
    void** serviceTable;
    NativeDataBlock* dataBlock;
    uint16_t sdkVersion;
};

// int86x takes a pointer as a segment and an offset. Natively a "segment" is an
// index into this table of bases (plus kNativeSegmentBase), which the plug-in fills
// in splitPointer and the host reads when it decodes DS:DX.
constexpr uint16_t kNativeSegmentSlots = 16;
constexpr uint16_t kNativeSegmentBase = 0x1000;

}  // namespace runtime

extern "C" {
extern runtime::NativePluginHeader tw_plugin_header;
extern void* tw_native_service_table[256];
extern runtime::NativeDataBlock tw_native_data_block;
extern const void* tw_native_segment_bases[runtime::kNativeSegmentSlots];
}
