/* TWDOS.EXE, a plain DOS program in two segments: code in one, data, bss and
 * its stacks in the other, as the plug-in image is laid out (image/plugin.ld).
 *
 *   code segment (load-module offset 0)
 *     0x0000  the DOS entry (.twdos_start), then code, up to a paragraph boundary
 *   data segment (tw_data_paragraph paragraphs into the load module)
 *     0x0000  16 bytes of nothing, so that no object of ours has a null offset
 *             read-only data, data
 *     ------  end of the load module
 *             bss, the stack DOS starts us on (the MZ file's SS:SP)
 *
 * DOS gives the program only what the MZ file asks for (min-alloc = max-alloc),
 * so the rest of conventional memory is free for the plug-in image and its
 * host's malloc. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(tw_dos_entry)

TW_STACK_BYTES = 0x2000;
TW_NULL_AREA = 0x10;
TW_CODE_LIMIT = 0x10000;
TW_DATA_LIMIT = 0xFFF0;

SECTIONS
{
    . = 0;
    .text 0 : {
        KEEP(*(.twdos_start))
        *(.text .text.*)
        . = ALIGN(16);
    }
    tw_data_paragraph = SIZEOF(.text) / 16;

    .data TW_NULL_AREA : AT(tw_data_paragraph * 16 + TW_NULL_AREA) {
        *(.rodata .rodata.*)
        . = ALIGN(4);
        *(.data .data.*)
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
    tw_data_end = .;
    tw_memory_bytes = tw_data_paragraph * 16 + tw_data_end;

    .init_array : { *(.init_array .init_array.* .ctors .ctors.*) }
    .fini_array : { *(.fini_array .fini_array.* .dtors .dtors.*) }

    /DISCARD/ : {
        *(.eh_frame .eh_frame_hdr .comment .note .note.* .gnu.*)
    }
}

ASSERT(tw_dos_entry == 0, "the DOS entry must open the code segment")
ASSERT(SIZEOF(.init_array) == 0 && SIZEOF(.fini_array) == 0, "global objects with constructors or destructors")
ASSERT(SIZEOF(.text) <= TW_CODE_LIMIT, "the code outgrew its 64 KiB segment")
ASSERT(tw_data_end <= TW_DATA_LIMIT, "data, bss and stack outgrew the data segment")
