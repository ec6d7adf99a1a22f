# Writes OUTPUT, the signed manifest of the payload INPUT, signed by SEAL (orlith-seal) with KEY.
# Run with cmake -P at build time; OUTPUT changes whole or not at all, as the stand-in may read
# it at any moment.
execute_process(COMMAND "${SEAL}" sign-manifest --key "${KEY}" "${INPUT}"
                OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "Could not sign ${INPUT}: ${result}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
