# Debian's usual hardening for the native commands and everything built with
# them: fortified C library calls, a strong stack protector, relocations made
# read-only and bound at start, position-independent executables. The Windows
# host is a project of its own (no C run-time, a fixed size budget) and gets
# none of it.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong)
  # The fortified calls need the optimiser: every configuration but Debug.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(LINKER:-z,relro,-z,now)
endif()
