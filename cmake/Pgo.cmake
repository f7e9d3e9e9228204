# Profile-guided optimisation (GCC). With TUMO_PGO on, the build first builds an
# instrumented copy of the project in pgo/train under the build folder, runs
# the training there (see PgoTrain.cmake), then compiles every target of this
# build with the profile it wrote. The profile is made again when a source
# file of the emulator changes.
# A release build with GCC has it on unless told otherwise.
if(CMAKE_BUILD_TYPE STREQUAL "Release" AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(pgo_default ON)
else()
  set(pgo_default OFF)
endif()
option(TUMO_PGO "Optimise with a profile trained on an exerciser run and the firmware's BASIC" ${pgo_default})
set(TUMO_PGO_DATA "" CACHE PATH "Where an instrumented training build writes its profile (set by TUMO_PGO)")
mark_as_advanced(TUMO_PGO_DATA)

if(TUMO_PGO_DATA)
  # The instrumented build. Profile files are named after the object's path
  # below the build folder, so that the optimised build finds them under its own.
  add_compile_options(-fprofile-generate=${TUMO_PGO_DATA} -fprofile-update=single
                      -fprofile-prefix-path=${CMAKE_BINARY_DIR})
  add_link_options(-fprofile-generate=${TUMO_PGO_DATA})
elseif(TUMO_PGO)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    message(FATAL_ERROR "TUMO_PGO needs GCC")
  endif()
  set(pgo_train "${CMAKE_BINARY_DIR}/pgo/train")
  set(pgo_data "${CMAKE_BINARY_DIR}/pgo/data")
  set(pgo_stamp "${CMAKE_BINARY_DIR}/pgo/trained.stamp")
  file(GLOB_RECURSE pgo_sources CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/src/*.cpp" "${CMAKE_SOURCE_DIR}/src/*.h"
       "${CMAKE_SOURCE_DIR}/tools/cpm/*.cpp" "${CMAKE_SOURCE_DIR}/firmware/*.asm")
  add_custom_command(
    OUTPUT "${pgo_stamp}"
    COMMAND "${CMAKE_COMMAND}" -E rm -rf "${pgo_data}"
    COMMAND "${CMAKE_COMMAND}" -S "${CMAKE_SOURCE_DIR}" -B "${pgo_train}" -G "${CMAKE_GENERATOR}"
            "-DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}" "-DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}"
            -DTUMO_PGO=OFF "-DTUMO_PGO_DATA=${pgo_data}" -DTUMO_WERROR=OFF
    COMMAND "${CMAKE_COMMAND}" --build "${pgo_train}" --target tumo tumo-cpm
    COMMAND "${CMAKE_COMMAND}" "-DTRAIN=${pgo_train}" "-DTESTDATA=${TUMO_TESTDATA}"
            -P "${CMAKE_SOURCE_DIR}/cmake/PgoTrain.cmake"
    COMMAND "${CMAKE_COMMAND}" -E touch "${pgo_stamp}"
    DEPENDS ${pgo_sources}
    COMMENT "Training the optimisation profile"
    VERBATIM USES_TERMINAL)
  add_custom_target(tumo-pgo-profile DEPENDS "${pgo_stamp}")
  # Code the training never ran is optimised as usual, not for size; a profile
  # older than an edited source is a reason to train again, not a build error.
  add_compile_options(-fprofile-use=${pgo_data} -fprofile-partial-training -fprofile-prefix-path=${CMAKE_BINARY_DIR}
                      -Wno-missing-profile -Wno-error=coverage-mismatch)
endif()

# Every target that compiles code waits for the profile.
function(tumo_wait_for_profile directory)
  get_property(targets DIRECTORY "${directory}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      add_dependencies(${target} tumo-pgo-profile)
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY "${directory}" PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    tumo_wait_for_profile("${subdirectory}")
  endforeach()
endfunction()
