# Turns an assembled binary into a C++ source holding it as a constant array of
# exactly SIZE bytes; the bytes past the end of the binary are 0xFF, as in an
# erased EPROM. A binary larger than SIZE stops the build.
#
# cmake -DINPUT=<bin> -DOUTPUT=<cpp> -DNAME=<array name> -DSIZE=<bytes> -P EmbedImage.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT NAME SIZE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "EmbedImage: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR used "${digits} / 2")
if(used GREATER SIZE)
  message(FATAL_ERROR "EmbedImage: ${INPUT} holds ${used} bytes, more than the ${SIZE} of ${NAME}")
endif()
math(EXPR padding "${SIZE} - ${used}")
if(padding GREATER 0)
  string(REPEAT "ff" ${padding} fill)
  string(APPEND hex "${fill}")
endif()

string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${source_name} by EmbedImage.cmake. Do not edit.\n"
  "#include \"firmware/Firmware.h\"\n\n"
  "namespace tumo::firmware {\n\n"
  "const std::array<uint8_t, ${SIZE}> ${NAME} = {\n${bytes}};\n\n"
  "} // namespace tumo::firmware\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
