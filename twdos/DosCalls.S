// The machine-level pieces TWDOS's C++ needs and cannot say: a software
// interrupt with every general and data segment register given, and copies
// between any two segments.

#include "runtime/image/FarCall.inc"

    .code16
    .section .text.twdos_dos, "ax", @progbits

// void twdos_interrupt(uint32_t number, CpuRegisters* r)
// Loads AX BX CX DX SI DI DS ES from *r, issues INT number through the
// interrupt vector (pushf and a far call, as an INT does), and stores the
// registers and the flags back into *r. CpuRegisters is nine words: ax bx cx dx
// si di ds es flags.
    .globl twdos_interrupt
twdos_interrupt:
    ENTER_KEEPING_32_BIT_REGISTERS
    pushw %ds
    pushw %es
    movzbw 8(%ebp), %bx
    shlw $2, %bx
    xorw %ax, %ax
    movw %ax, %es
    pushl %es:(%bx)                // the vector: offset, then segment
    movl 12(%ebp), %ebx
    pushw %bx                      // r, found again after the interrupt
    movw 14(%bx), %es
    movw 0(%bx), %ax
    movw 4(%bx), %cx
    movw 6(%bx), %dx
    movw 8(%bx), %si
    movw 10(%bx), %di
    pushw 12(%bx)
    movw 2(%bx), %bx
    popw %ds
    pushfw
    lcallw *%ss:4(%esp)            // the handler's IRET takes the flags back off
    pushfw
    pushw %bx
    pushw %ds
    movw %sp, %bp                  // 0 ds, 2 bx, 4 flags, 6 r, 8 vector
    pushw %ss
    popw %ds
    movw 6(%bp), %bx
    movw %ax, 0(%bx)
    movw 2(%bp), %ax
    movw %ax, 2(%bx)
    movw %cx, 4(%bx)
    movw %dx, 6(%bx)
    movw %si, 8(%bx)
    movw %di, 10(%bx)
    movw 0(%bp), %ax
    movw %ax, 12(%bx)
    movw %es, 14(%bx)
    movw 4(%bp), %ax
    movw %ax, 16(%bx)
    addw $12, %sp
    popw %es
    popw %ds
    LEAVE_KEEPING_32_BIT_REGISTERS
    cld
    retl

// void twdos_far_copy(uint32_t to, uint32_t from, uint32_t count)
// Far pointers as segment << 16 | offset; count below 64 KiB.
    .globl twdos_far_copy
twdos_far_copy:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushw %ds
    pushw %es
    movw 8(%ebp), %di
    movw 10(%ebp), %es
    movw 12(%ebp), %si
    movw 16(%ebp), %cx
    movw 14(%ebp), %ds
    cld
    rep movsb
    popw %es
    popw %ds
    popl %edi
    popl %esi
    popl %ebp
    retl

// uint32_t twdos_far_strnlen(uint32_t string, uint32_t most): the length of the
// string, or most when no NUL comes within most bytes.
    .globl twdos_far_strnlen
twdos_far_strnlen:
    pushl %ebp
    movl %esp, %ebp
    pushl %edi
    pushw %es
    movw 8(%ebp), %di
    movw 10(%ebp), %es
    movw 12(%ebp), %cx
    movw %cx, %dx
    xorb %al, %al
    cld
    jcxz 1f
    repne scasb
    jne 1f
    incw %cx                       // the NUL itself is not counted
1:  movw %dx, %ax
    subw %cx, %ax
    movzwl %ax, %eax
    popw %es
    popl %edi
    popl %ebp
    retl

// uint32_t twdos_data_segment(): our DS.
    .globl twdos_data_segment
twdos_data_segment:
    movw %ds, %ax
    movzwl %ax, %eax
    retl

// uint32_t twdos_code_segment(): our CS, for far pointers to our service thunks.
    .globl twdos_code_segment
twdos_code_segment:
    movw %cs, %ax
    movzwl %ax, %eax
    retl

    .section .note.GNU-stack, "", @progbits
