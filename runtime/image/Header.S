// The first bytes of the image: the plug-in header, the DOS entry right behind
// it with its banner, and our layout record. The linker script puts this
// section at load-module offset 0.
#include "runtime/image/ImageLayout.h"

    .code16
    .section .tw_header, "ax", @progbits

    .globl tw_header
tw_header:
    .word tw_exit_entry, tw_code_paragraph          // exitRoutine
    .word tw_init_entry, tw_code_paragraph          // initRoutine
    .ascii "TW"                                     // hostDataSegment, at rest
    .word tw_main_entry, tw_code_paragraph          // mainEntry
    .word tw_service_table, tw_data_paragraph       // serviceTable
    .word tw_data_block, tw_data_paragraph          // dataBlock
    .word TW_SDK_VERSION                            // sdkVersion

// Started from DOS: print the banner with INT 21h function 09h and end with
// function 4Ch, exit code 1.
    .globl tw_dos_entry
tw_dos_entry:
    pushw %cs
    popw %ds
    movw $tw_banner, %dx
    movb $0x09, %ah
    int $0x21
    movw $0x4C01, %ax
    int $0x21

tw_banner:
    .ascii "Tarnwick SDK 2.15\r\n$"
    .byte 0x1A

    .org TW_LAYOUT_OFFSET
    .globl tw_layout
tw_layout:
    .ascii TW_LAYOUT_MAGIC
    .word tw_data_paragraph
    .word tw_bss_begin, tw_bss_end
    .word tw_stack_base, tw_stack_top
    .word tw_heap_base, tw_heap_end
    .word tw_heap_peak
    .word tw_saved_stack_position
    .word tw_heap_fail_at

// The two areas the host fills in place; the plug-in only reads them.
    .section .data.tw_host_areas, "aw", @progbits
    .balign 4
    .globl tw_service_table
tw_service_table:
    .rept TW_SERVICE_SLOTS
    .long TW_SERVICE_PLACEHOLDER
    .endr
    .globl tw_data_block
tw_data_block:
    .rept TW_DATA_BLOCK_WORDS
    .word TW_DATA_PLACEHOLDER
    .endr

    .section .note.GNU-stack, "", @progbits
