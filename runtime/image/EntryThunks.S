// The init, exit and main entries as the host reaches them: 16-bit far calls
// with 16-bit arguments, Borland register rules. Each saves what a Borland
// callee keeps (SI, DI, BP, DS, and ES for good measure) and the full EBX, ESI,
// EDI, EBP, sets DS = ES = SS = our data segment on our own stack (g++ -m16 code
// assumes one segment for all three), widens the arguments into 4-byte slots and
// calls the C++ side with calll. All three leave through one return path, which
// is also where pluginExit() lands.
#include "runtime/image/FarCall.inc"
#include "runtime/image/ImageLayout.h"

    .code16
    .section .text.tw_entries, "ax", @progbits

// Saves the host's registers on the host's stack and sets up BP to reach the
// host's arguments (the first at 6(%bp)).
.macro SAVE_HOST_REGISTERS
    SAVE_BORLAND_REGISTERS
    pushl %ebx
    pushl %esi
    pushl %edi
    pushl %ebp
.endm

// Switches to our data segment and our stack and records the stack position.
// Clobbers DX; keeps EAX, EBX, ECX (the widened arguments).
.macro ENTER_PLUGIN
    movw %cs:TW_HEADER_DATA_SEGMENT_WORD, %dx
    movw %dx, %ds
    movw %dx, %es
    movw %ss, tw_host_ss
    movl %esp, tw_host_esp
    movw %dx, %ss
    movl $tw_stack_top, %esp      // one instruction after mov ss: no interrupt between
    cld
    calll tw_prepare_segment
    movw %sp, tw_saved_stack_position
.endm

    .globl tw_main_entry
tw_main_entry:
    SAVE_HOST_REGISTERS
    movswl 6(%bp), %eax
    movswl 8(%bp), %ebx
    movswl 10(%bp), %ecx
    ENTER_PLUGIN
    pushl %ecx
    pushl %ebx
    pushl %eax
    calll tw_main_job
    jmp tw_entry_return

    .globl tw_init_entry
tw_init_entry:
    SAVE_HOST_REGISTERS
    ENTER_PLUGIN
    calll tw_init_job
    jmp tw_entry_return

    .globl tw_exit_entry
tw_exit_entry:
    SAVE_HOST_REGISTERS
    ENTER_PLUGIN
    calll tw_exit_job
    jmp tw_entry_return

// Every entry answers 0. Back to the host's stack, then its registers.
tw_entry_return:
    xorl %eax, %eax
    xorl %edx, %edx
    movw tw_host_ss, %ss
    movl tw_host_esp, %esp
    popl %ebp
    popl %edi
    popl %esi
    popl %ebx
    RESTORE_BORLAND_REGISTERS
    lretw

// [[noreturn]] void pluginExit(): back to the stack position the entry recorded
// and out through the return path; nothing on the abandoned stack is undone.
    .globl _Z10pluginExitv
_Z10pluginExitv:
    movzwl tw_saved_stack_position, %esp
    jmp tw_entry_return

// Zeroes .bss once per load: DOS (and the host) load only the load module, and
// the memory behind it holds whatever was there.
tw_prepare_segment:
    cmpb $0, tw_bss_ready
    jne 1f
    pushl %eax
    pushl %ecx
    pushl %edi
    movw $tw_bss_begin, %di
    movw $tw_bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    movb $1, tw_bss_ready
    popl %edi
    popl %ecx
    popl %eax
1:  retl

// The entries state lives in .data, valid before .bss is cleared.
    .section .data.tw_entries, "aw", @progbits
    .balign 4
tw_host_esp:
    .long 0
tw_host_ss:
    .word 0
    .globl tw_saved_stack_position
tw_saved_stack_position:
    .word 0
tw_bss_ready:
    .byte 0

    .section .note.GNU-stack, "", @progbits
