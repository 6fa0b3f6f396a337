# Import libraries that load their DLL at the first call of one of its
# functions instead of at the program's start (the linker's delay-load
# import, through the runtime's __delayLoadHelper2).
#
#   tabrino_delay_import(<target> <dll> <function>...)
#
# makes <target> an interface library to link instead of the DLL's ordinary
# import library. The functions are named undecorated; their i686 stdcall
# decoration is read from the toolchain's own import library.
function(tabrino_delay_import target dll)
  get_filename_component(stem ${dll} NAME_WE)
  string(TOLOWER ${stem} stem)
  find_library(TABRINO_IMPORT_${stem} NAMES ${stem} REQUIRED)
  execute_process(COMMAND ${CMAKE_NM} -g ${TABRINO_IMPORT_${stem}}
                  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
  set(def "LIBRARY \"${dll}\"\nEXPORTS\n")
  foreach(fn IN LISTS ARGN)
    if(symbols MATCHES "__imp__?(${fn}(@[0-9]+)?)\n")
      string(APPEND def "  ${CMAKE_MATCH_1}\n")
    else()
      message(FATAL_ERROR "${fn} is not in ${TABRINO_IMPORT_${stem}}")
    endif()
  endforeach()
  set(dir ${CMAKE_BINARY_DIR}/delay_imports)
  file(MAKE_DIRECTORY ${dir})
  file(WRITE ${dir}/${stem}.def "${def}")
  execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --deterministic-libraries
                          --temp-prefix ${stem}_delay --input-def ${stem}.def
                          --output-delaylib lib${stem}_delay.a
                  WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
  add_library(${target} INTERFACE)
  target_link_libraries(${target} INTERFACE ${dir}/lib${stem}_delay.a)
endfunction()
