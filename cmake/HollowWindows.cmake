# Builds build/hollow.exe, the Windows form of the host, as a second CMake
# project with the mingw-w64 toolchain, within the same build command.
include(ExternalProject)

find_program(HOLLOW_MINGW_CXX x86_64-w64-mingw32-g++)
find_program(HOLLOW_MINGW_WINDRES x86_64-w64-mingw32-windres)
if(NOT HOLLOW_MINGW_CXX OR NOT HOLLOW_MINGW_WINDRES)
  message(FATAL_ERROR
    "HOLLOW_BUILD_WINDOWS is ON but the mingw-w64 cross compiler (x86_64-w64-mingw32-g++ and "
    "x86_64-w64-mingw32-windres) is missing. Install it with 'apt-get install g++-mingw-w64-x86-64', "
    "or configure with -DHOLLOW_BUILD_WINDOWS=OFF to build without hollow.exe.")
endif()

get_target_property(hollow_program_text_dir hollow_program_text INTERFACE_INCLUDE_DIRECTORIES)
ExternalProject_Add(hollow_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}/cmake/windows
  BINARY_DIR ${CMAKE_BINARY_DIR}/windows
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=Release
    -DHOLLOW_HOST_DIR=${PROJECT_SOURCE_DIR}/host
    -DHOLLOW_PROGRAM_TEXT_DIR=${hollow_program_text_dir}
    -DHOLLOW_OUTPUT_DIR=${CMAKE_BINARY_DIR}
  BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/hollow.exe
  INSTALL_COMMAND ""
  # The inner build tracks its own sources; always ask it.
  BUILD_ALWAYS ON
  DEPENDS hollow_program_text_files)
