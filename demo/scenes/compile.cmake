# Compiles one scene source: cmake -DCOMPOSE=... -DBRISK=... -DSOURCE=... -DOUTPUT=... -P compile.cmake
# The music's tempo comes from the composer itself, so a source whose "tempo" disagrees with the
# track fails the build instead of drifting off the beat.
execute_process(COMMAND ${COMPOSE} --tempo OUTPUT_VARIABLE tempo OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "${COMPOSE} --tempo failed: ${status}")
endif()
execute_process(COMMAND ${BRISK} dzn build ${SOURCE} -o ${OUTPUT} --tempo ${tempo} RESULT_VARIABLE status)
if(status)
  message(FATAL_ERROR "brisk dzn build ${SOURCE} failed")
endif()
