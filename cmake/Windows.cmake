# The Windows build, cross-compiled on Debian (toolchain: cmake/mingw-w64-x86_64.cmake). Included by
# the top-level CMakeLists in place of the sound generator: the sounds are the build machine's own,
# made by its native build (they do not depend on the platform), and copied here.
#   KZ_WINDOWS_DEPS   install prefix of the cross-built SDL2, OpenAL Soft, espeak-ng (scripts/build-windows-deps)
#   KZ_NATIVE_SOUNDS  the native build's sounds folder (build/sounds)
#   KZ_ESPEAK_DATA    the voice data shipped beside the program (Debian's espeak-ng-data; it is the
#                     same on every platform)
set(KZ_NATIVE_SOUNDS "" CACHE PATH "sounds folder of the native build")
set(KZ_ESPEAK_DATA /usr/lib/x86_64-linux-gnu/espeak-ng-data CACHE PATH "espeak-ng voice data to ship")
foreach(dir KZ_WINDOWS_DEPS KZ_NATIVE_SOUNDS KZ_ESPEAK_DATA)
  if(NOT IS_DIRECTORY "${${dir}}")
    message(FATAL_ERROR "${dir} (${${dir}}) is not a folder: build with `make windows`")
  endif()
endforeach()

# A GUI program: no console window opens beside the game.
set_target_properties(krushing-zeru PROPERTIES WIN32_EXECUTABLE TRUE)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/sounds/.stamp
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/sounds
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${KZ_NATIVE_SOUNDS} ${CMAKE_BINARY_DIR}/sounds
  COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/sounds/.stamp
  DEPENDS ${KZ_NATIVE_SOUNDS}/.stamp
  COMMENT "Copying the sounds of the native build")
add_custom_target(sounds ALL DEPENDS ${CMAKE_BINARY_DIR}/sounds/.stamp)

# The folder a player unzips (build-windows/krushing-zeru) and the zip of it.
set(KZ_PACKAGE_DIR ${CMAKE_BINARY_DIR}/krushing-zeru)
set(KZ_PACKAGE_ZIP ${CMAKE_BINARY_DIR}/krushing-zeru-windows.zip)
add_custom_command(
  OUTPUT ${KZ_PACKAGE_ZIP}
  COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:krushing-zeru> -DDEPS=${KZ_WINDOWS_DEPS}
          -DSOUNDS=${CMAKE_BINARY_DIR}/sounds -DESPEAK_DATA=${KZ_ESPEAK_DATA}
          -DSOURCE=${CMAKE_SOURCE_DIR} -DSTRIP=${KZ_MINGW}-strip
          -DPACKAGE=${KZ_PACKAGE_DIR} -DZIP=${KZ_PACKAGE_ZIP}
          -P ${CMAKE_SOURCE_DIR}/cmake/WindowsPackage.cmake
  DEPENDS krushing-zeru ${CMAKE_BINARY_DIR}/sounds/.stamp ${CMAKE_SOURCE_DIR}/cmake/WindowsPackage.cmake
          ${CMAKE_SOURCE_DIR}/windows/README.txt ${CMAKE_SOURCE_DIR}/windows/licences-README.txt
  COMMENT "Packing the game for Windows")
add_custom_target(windows-package ALL DEPENDS ${KZ_PACKAGE_ZIP})
