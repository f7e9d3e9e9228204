# The training run of the optimisation profile, run by cmake -P with TRAIN (the
# instrumented build folder) and TESTDATA: the start of ZEXDOC, whose mix of
# instructions stands for every program, and a BASIC program on the HomeLab 4's
# own firmware (a loop whose sum stays within the integers, so it runs to its end).
set(zexdoc "${TESTDATA}/z80/zexdoc.com")
if(EXISTS "${zexdoc}")
  execute_process(COMMAND "${TRAIN}/tools/cpm/tumo-cpm" --tstates 400000000 "${zexdoc}"
                  OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the exerciser training run failed: ${status}")
  endif()
else()
  message(STATUS "No ${zexdoc}: the profile is trained on the BASIC run alone")
endif()
execute_process(COMMAND "${TRAIN}/tumo" --headless --frames 1500
                        --type "10 FOR I=1 TO 250\\n20 S=S+I\\n30 PRINT I;S\\n40 NEXT I\\nRUN\\n"
                OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the BASIC training run failed: ${status}")
endif()
