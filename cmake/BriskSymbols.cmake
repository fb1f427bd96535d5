# brisk_embed_symbols(target): gives an executable the crash reporter's table of its own routines.
# The program links the reserved block (crash/symbols.cpp, kept even when nothing calls InitDBG);
# after each link brisk-dbgembed fills the block from the program's symbol table in place. A
# cross build runs the build machine's brisk-dbgembed, named by BRISK_HOST_DBGEMBED
# (scripts/windows.sh builds it in the Linux build and passes it).
function(brisk_embed_symbols target)
  target_link_libraries(${target} PRIVATE brisk_crash)
  target_link_options(${target} PRIVATE "LINKER:--undefined=brisk_dbg_table")
  if(CMAKE_CROSSCOMPILING)
    if(NOT BRISK_HOST_DBGEMBED)
      message(FATAL_ERROR "BRISK_HOST_DBGEMBED is empty: a cross build embeds the symbol table with the "
                          "build machine's brisk-dbgembed (ninja -C build brisk-dbgembed, or run scripts/windows.sh)")
    endif()
    set(tool ${BRISK_HOST_DBGEMBED})
  else()
    add_dependencies(${target} brisk-dbgembed)
    set(tool $<TARGET_FILE:brisk-dbgembed>)
  endif()
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${tool} $<TARGET_FILE:${target}>
                     COMMENT "Embedding the symbol table of ${target}"
                     VERBATIM)
endfunction()
