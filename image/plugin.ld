/* The image in two segments: code in one, everything else in the other (small
 * model with near code and near data). g++ -m16 makes near code that assumes
 * DS = ES = SS, and never reads data through CS, so code and data can each have
 * a segment of their own: code up to 64 KiB, and data, bss, stack and heap in a
 * full 64 KiB segment of their own.
 *
 *   code segment (load-module offset 0)
 *     0x0000  plug-in header, DOS entry, banner, layout record (.tw_header)
 *             code, up to a paragraph boundary
 *   data segment (tw_data_paragraph paragraphs into the load module)
 *     0x0000  16 bytes of nothing, so that no object of ours has a null offset
 *             read-only data, data (service table and data block included)
 *     ------  end of the load module (what the MZ file carries)
 *             bss, stack, heap up to TW_SEGMENT_END (the MZ min-alloc)
 *
 * Every entry finds its data segment through the header's far pointers, which
 * the MZ relocations fix up. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(tw_dos_entry)

TW_STACK_BYTES = 0x3000;
TW_SEGMENT_END = 0xFFF0;
TW_MINIMUM_HEAP = 0x2000;
TW_NULL_AREA = 0x10;
TW_CODE_LIMIT = 0x10000;

SECTIONS
{
    . = 0;
    tw_code_paragraph = 0;

    .text 0 : {
        KEEP(*(.tw_header))
        *(.text .text.*)
        . = ALIGN(16);
    }
    tw_data_paragraph = SIZEOF(.text) / 16;

    .data TW_NULL_AREA : AT(tw_data_paragraph * 16 + TW_NULL_AREA) {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        *(.data .data.*)
        . = ALIGN(4);
        tw_startup_begin = .;
        KEEP(*(.tw_startup))
        tw_startup_end = .;
        tw_exit_list_begin = .;
        KEEP(*(.tw_exit))
        tw_exit_list_end = .;
        . = ALIGN(4);
        tw_ctors_begin = .;
        KEEP(*(.tw_ctors))
        tw_ctors_end = .;
        tw_dtors_begin = .;
        KEEP(*(.tw_dtors))
        tw_dtors_end = .;
        . = ALIGN(16);
    }
    tw_load_bytes = tw_data_paragraph * 16 + .;

    .bss (NOLOAD) : ALIGN(16) {
        tw_bss_begin = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(16);
        tw_bss_end = .;
    }

    .stack (NOLOAD) : ALIGN(16) {
        tw_stack_base = .;
        . += TW_STACK_BYTES;
        tw_stack_top = .;
    }

    . = ALIGN(16);
    tw_heap_base = .;
    tw_heap_end = TW_SEGMENT_END;
    tw_memory_bytes = tw_data_paragraph * 16 + tw_heap_end;

    /* Global constructors and destructors are not supported: the plug-in has
     * none, and its constructor lists hold far pointers. */
    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .fini_array : { *(.fini_array .fini_array.* .dtors .dtors.*) }

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.* .gnu.*)
    }
}

ASSERT(tw_dos_entry == 0x18, "the DOS entry must sit right behind the 24-byte header")
ASSERT(tw_layout == 0x40, "the layout record moved")
ASSERT(SIZEOF(.init_array) == 0 && SIZEOF(.fini_array) == 0, "global objects with constructors or destructors")
ASSERT(SIZEOF(.text) <= TW_CODE_LIMIT, "the code outgrew its 64 KiB segment")
ASSERT(tw_heap_end - tw_heap_base >= TW_MINIMUM_HEAP, "data, bss and stack leave the heap too little of the data segment")
