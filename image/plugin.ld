/* The image in one 64 KiB segment (tiny model): code, data, bss, stack and heap
 * all at offsets of one segment, so that CS = DS = SS and the C++ code's near
 * pointers reach everything.
 *
 *   0x0000  plug-in header, DOS entry, banner, layout record (.tw_header)
 *           code, read-only data, data (service table and data block included)
 *   ------  end of the load module (what the MZ file carries)
 *           bss, stack, heap up to TW_SEGMENT_END (the MZ min-alloc)
 *
 * To split code and data into two segments, end the code output section at a
 * paragraph, set tw_data_paragraph to its end / 16 and give the data output
 * sections ". = 0" with AT(tw_data_paragraph * 16): every entry finds its data
 * segment through the header, and nothing else changes. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(tw_dos_entry)

TW_STACK_BYTES = 0x3000;
TW_SEGMENT_END = 0xFFF0;
TW_MINIMUM_HEAP = 0x2000;

SECTIONS
{
    . = 0;
    tw_code_paragraph = 0;
    tw_data_paragraph = 0;

    .text : {
        KEEP(*(.tw_header))
        *(.text .text.*)
    }

    .rodata : {
        *(.rodata .rodata.*)
    }

    .data : ALIGN(4) {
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
ASSERT(tw_heap_end - tw_heap_base >= TW_MINIMUM_HEAP, "code and data outgrew the segment: split code and data")
