# bridge_add_image(NAME SOURCES <files...> [DEFINES <defs...>])
#
# On the target: NAME.elf with .bin, .hex and .map beside it in the build directory's top level.
# On the host: the same firmware sources as a static archive whose `main` is renamed to
# `firmwareMain` (the host process has its own main), as the imported target NAME-firmware; the
# simulator and the tests link it, with the register layer, the native core and the chip model.
set(BRIDGE_STARTUP_DIR ${CMAKE_CURRENT_LIST_DIR}/../startup)
set(BRIDGE_LINK_SCRIPT ${BRIDGE_STARTUP_DIR}/part/link.ld)

function(bridge_add_image name)
  cmake_parse_arguments(IMG "" "" "SOURCES;DEFINES" ${ARGN})
  set(startup ${BRIDGE_STARTUP_DIR}/vectors.cpp)
  if(BRIDGE_ON_TARGET)
    add_executable(${name} ${IMG_SOURCES} ${startup} ${BRIDGE_STARTUP_DIR}/part/runtime.S)
    set_target_properties(${name} PROPERTIES SUFFIX ".elf"
                          RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}
                          LINK_DEPENDS ${BRIDGE_LINK_SCRIPT})
    target_compile_definitions(${name} PRIVATE ${IMG_DEFINES})
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    bridge_firmware_warnings(${name})
    target_link_libraries(${name} PRIVATE hw_console hw_part)
    target_link_options(${name} PRIVATE -T${BRIDGE_LINK_SCRIPT}
                        -Wl,-Map=${CMAKE_BINARY_DIR}/${name}.map,--cref)
    # With link-time optimisation the code is generated at the link, so that is where the frame
    # sizes (.su) and call graphs (.ci) of tools/stack_report.py come from: one pair per LTO
    # partition, NAME.ltransN.ltrans.su/.ci beside the ELF. The report tells this link's pairs
    # from an earlier one's by the partition names in the map.
    target_link_options(${name} PRIVATE -fstack-usage -fcallgraph-info=su
                        -dumpdir ${CMAKE_BINARY_DIR}/${name}.)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_OBJCOPY} -O binary $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.bin
      COMMAND ${CMAKE_OBJCOPY} -O ihex $<TARGET_FILE:${name}> ${CMAKE_BINARY_DIR}/${name}.hex
      VERBATIM)
  else()
    add_library(${name}-raw STATIC ${IMG_SOURCES} ${startup} ${BRIDGE_STARTUP_DIR}/host/runtime.c)
    target_compile_definitions(${name}-raw PRIVATE ${IMG_DEFINES})
    target_include_directories(${name}-raw PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    bridge_firmware_warnings(${name}-raw)
    target_link_libraries(${name}-raw PRIVATE hw_api)
    set(archive ${CMAKE_CURRENT_BINARY_DIR}/lib${name}-firmware.a)
    add_custom_command(OUTPUT ${archive}
      COMMAND ${CMAKE_OBJCOPY} --redefine-sym main=firmwareMain $<TARGET_FILE:${name}-raw> ${archive}
      DEPENDS ${name}-raw VERBATIM)
    add_custom_target(${name}-firmware-archive DEPENDS ${archive})
    add_library(${name}-firmware STATIC IMPORTED GLOBAL)
    set_target_properties(${name}-firmware PROPERTIES IMPORTED_LOCATION ${archive})
    add_dependencies(${name}-firmware ${name}-firmware-archive)
    target_link_libraries(${name}-firmware INTERFACE hw_console hw_part sim_native sim_chip)
  endif()
  set_property(GLOBAL APPEND PROPERTY BRIDGE_IMAGES ${name})
endfunction()

# A table of flash and RAM per image, printed by every target build.
function(bridge_add_size_table)
  get_property(images GLOBAL PROPERTY BRIDGE_IMAGES)
  set(elfs)
  foreach(image ${images})
    list(APPEND elfs $<TARGET_FILE:${image}>)
  endforeach()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_target(size-table ALL
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/size_report.py --size ${CMAKE_SIZE} ${elfs}
    DEPENDS ${images} VERBATIM)
  # On request only: it fails for an image whose stack it cannot prove or that needs more than the
  # gate of tools/stack_report.py, which must not stop a build (the tests run it as a check).
  add_custom_target(stack-report
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/stack_report.py ${elfs}
    DEPENDS ${images} VERBATIM)
endfunction()
