# npm ci of the pinned validator into DIR; on failure a warning, and no stamp,
# so that the next build tries again.
execute_process(COMMAND ${NPM} ci --prefer-offline --no-audit --no-fund --loglevel=error
  WORKING_DIRECTORY ${DIR} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0)
  file(TOUCH ${DIR}/installed.stamp)
else()
  file(REMOVE ${DIR}/installed.stamp)
  message(WARNING "The glTF validator could not be installed in ${DIR} (npm ci: ${result}); the export tests that run it will fail.\n${output}")
endif()
