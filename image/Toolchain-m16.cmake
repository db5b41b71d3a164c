# The image build: the machine's g++ making 16-bit real-mode code (-m16) for an
# 80386, freestanding, linked by GNU ld into a flat binary. The C++ flags are
# given to the image target itself (image/plugin/CMakeLists.txt), not through
# CMAKE_CXX_FLAGS_INIT, which only a first configure reads: a change here then
# reaches build directories that exist already. -mstringop-strategy=libcall
# keeps string instructions, and so ES, out of compiled code: a host call may
# leave anything in ES (image/plugin/NoStringInstructions.cmake checks it).
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)

set(CMAKE_CXX_COMPILER g++)
set(CMAKE_ASM_COMPILER gcc)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(TW_IMAGE_FLAGS "-m16 -march=i386 -Os -ffreestanding -fno-pic -fno-PIE -fno-exceptions -fno-rtti \
-fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector -fcf-protection=none \
-mno-mmx -mno-sse -mpreferred-stack-boundary=2 -fno-strict-aliasing -nostdlib -fomit-frame-pointer \
-mstringop-strategy=libcall")
set(CMAKE_ASM_FLAGS_INIT "-m16 -march=i386")

# ld itself, not the compiler driver: no start files, no libraries, no libgcc.
find_program(TW_LD ld REQUIRED)
set(CMAKE_CXX_LINK_EXECUTABLE "${TW_LD} -m elf_i386 --no-undefined-version <LINK_FLAGS> <OBJECTS> -o <TARGET>")
