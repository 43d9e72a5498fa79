# One place for the warning set of both builds. Firmware gets the strict list; host-only code (model,
# simulator, tests) the base list. Warnings are errors everywhere.
set(BRIDGE_BASE_WARNINGS -Wall -Wextra -Werror -Wshadow)
set(BRIDGE_FIRMWARE_WARNINGS ${BRIDGE_BASE_WARNINGS} -Wconversion -Wsign-conversion -Wundef
    -Wcast-align -Wdouble-promotion -Wmissing-declarations)

if(BRIDGE_SANITIZE AND NOT BRIDGE_ON_TARGET)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

function(bridge_firmware_warnings target)
  target_compile_options(${target} PRIVATE ${BRIDGE_FIRMWARE_WARNINGS})
endfunction()

function(bridge_host_warnings target)
  target_compile_options(${target} PRIVATE ${BRIDGE_BASE_WARNINGS})
endfunction()
