// The far-call side of the host service gate and of the start-up lists.
#include "runtime/image/FarCall.inc"
#include "runtime/image/ImageLayout.h"

    .code16
    .section .text.tw_gate, "ax", @progbits

// uint32_t tw_call_host(uint16_t slot, const uint16_t* words, uint16_t count)
// Pushes the words right to left (words[0] ends up next to the return address,
// where the host reads its first argument), loads DS with hostDataSegment,
// far-calls the slot's table entry (read through SS, our data segment), drops
// the words, restores DS and returns DX:AX as one 32-bit value. DS is saved
// before the words go on the stack. Host code keeps SI, DI, BP and DS only
// (and the direction flag clear), and may clobber ES and the upper halves of
// every 32-bit register.
    .globl tw_call_host
tw_call_host:
    ENTER_KEEPING_32_BIT_REGISTERS
    pushw %ds
    PUSH_WORDS_RIGHT_TO_LEFT 12(%ebp), 16(%ebp)
    movzbw 8(%ebp), %bx
    shlw $2, %bx
    movw %cs:TW_HEADER_HOST_DATA_SEGMENT, %ds
    lcallw *%ss:tw_service_table(%bx)
    movzwl %bp, %ebp
    leal -14(%ebp), %esp
    popw %ds
    shll $16, %edx
    movzwl %ax, %eax
    orl %edx, %eax
    LEAVE_KEEPING_32_BIT_REGISTERS
    retl

// uint16_t tw_data_segment(): our data segment, for far pointers to our data.
    .globl tw_data_segment
tw_data_segment:
    movw %ds, %ax
    movzwl %ax, %eax
    retl

// uint16_t tw_code_segment(): our code segment, for far pointers to our routines.
    .globl tw_code_segment
tw_code_segment:
    movw %cs, %ax
    movzwl %ax, %eax
    retl

// void tw_call_far(uint32_t routine): far-calls a routine of the image (a
// start-up list or constructor list entry) with our segments in place.
    .globl tw_call_far
tw_call_far:
    ENTER_KEEPING_32_BIT_REGISTERS
    lcallw *8(%ebp)
    LEAVE_KEEPING_32_BIT_REGISTERS
    retl

    .section .note.GNU-stack, "", @progbits
