/*
 * Reads an MZ program into a DOS memory block, relocates it, checks the plug-in header inside it
 * and then connects it to the host. load opens the file and leaves the work to loadOpen, which
 * ends with checkHeader; a failure on the way releases the block again. fillHostAreas may run only
 * after a successful load: it writes through the pointers checkHeader has tested and overwrites
 * the placeholders that check looks for. unload comes last, when the plug-in has stopped running.
 */
#include "twdos/PluginLoader.h"

#include "twdos/HostState.h"
#include "image/MzFormat.h"
#include "runtime/HostData.h"
#include "runtime/image/ImageLayout.h"

extern "C" char twdos_service_thunks[];

namespace twdos {

namespace {

using namespace tw_mz;

constexpr uint16_t kThunkBytes = 8;            // PluginCalls.S lays the thunks out 8 bytes apart
// A multiple of 16, so that each chunk starts on a paragraph boundary and can be read to offset 0
// of its own segment.
constexpr uint16_t kReadChunk = 0x8000;
constexpr uint16_t kRelocationsAtOnce = 64;
constexpr uint16_t kServiceTableBytes = TW_SERVICE_SLOTS * 4;
constexpr uint16_t kSignatureWord = 0x5A4D;    // "MZ"
constexpr uint16_t kRestingDataSegment = 0x5754;   // "TW"
// The host's records, as big as the stand-in host makes them.
constexpr uint16_t kUserRecordBytes = 0x300;
constexpr uint16_t kConfigRecordBytes = 1600;
// The distance to the screen length, used as the room for the name so that a long one stops before
// that word.
constexpr uint16_t kLanguageNameField = host::kUserScreenLength - host::kUserLanguageName;
constexpr uint16_t kDirectoryField = 61;
constexpr uint16_t kDirectoryBytes = 64;

// Static, because the plug-in gets far pointers to these and uses them after fillHostAreas has
// returned. They start as zeros, so what the settings leave out reads as zero.
uint8_t userRecord[kUserRecordBytes];
uint8_t configRecord[kConfigRecordBytes];
char systemDirectory[kDirectoryBytes];
char directory7[kDirectoryBytes];

// Low byte first: the file bytes 4D 5A give 0x5A4D, the value of kSignatureWord.
uint16_t headerWord(const uint8_t* header, uint16_t at) {
    return static_cast<uint16_t>(header[at] | (header[at + 1] << 8));
}

void putWord(uint8_t* record, uint16_t at, uint16_t value) {
    record[at] = static_cast<uint8_t>(value);
    record[at + 1] = static_cast<uint8_t>(value >> 8);
}

void putFar(uint8_t* record, uint16_t at, Far p) {
    putWord(record, at, p.offset);
    putWord(record, static_cast<uint16_t>(at + 2), p.segment);
}

// The room is the smaller of the field and what is left of the record: at offset 1590 of a
// 1600-byte record a 61-byte field gets 10 bytes. An offset at or past the end writes nothing.
void putString(uint8_t* record, uint16_t recordBytes, uint16_t at, const char* text, uint16_t field) {
    if (at >= recordBytes) return;
    const uint16_t room = static_cast<uint16_t>(recordBytes - at) < field ? static_cast<uint16_t>(recordBytes - at) : field;
    copyString(reinterpret_cast<char*>(record + at), room, text);
}

bool fail(Text& error, const char* what) {
    error.add(what);
    return false;
}

// True when the far pointer and the size bytes behind it lie in the image's memory.
bool inImage(const LoadedImage& image, Far p, uint16_t size) {
    // Compared as linear addresses, since different segment and offset pairs can name the same
    // byte, and in 32 bits, since the end of the block does not fit in 16.
    const uint32_t begin = static_cast<uint32_t>(image.segment) << 4;
    const uint32_t end = begin + (static_cast<uint32_t>(image.paragraphs) << 4);
    return p.linear() >= begin && p.linear() + size <= end;
}

bool readExactly(uint16_t handle, Far to, uint16_t count) { return dos::read(handle, to, count) == count; }

bool checkHeader(const LoadedImage& image, uint32_t loadBytes, Text& error) {
    const Far base{0, image.segment};
    if (loadBytes < TW_HEADER_BYTES) return fail(error, "the load module is shorter than the plug-in header");
    if (farWord(base.plus(TW_HEADER_HOST_DATA_SEGMENT)) != kRestingDataSegment)
        return fail(error, "no plug-in header (hostDataSegment does not hold \"TW\")");
    if (farWord(base.plus(TW_HEADER_SDK_VERSION)) != TW_SDK_VERSION) {
        error.add("the plug-in header names SDK version ");
        error.addUnsigned(farWord(base.plus(TW_HEADER_SDK_VERSION)));
        return fail(error, ", not 215");
    }
    // The size is what must lie in the image from the pointer on: the whole table or block for
    // data, but one byte for a routine, whose length is not known here.
    const struct {
        const Far& pointer;
        uint16_t size;
        const char* name;
    } pointers[] = {
        {image.exitRoutine, 1, "exitRoutine"},
        {image.initRoutine, 1, "initRoutine"},
        {image.mainEntry, 1, "mainEntry"},
        {image.serviceTable, kServiceTableBytes, "serviceTable"},
        {image.dataBlock, host::kDataBlockSize, "dataBlock"},
    };
    for (const auto& p : pointers) {
        if (inImage(image, p.pointer, p.size)) continue;
        error.add("the plug-in header's ");
        error.add(p.name);
        return fail(error, " points outside the image");
    }
    // This runs after the relocations, so one that falls on a slot has changed its placeholder and
    // the image is refused.
    for (uint16_t slot = 0; slot < TW_SERVICE_SLOTS; ++slot) {
        uint32_t entry = 0;
        farRead(&entry, image.serviceTable.plus(static_cast<uint16_t>(slot * 4)), 4);
        if (entry != TW_SERVICE_PLACEHOLDER) return fail(error, "the service table does not hold its placeholders");
    }
    for (uint16_t at = 0; at < host::kDataBlockSize; at = static_cast<uint16_t>(at + 2)) {
        if (farWord(image.dataBlock.plus(at)) != TW_DATA_PLACEHOLDER)
            return fail(error, "the data block does not hold its placeholders");
    }
    return true;
}

// The handle stays open for load to close. After a failure past the allocation image.segment is
// still set, which tells load that there is a block to release.
bool loadOpen(uint16_t handle, LoadedImage& image, Text& error) {
    uint8_t header[kFixedHeaderBytes];
    if (!readExactly(handle, own(header), kFixedHeaderBytes) || headerWord(header, kSignature) != kSignatureWord)
        return fail(error, "not an MZ file (no MZ signature)");
    const uint32_t pages = headerWord(header, kPages);
    const uint32_t lastPage = headerWord(header, kLastPageBytes);
    // The page count includes a partly filled last page, and 0 bytes in the last page means a full
    // one: 3 pages with 100 give 2 * 512 + 100 = 1124 bytes, 3 pages with 0 give 1536.
    const uint32_t fileBytes = lastPage == 0 ? pages * kPage : (pages - 1) * kPage + lastPage;
    const uint32_t headerBytes = static_cast<uint32_t>(headerWord(header, kHeaderParagraphs)) * kParagraph;
    const int32_t actualBytes = dos::seek(handle, 0, dos::kFromEnd);
    // With no pages the sum above may have wrapped, so that case is refused here. A header larger
    // than the file would make loadBytes wrap in the same way. A file longer than its header says
    // is accepted, and the rest is not loaded.
    if (pages == 0 || actualBytes < 0 || fileBytes > static_cast<uint32_t>(actualBytes) || headerBytes > fileBytes)
        return fail(error, "MZ header sizes do not fit the file");
    const uint32_t loadBytes = fileBytes - headerBytes;
    // The load module is rounded up to whole paragraphs before the extra memory is added: 1000
    // bytes and a minimum of 16 paragraphs need 63 + 16 = 79.
    const uint32_t paragraphs = (loadBytes + kParagraph - 1) / kParagraph + headerWord(header, kMinAlloc);
    if (paragraphs > 0xFFFF) return fail(error, "the image needs more than a megabyte");
    uint16_t largest = 0;
    image.paragraphs = static_cast<uint16_t>(paragraphs);
    image.segment = dos::allocate(image.paragraphs, &largest);
    if (image.segment == 0) {
        error.add("not enough DOS memory for the image: it needs ");
        error.addUnsigned(paragraphs);
        error.add(" paragraphs, the largest free block has ");
        error.addUnsigned(largest);
        return false;
    }
    dos::seek(handle, static_cast<int32_t>(headerBytes), dos::kFromStart);
    // Each full chunk moves the target segment on by 0x800 paragraphs. A load module of 70000
    // bytes takes two full chunks and one of 4464 bytes; a short read ends the load.
    for (uint32_t done = 0; done < loadBytes; done += kReadChunk) {
        const uint32_t left = loadBytes - done;
        const uint16_t n = left < kReadChunk ? static_cast<uint16_t>(left) : kReadChunk;
        if (!readExactly(handle, Far{0, static_cast<uint16_t>(image.segment + done / kParagraph)}, n))
            return fail(error, "cannot read the load module");
    }
    // The relocations, applied as DOS applies them: the load segment added to each word.
    const uint16_t count = headerWord(header, kRelocationCount);
    const uint32_t table = headerWord(header, kRelocationTable);
    // Added up in 32 bits, so that a large count cannot wrap round and pass.
    if (table + static_cast<uint32_t>(count) * 4 > headerBytes) return fail(error, "MZ relocation table outside the header");
    dos::seek(handle, static_cast<int32_t>(table), dos::kFromStart);
    // The table is read in batches, which keeps this buffer at 256 bytes however many relocations
    // there are.
    uint16_t entries[kRelocationsAtOnce * 2];
    for (uint16_t done = 0; done < count;) {
        const uint16_t n = count - done < kRelocationsAtOnce ? static_cast<uint16_t>(count - done) : kRelocationsAtOnce;
        if (!readExactly(handle, own(entries), static_cast<uint16_t>(n * 4))) return fail(error, "cannot read the relocations");
        for (uint16_t i = 0; i < n; ++i) {
            const uint16_t offset = entries[i * 2];
            const uint16_t segment = entries[i * 2 + 1];
            // Both halves of the entry are relative to the load module, and the 2 covers the whole
            // word: 0010:0005 is byte 0x105, so loadBytes must be at least 0x107.
            if ((static_cast<uint32_t>(segment) << 4) + offset + 2 > loadBytes)
                return fail(error, "MZ relocation outside the load module");
            const Far at{offset, static_cast<uint16_t>(image.segment + segment)};
            // With the image at segment 0x1234 a stored 0x0020 becomes 0x1254.
            farPutWord(at, static_cast<uint16_t>(farWord(at) + image.segment));
        }
        done = static_cast<uint16_t>(done + n);
    }
    const Far base{0, image.segment};
    // The offset word comes first, then the segment. The pointers are read after the relocations
    // so that a relocated segment word is seen in its final form.
    const auto headerPointer = [&](uint16_t at) { return Far{farWord(base.plus(at)), farWord(base.plus(static_cast<uint16_t>(at + 2)))}; };
    image.exitRoutine = headerPointer(TW_HEADER_EXIT_ROUTINE);
    image.initRoutine = headerPointer(TW_HEADER_INIT_ROUTINE);
    image.mainEntry = headerPointer(TW_HEADER_MAIN_ENTRY);
    image.serviceTable = headerPointer(TW_HEADER_SERVICE_TABLE);
    image.dataBlock = headerPointer(TW_HEADER_DATA_BLOCK);
    return checkHeader(image, loadBytes, error);
}

}  // namespace

bool PluginLoader::load(const char* path, LoadedImage& image, Text& error) {
    // Set before anything can fail, so that unload has nothing to release when loadOpen stops
    // before the allocation.
    image.segment = 0;
    const int16_t handle = dos::open(own(path), dos::kReadOnly);
    if (handle < 0) {
        error.add("cannot open the image ");
        error.add(path);
        return false;
    }
    const bool ok = loadOpen(static_cast<uint16_t>(handle), image, error);
    dos::close(static_cast<uint16_t>(handle));
    // The segment keeps its old value after this, so the caller must not unload an image whose
    // load failed.
    if (!ok) unload(image);
    return ok;
}

void PluginLoader::unload(const LoadedImage& image) {
    if (image.segment != 0) dos::release(image.segment);
}

void PluginLoader::fillHostAreas(const LoadedImage& image, const Settings& settings) {
    farPutWord(Far{TW_HEADER_HOST_DATA_SEGMENT, image.segment}, ownSegment());

    static uint8_t table[kServiceTableBytes];
    // Only the offset is needed here; the segment of the thunks is our code segment, added for
    // each slot below.
    const auto thunks = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(twdos_service_thunks));
    for (uint16_t slot = 0; slot < TW_SERVICE_SLOTS; ++slot)
        putFar(table, static_cast<uint16_t>(slot * 4), Far{static_cast<uint16_t>(thunks + slot * kThunkBytes), codeSegment()});
    farWrite(image.serviceTable, table, sizeof table);

    putString(userRecord, kUserRecordBytes, host::kUserLanguageName, settings.language, kLanguageNameField);
    putWord(userRecord, host::kUserScreenLength, settings.screenLength);
    putWord(userRecord, host::kUserFlags, settings.userFlags);
    // The texts go in by the order of the settings, so where two overlap the later one wins.
    for (uint8_t i = 0; i < settings.configCount; ++i)
        putString(configRecord, kConfigRecordBytes, settings.config[i].offset, settings.config[i].text, kDirectoryField);
    copyString(systemDirectory, kDirectoryBytes, settings.systemDirectory);
    copyString(directory7, kDirectoryBytes, settings.directory7);
    // The names are for the call log: describePointer shows a pointer into one of these objects as
    // its name and offset, such as userRecord+4.
    state.name(own(userRecord), kUserRecordBytes, "userRecord");
    state.name(own(configRecord), kConfigRecordBytes, "configRecord");
    // Only the text and its ending zero count as the object, so the string must have been copied
    // before its length is taken.
    state.name(own(systemDirectory), static_cast<uint16_t>(stringLength(systemDirectory) + 1), "systemDirectory");
    state.name(own(directory7), static_cast<uint16_t>(stringLength(directory7) + 1), "directory7");

    // Cleared first, so that a field not set below reaches the plug-in as zero and not as its
    // placeholder.
    uint8_t block[host::kDataBlockSize] = {};
    putFar(block, host::kDataUserRecord, own(userRecord));
    putWord(block, host::kDataNodeNumber, static_cast<uint16_t>(settings.node));
    putFar(block, host::kDataDirectory7, own(directory7));
    putFar(block, host::kDataSystemDirectory, own(systemDirectory));
    putFar(block, host::kDataConfigRecord, own(configRecord));
    farWrite(image.dataBlock, block, sizeof block);
}

}  // namespace twdos
