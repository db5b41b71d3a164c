// The memory routines g++ emits calls to (structure copies, zeroing): the only
// string instructions of the image (it is built with -mstringop-strategy=libcall).
// Every pointer is below 64 KiB in DS; the host may leave anything in ES, so
// each routine loads ES from DS first.

    .code16
    .section .text.tw_memory, "ax", @progbits

// void* memcpy(void* d, const void* s, size_t n)
    .globl memcpy
memcpy:
    pushl %esi
    pushl %edi
    pushw %ds
    popw %es
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    movl %edi, %eax
    rep movsb
    popl %edi
    popl %esi
    retl

// void* memmove(void* d, const void* s, size_t n): backwards when d is above s.
    .globl memmove
memmove:
    pushl %esi
    pushl %edi
    pushw %ds
    popw %es
    movl 12(%esp), %edi
    movl 16(%esp), %esi
    movl 20(%esp), %ecx
    movl %edi, %eax
    cmpl %esi, %edi
    jbe 1f
    leal -1(%esi,%ecx), %esi
    leal -1(%edi,%ecx), %edi
    std
    rep movsb
    cld
    jmp 2f
1:  rep movsb
2:  popl %edi
    popl %esi
    retl

// void* memset(void* d, int c, size_t n)
    .globl memset
memset:
    pushl %edi
    pushw %ds
    popw %es
    movl 8(%esp), %edi
    movl 12(%esp), %eax
    movl 16(%esp), %ecx
    pushl %edi
    rep stosb
    popl %eax
    popl %edi
    retl

// int memcmp(const void* a, const void* b, size_t n)
    .globl memcmp
memcmp:
    pushl %esi
    pushl %edi
    pushw %ds
    popw %es
    movl 12(%esp), %esi
    movl 16(%esp), %edi
    movl 20(%esp), %ecx
    xorl %eax, %eax
    jecxz 1f
    repe cmpsb
    je 1f
    movzbl -1(%esi), %eax
    movzbl -1(%edi), %edx
    subl %edx, %eax
1:  popl %edi
    popl %esi
    retl

    .section .note.GNU-stack, "", @progbits
