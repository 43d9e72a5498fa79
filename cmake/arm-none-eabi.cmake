# Cross toolchain for the part: Debian's arm-none-eabi GCC with newlib.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(CMAKE_C_COMPILER arm-none-eabi-gcc)
set(CMAKE_CXX_COMPILER arm-none-eabi-g++)
set(CMAKE_ASM_COMPILER arm-none-eabi-gcc)
set(CMAKE_OBJCOPY arm-none-eabi-objcopy)
set(CMAKE_SIZE arm-none-eabi-size)

# Compiler checks would try to link a hosted program.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(BRIDGE_CPU_FLAGS "-mcpu=cortex-m4 -mthumb -mfloat-abi=hard -mfpu=fpv4-sp-d16")
# Loops must stay loops: no silent calls into the C library's memset, memcpy or strlen.
# A function called once stays a function: inlined into the tick or main, its locals would add
# to their frames, and the measured images come out smaller and shallower without it (r5: 16
# bytes of flash, 8 of stack).
set(BRIDGE_CODE_FLAGS
    "-ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns -fno-inline-functions-called-once")
# Debug information for gdb on the simulator or a board's probe: it lives in sections that are
# never loaded, so the flashed bytes are the same with or without it.
set(BRIDGE_CODE_FLAGS "${BRIDGE_CODE_FLAGS} -g")
set(CMAKE_C_FLAGS_INIT "${BRIDGE_CPU_FLAGS} ${BRIDGE_CODE_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${BRIDGE_CPU_FLAGS} ${BRIDGE_CODE_FLAGS} -fno-exceptions -fno-rtti -fno-threadsafe-statics -fno-use-cxa-atexit")
set(CMAKE_ASM_FLAGS_INIT "${BRIDGE_CPU_FLAGS} -g")
# Link-time optimisation of every image together with the driver and console archives it links:
# about 15% less flash, as calls across files get inlined or specialised. CMake compiles the C and
# C++ objects as LTO bytecode only, archives them with the compiler's gcc-ar and repeats the flags at
# the link, where the code is generated. A variable rather than a flag so that an existing build
# directory picks it up on its next configure; the host build never reads this file.
set(CMAKE_INTERPROCEDURAL_OPTIMIZATION ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-nostartfiles --specs=nano.specs --specs=nosys.specs -Wl,--gc-sections")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
