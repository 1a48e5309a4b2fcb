# Run by CPack once the zip's files are staged (and stripped), before they
# are packed: its programs are signed as the setup program's are.
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*.exe")
if(programs)
  execute_process(COMMAND sh "${CPACK_BROLO_SIGNER}" ${programs} COMMAND_ERROR_IS_FATAL ANY)
endif()
