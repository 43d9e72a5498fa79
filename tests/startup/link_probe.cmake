# Links the start-up unit of the part with link_probe.cpp for one case and checks the outcome:
# with EXPECT empty the link must succeed, otherwise it must fail with a message matching EXPECT.
#
#   cmake -DTOOLCHAIN_FILE=... -DSOURCE_DIR=<repo> -DPROBE=<link_probe.cpp> -DCASE=<name>
#         -DEXPECT=<regex or empty> -DWORK_DIR=<dir> -P link_probe.cmake
#
# The compiler and its CPU, code and linker flags come from the project's cross toolchain file and
# the link script is the images' own; only link-time optimisation is left out, which the script's
# checks on the linked result do not depend on.

foreach(var TOOLCHAIN_FILE SOURCE_DIR PROBE CASE WORK_DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "link_probe.cmake: ${var} not given")
  endif()
endforeach()

include(${TOOLCHAIN_FILE})
find_program(cross_cxx NAMES ${CMAKE_CXX_COMPILER})
find_program(cross_cc NAMES ${CMAKE_ASM_COMPILER})
if(NOT cross_cxx OR NOT cross_cc)
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} / ${CMAKE_ASM_COMPILER} not found: install the cross "
                      "toolchain (see README.md) to run the link checks")
endif()

separate_arguments(cxx_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS_INIT} -std=c++20 -Os")
separate_arguments(asm_flags UNIX_COMMAND "${CMAKE_ASM_FLAGS_INIT}")
separate_arguments(link_flags UNIX_COMMAND "${BRIDGE_CPU_FLAGS} ${CMAKE_EXE_LINKER_FLAGS_INIT}")
string(TOUPPER "PROBE_${CASE}" probe_define)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed, so the link check proves nothing:\n${out}")
  endif()
endfunction()

run("compiling the vector table" ${cross_cxx} ${cxx_flags} -I${SOURCE_DIR}/hardware/part/include
    -c ${SOURCE_DIR}/startup/vectors.cpp -o ${WORK_DIR}/vectors.o)
run("assembling the runtime" ${cross_cc} ${asm_flags} -c ${SOURCE_DIR}/startup/part/runtime.S
    -o ${WORK_DIR}/runtime.o)
run("compiling the probe" ${cross_cxx} ${cxx_flags} -D${probe_define} -c ${PROBE} -o ${WORK_DIR}/probe.o)

execute_process(
  COMMAND ${cross_cxx} ${link_flags} -T${SOURCE_DIR}/startup/part/link.ld
          ${WORK_DIR}/vectors.o ${WORK_DIR}/runtime.o ${WORK_DIR}/probe.o -o ${WORK_DIR}/probe.elf
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)

if(EXPECT STREQUAL "")
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "case ${CASE}: the link must succeed but failed:\n${out}")
  endif()
  message(STATUS "case ${CASE}: linked, as it must")
else()
  if(rc EQUAL 0)
    message(FATAL_ERROR "case ${CASE}: the link must fail with \"${EXPECT}\" but succeeded")
  endif()
  if(NOT out MATCHES "${EXPECT}")
    message(FATAL_ERROR "case ${CASE}: the link failed, but without \"${EXPECT}\":\n${out}")
  endif()
  message(STATUS "case ${CASE}: refused with \"${EXPECT}\", as it must")
endif()
