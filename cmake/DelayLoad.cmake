# Import libraries that load their DLL at the first call of one of its
# functions instead of at the program's start (the linker's delay-load
# import, through the runtime's __delayLoadHelper2; core/dll_search_win.cpp
# makes it load from the system folder only).
#
#   tabrino_delay_import(<target> <dll> <function>...)
#
# links <target> to the DLL's delay-load import library instead of its
# ordinary one. Each directory names, beside its sources, the functions of
# the DLL that they call; one import library per DLL holds every directory's,
# made once all of them have been named. The functions are named
# undecorated; their i686 stdcall decoration is read from the toolchain's
# own import library.
function(tabrino_delay_import target dll)
  get_filename_component(stem ${dll} NAME_WE)
  string(TOLOWER ${stem} stem)
  set_property(GLOBAL APPEND PROPERTY TABRINO_DELAY_FUNCTIONS_${stem} ${ARGN})
  get_property(dlls GLOBAL PROPERTY TABRINO_DELAY_DLLS)
  if(NOT stem IN_LIST dlls)
    if(NOT dlls)
      cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL tabrino_make_delay_imports)
    endif()
    set_property(GLOBAL APPEND PROPERTY TABRINO_DELAY_DLLS ${stem})
    set_property(GLOBAL PROPERTY TABRINO_DELAY_DLL_${stem} ${dll})
  endif()
  target_link_libraries(${target} PUBLIC ${CMAKE_BINARY_DIR}/delay_imports/lib${stem}_delay.a)
endfunction()

function(tabrino_make_delay_imports)
  set(dir ${CMAKE_BINARY_DIR}/delay_imports)
  file(MAKE_DIRECTORY ${dir})
  get_property(dlls GLOBAL PROPERTY TABRINO_DELAY_DLLS)
  foreach(stem IN LISTS dlls)
    get_property(dll GLOBAL PROPERTY TABRINO_DELAY_DLL_${stem})
    get_property(functions GLOBAL PROPERTY TABRINO_DELAY_FUNCTIONS_${stem})
    list(REMOVE_DUPLICATES functions)
    list(SORT functions)
    find_library(TABRINO_IMPORT_${stem} NAMES ${stem} REQUIRED)
    execute_process(COMMAND ${CMAKE_NM} -g ${TABRINO_IMPORT_${stem}}
                    OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
    set(def "LIBRARY \"${dll}\"\nEXPORTS\n")
    foreach(fn IN LISTS functions)
      if(symbols MATCHES "__imp__?(${fn}(@[0-9]+)?)\n")
        string(APPEND def "  ${CMAKE_MATCH_1}\n")
      else()
        message(FATAL_ERROR "${fn} is not in ${TABRINO_IMPORT_${stem}}")
      endif()
    endforeach()
    file(WRITE ${dir}/${stem}.def "${def}")
    execute_process(COMMAND ${CMAKE_DLLTOOL} --kill-at --deterministic-libraries
                            --temp-prefix ${stem}_delay --input-def ${stem}.def
                            --output-delaylib lib${stem}_delay.a
                    WORKING_DIRECTORY ${dir} COMMAND_ERROR_IS_FATAL ANY)
  endforeach()
endfunction()
