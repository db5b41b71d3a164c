// The DOS entry of TWDOS.EXE. DOS starts us with DS = ES = our PSP and SS:SP on
// the stack the MZ file names, which lies in our data segment: so SS is our
// data segment, and g++ -m16 code wants DS = ES = SS.

    .code16
    .section .twdos_start, "ax", @progbits

    .globl tw_dos_entry
tw_dos_entry:
    movw %ds, %bx                  // the PSP, for the environment and the command line
    movw %ss, %ax
    movw %ax, %ds
    movw %ax, %es
    movzwl %sp, %esp               // the upper half of ESP must be zero for 32-bit addressing
    cld
    // DOS loads only the load module; bss holds whatever was in memory.
    movw $tw_bss_begin, %di
    movw $tw_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movzwl %bx, %eax
    pushl %eax
    calll twdosMain                // int twdosMain(uint16_t psp): the exit code
    movb $0x4C, %ah                // INT 21h 4Ch: end with the code in AL
    int $0x21

    .section .note.GNU-stack, "", @progbits
