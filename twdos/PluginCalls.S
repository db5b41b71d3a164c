// Both directions of the host's calling convention (16-bit large-model cdecl:
// words pushed right to left, far call, caller pops, AX or DX:AX back; the
// callee keeps SI, DI, BP, DS and SS:SP).
//   TWDOS -> plug-in: twdos_call_entry far-calls an entry point of the image.
//   plug-in -> TWDOS: one far thunk per service slot, which moves to our own
//   stack, copies the caller's argument words and calls twdosService.

    .code16
    .section .text.twdos_plugin, "ax", @progbits

// What a Borland caller would have in the registers a callee must keep, so
// that anything the plug-in does not give back shows.
#include "runtime/image/FarCall.inc"
#include "services/CallerRegisters.h"

// The words of the caller's stack the service thunk copies: more than any
// service takes, printf_user's values included.
#define SERVICE_ARG_WORDS 40
#define SERVICE_STACK_BYTES 0x2000

// uint32_t twdos_call_entry(uint32_t entry, const uint16_t* words, uint32_t count)
// Far-calls entry with the words as its arguments (words[0] nearest the return
// address) and SI, DI, BP set to the caller's values above. The registers the
// entry came back with go into twdos_entry_return; the result is 0 when the
// entry returned, 1 when a service ended the run (twdos_abort_run).
    .globl twdos_call_entry
twdos_call_entry:
    ENTER_KEEPING_32_BIT_REGISTERS
    pushw %ds
    pushw %es
    movl %esp, twdos_entry_esp
    movl 8(%ebp), %eax
    movl %eax, twdos_entry_target
    PUSH_WORDS_RIGHT_TO_LEFT 12(%ebp), 16(%ebp)
    movw %sp, twdos_entry_expected_sp
    movw $TARN_CALLER_SI, %si
    movw $TARN_CALLER_DI, %di
    movw $TARN_CALLER_BP, %bp
    lcallw *twdos_entry_target
    // Back from the entry: keep its DS in BX until ours is loaded.
    pushfw
    movw %ds, %bx
    movw %cs, %cx
    addw $tw_data_paragraph, %cx
    movw %cx, %ds
    popw twdos_entry_return + 14   // flags
    movw %ax, twdos_entry_return + 0
    movw %bx, twdos_entry_return + 2
    movw %ss, twdos_entry_return + 4
    movw %sp, twdos_entry_return + 6
    movw %si, twdos_entry_return + 8
    movw %di, twdos_entry_return + 10
    movw %bp, twdos_entry_return + 12
    movw %cx, %es
    movw %cx, %ss
    movl twdos_entry_esp, %esp
    xorl %eax, %eax
entry_done:
    popw %es
    popw %ds
    LEAVE_KEEPING_32_BIT_REGISTERS
    cld
    retl

// [[noreturn]] void twdos_abort_run(): from inside a service, back to the
// caller of twdos_call_entry with 1; the plug-in's stack is abandoned.
    .globl twdos_abort_run
twdos_abort_run:
    movw %ds, %ax
    movw %ax, %es
    movw %ax, %ss
    movl twdos_entry_esp, %esp
    movl $1, %eax
    jmp entry_done

// The service thunks, 8 bytes apart: slot N's far entry is twdos_service_thunks
// + 8 * N in our code segment.
    .balign 8
    .globl twdos_service_thunks
twdos_service_thunks:
    .set slot, 0
    .rept 256
    .balign 8
    pushw $slot
    jmp service_common
    .set slot, slot + 1
    .endr

// On the caller's stack: 0 slot, 2 return offset, 4 return segment, 6 the
// arguments. The caller's DS should be ours (it loaded hostDataSegment); the
// C++ side checks the value kept in twdos_service_caller_ds.
service_common:
    SAVE_BORLAND_REGISTERS
    movw %ds, %dx
    movw %cs, %ax
    addw $tw_data_paragraph, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %dx, twdos_service_caller_ds
    movw 2(%bp), %cx
    movw %cx, twdos_service_slot
    leaw 8(%bp), %si
    movw $twdos_service_args, %di
    movw $SERVICE_ARG_WORDS, %cx
    pushw %ds
    pushw %ss
    popw %ds
    cld
    rep movsw
    popw %ds
    movw %ss, twdos_service_caller_ss
    movl %esp, twdos_service_caller_esp
    movw %ax, %ss
    movl $twdos_service_stack_top, %esp
    calll twdosService             // uint32_t twdosService(): DX:AX for the caller
    movl %eax, %edx
    shrl $16, %edx
    movw twdos_service_caller_ss, %ss
    movl twdos_service_caller_esp, %esp
    RESTORE_BORLAND_REGISTERS
    addw $2, %sp
    lretw

    .section .bss.twdos_plugin, "aw", @nobits
    .balign 4
twdos_entry_esp:
    .skip 4
twdos_entry_target:
    .skip 4
twdos_service_caller_esp:
    .skip 4
twdos_service_caller_ss:
    .skip 2
    .globl twdos_entry_expected_sp
twdos_entry_expected_sp:
    .skip 2
// ax ds ss sp si di bp flags, as the entry left them
    .globl twdos_entry_return
twdos_entry_return:
    .skip 16
    .globl twdos_service_caller_ds
twdos_service_caller_ds:
    .skip 2
    .globl twdos_service_slot
twdos_service_slot:
    .skip 2
    .globl twdos_service_args
twdos_service_args:
    .skip SERVICE_ARG_WORDS * 2
    .balign 16
    .globl twdos_service_stack, twdos_service_stack_top
twdos_service_stack:
    .skip SERVICE_STACK_BYTES
twdos_service_stack_top:

    .section .note.GNU-stack, "", @progbits
