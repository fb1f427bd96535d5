# brisk_pack(OUTPUT file EXECUTABLE target DIRECTORY dir [TARGET name] [SOLID] [STORE] [DEPENDS ...])
# At build time, writes OUTPUT: the EXECUTABLE target's file with every file under DIRECTORY packed
# behind it as data\<relative path>, through `brisk pack`. TARGET names a target that builds it with
# `all`; DEPENDS adds what produces the directory's files when they are generated.
function(brisk_pack)
  cmake_parse_arguments(P "SOLID;STORE" "OUTPUT;EXECUTABLE;DIRECTORY;TARGET" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE data_files CONFIGURE_DEPENDS "${P_DIRECTORY}/*")
  set(options "")
  if(P_SOLID)
    list(APPEND options --solid)
  endif()
  if(P_STORE)
    list(APPEND options --store)
  endif()
  add_custom_command(
    OUTPUT ${P_OUTPUT}
    COMMAND brisk pack ${P_DIRECTORY} $<TARGET_FILE:${P_EXECUTABLE}> -o ${P_OUTPUT} ${options}
    DEPENDS brisk ${P_EXECUTABLE} ${data_files} ${P_DEPENDS}
    COMMENT "Packing ${P_DIRECTORY} into ${P_OUTPUT}"
    VERBATIM)
  if(P_TARGET)
    add_custom_target(${P_TARGET} ALL DEPENDS ${P_OUTPUT})
  endif()
endfunction()
