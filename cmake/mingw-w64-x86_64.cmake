# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads variant, which
# gives std::thread and std::mutex). Used by scripts/build-windows.sh:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DQUORLO_MINGW_DEPS=<prefix> ...
# QUORLO_MINGW_DEPS is where libpng and libjpeg, built for Windows, are installed.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORLO_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${QUORLO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORLO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${QUORLO_MINGW_TRIPLET}-windres)

set(QUORLO_MINGW_DEPS "" CACHE PATH "Prefix of the libraries built for Windows")

set(CMAKE_FIND_ROOT_PATH /usr/${QUORLO_MINGW_TRIPLET} ${QUORLO_MINGW_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# JUCE's modules are source code: the build machine's own JUCE serves every platform.
if(NOT JUCE_DIR)
    file(GLOB QUORLO_HOST_JUCE_CONFIGS /usr/lib/*/cmake/JUCE-*/JUCEConfig.cmake /usr/lib/cmake/JUCE-*/JUCEConfig.cmake)
    if(QUORLO_HOST_JUCE_CONFIGS)
        list(GET QUORLO_HOST_JUCE_CONFIGS 0 QUORLO_HOST_JUCE_CONFIG)
        get_filename_component(JUCE_DIR "${QUORLO_HOST_JUCE_CONFIG}" DIRECTORY CACHE)
    endif()
endif()

# pkg-config sees only the Windows libraries: zlib from Debian's MinGW package, libpng and
# libjpeg from the prefix above. (The compiler checks read this file again without the
# prefix; they must not take the setting away from the project.)
if(QUORLO_MINGW_DEPS)
    set(ENV{PKG_CONFIG_LIBDIR} "${QUORLO_MINGW_DEPS}/lib/pkgconfig:/usr/${QUORLO_MINGW_TRIPLET}/lib/pkgconfig")
    set(ENV{PKG_CONFIG_PATH} "")
endif()

# The C and C++ runtimes and winpthreads go into each program, so that it needs only
# Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Wine runs the test binaries during test discovery.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
