# Converts the character set's pixel art into a C++ source: the 2,048-byte
# character ROM (the byte for code c on scan line L at L * 256 + c, bit 7 the
# leftmost pixel, a set bit lit) and the table of the Unicode character each
# code shows (0 for a code without a glyph, which stays blank).
#
# The art file: lines starting with "//" and empty lines are comments; a glyph
# is a header line "glyph <code, two hex digits> U+<hex code point> <name>"
# followed by exactly 8 rows of 8 pixels, "#" lit and "." dark.
#
# cmake -DINPUT=<art file> -DOUTPUT=<cpp> -P ConvertCharset.cmake
cmake_minimum_required(VERSION 3.25)

foreach(var INPUT OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "ConvertCharset: ${var} is not set")
  endif()
endforeach()

file(READ "${INPUT}" text)
# Semicolons, brackets and backslashes would upset CMake's list handling.
if(text MATCHES "[][;\\]")
  message(FATAL_ERROR "ConvertCharset: ${INPUT} must not contain semicolons, brackets or backslashes")
endif()
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

function(fail message)
  message(FATAL_ERROR "${INPUT}:${number}: ${message}")
endfunction()

set(number 0)
set(code "")
set(row 8)
set(seen_points "")
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  if(row LESS 8)
    if(NOT line MATCHES "^[.#][.#][.#][.#][.#][.#][.#][.#]$")
      fail("expected a row of 8 pixels of glyph ${code}, got '${line}'")
    endif()
    set(value 0)
    foreach(bit RANGE 0 7)
      string(SUBSTRING "${line}" ${bit} 1 pixel)
      if(pixel STREQUAL "#")
        math(EXPR value "${value} | (128 >> ${bit})")
      endif()
    endforeach()
    set(pixels_${code}_${row} ${value})
    math(EXPR row "${row} + 1")
  elseif(line STREQUAL "" OR line MATCHES "^//")
  elseif(line MATCHES "^glyph ([0-9A-Fa-f][0-9A-Fa-f]) U\\+([0-9A-Fa-f]+)( .*)?$")
    math(EXPR code "0x${CMAKE_MATCH_1}")
    math(EXPR point "0x${CMAKE_MATCH_2}")
    if(DEFINED point_${code})
      fail("glyph ${CMAKE_MATCH_1} is drawn twice")
    endif()
    if(point IN_LIST seen_points)
      fail("U+${CMAKE_MATCH_2} is the character of two glyphs")
    endif()
    list(APPEND seen_points ${point})
    set(point_${code} ${point})
    set(row 0)
  else()
    fail("expected a glyph header, got '${line}'")
  endif()
endforeach()
if(row LESS 8)
  fail("glyph ${code} ends after ${row} rows")
endif()

set(rom "")
foreach(line RANGE 0 7)
  foreach(c RANGE 0 255)
    set(value 0)
    if(DEFINED pixels_${c}_${line})
      set(value ${pixels_${c}_${line}})
    endif()
    math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
    string(APPEND rom "${value},")
    math(EXPR column "${c} % 16")
    if(column EQUAL 15)
      string(APPEND rom "\n")
    endif()
  endforeach()
endforeach()

set(points "")
foreach(c RANGE 0 255)
  set(value 0)
  if(DEFINED point_${c})
    set(value ${point_${c}})
  endif()
  math(EXPR value "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND points "${value},")
  math(EXPR column "${c} % 16")
  if(column EQUAL 15)
    string(APPEND points "\n")
  endif()
endforeach()

get_filename_component(source_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${source_name} by ConvertCharset.cmake. Do not edit.\n"
  "#include \"firmware/Firmware.h\"\n\n"
  "namespace tumo::firmware {\n\n"
  "const std::array<uint8_t, 2048> characterRom = {\n${rom}};\n\n"
  "const std::array<char32_t, 256> characterCodes = {\n${points}};\n\n"
  "} // namespace tumo::firmware\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
