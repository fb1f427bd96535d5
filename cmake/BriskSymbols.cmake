# brisk_embed_symbols(target): gives an executable the crash reporter's table of its own routines.
# The program links the reserved block (crash/symbols.cpp, kept even when nothing calls InitDBG);
# after each link brisk-dbgembed fills the block from the program's symbol table in place.
function(brisk_embed_symbols target)
  target_link_libraries(${target} PRIVATE brisk_crash)
  target_link_options(${target} PRIVATE "LINKER:--undefined=brisk_dbg_table")
  add_dependencies(${target} brisk-dbgembed)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND $<TARGET_FILE:brisk-dbgembed> $<TARGET_FILE:${target}>
                     COMMENT "Embedding the symbol table of ${target}"
                     VERBATIM)
endfunction()
