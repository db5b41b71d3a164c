// Where things sit in the image, shared by the assembly, the linker script's
// users and the stand-in host that loads the image. Plain #defines so that the
// .S files can include it too.
#pragma once

// The plug-in header is the first 24 bytes of the load module.
#define TW_HEADER_EXIT_ROUTINE 0x00
#define TW_HEADER_INIT_ROUTINE 0x04
#define TW_HEADER_HOST_DATA_SEGMENT 0x08
#define TW_HEADER_MAIN_ENTRY 0x0A
#define TW_HEADER_SERVICE_TABLE 0x0E
#define TW_HEADER_DATA_BLOCK 0x12
#define TW_HEADER_SDK_VERSION 0x16
#define TW_HEADER_BYTES 0x18

// The segment word of the data block's far pointer: after relocation it holds
// our data segment, which is how the entries find it.
#define TW_HEADER_DATA_SEGMENT_WORD (TW_HEADER_DATA_BLOCK + 2)

#define TW_SDK_VERSION 215
#define TW_SERVICE_SLOTS 256
#define TW_SERVICE_PLACEHOLDER 0x87654321
#define TW_DATA_BLOCK_WORDS 72
#define TW_DATA_PLACEHOLDER 0xABCD

// The image layout record: our own description of the segment, for the
// stand-in host (stack and heap bounds, the heap's peak counter). At a fixed
// load-module offset behind the DOS entry and its banner; every field a word.
#define TW_LAYOUT_OFFSET 0x40
#define TW_LAYOUT_MAGIC "TWLY"
#define TW_LAYOUT_DATA_PARAGRAPH 0x04   // data segment, in paragraphs from the load module
#define TW_LAYOUT_BSS_BEGIN 0x06        // the rest are offsets in the data segment
#define TW_LAYOUT_BSS_END 0x08
#define TW_LAYOUT_STACK_BASE 0x0A
#define TW_LAYOUT_STACK_TOP 0x0C
#define TW_LAYOUT_HEAP_BASE 0x0E
#define TW_LAYOUT_HEAP_END 0x10
#define TW_LAYOUT_HEAP_PEAK 0x12        // the word where the heap keeps its peak use
#define TW_LAYOUT_SAVED_STACK 0x14      // savedStackPosition
#define TW_LAYOUT_HEAP_FAIL_AT 0x16     // the word the host sets so that the n-th allocation fails (0: none)
#define TW_LAYOUT_BYTES 0x18
