# The emulated core's speed: the chip model's accesses and the core's hooks call each other across
# files on every block and register access, so the emulator is linked with link-time optimisation.
# The libraries it shares with the tests carry both forms of their code (fat objects): the tests
# link the ordinary code and build as fast as before. Not with the sanitizers, nor in a debug build.
set(BRIDGE_LINK_TIME_OPTIMIZED
    $<AND:$<NOT:$<BOOL:${BRIDGE_SANITIZE}>>,$<NOT:$<CONFIG:Debug>>>)

# Libraries whose code the emulator inlines across files.
function(bridge_link_time_library target)
  target_compile_options(${target} PRIVATE $<${BRIDGE_LINK_TIME_OPTIMIZED}:-flto=auto -ffat-lto-objects>)
endfunction()

function(bridge_link_time_executable target)
  target_compile_options(${target} PRIVATE $<${BRIDGE_LINK_TIME_OPTIMIZED}:-flto=auto>)
  target_link_options(${target} PRIVATE $<${BRIDGE_LINK_TIME_OPTIMIZED}:-flto=auto>)
endfunction()
