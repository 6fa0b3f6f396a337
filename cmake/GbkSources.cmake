# For clang builds: copies of the source folders with every character outside
# ASCII in a .cpp or .h file written as the octal escapes of its GBK bytes, so
# that string literals hold the GBK bytes the program speaks (gcc does this
# itself with -fexec-charset=GBK). Other files (CMakeLists, test data,
# scripts) are copied as they are. Made at configure time; a changed source
# makes the next build configure again.
set(TABRINO_GBK_DIR ${CMAKE_BINARY_DIR}/gbk-src)

function(tabrino_gbk_copy)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  foreach(folder ${ARGN})
    file(GLOB_RECURSE files RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*)
    foreach(f ${files})
      set(out ${TABRINO_GBK_DIR}/${f})
      get_filename_component(outdir ${out} DIRECTORY)
      file(MAKE_DIRECTORY ${outdir})
      if(f MATCHES "\\.(cpp|h)$")
        execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/cmake/gbk_escape.py
                                ${CMAKE_SOURCE_DIR}/${f} ${out}
                        RESULT_VARIABLE rc)
        if(NOT rc EQUAL 0)
          message(FATAL_ERROR "cannot convert ${f}")
        endif()
      else()
        configure_file(${CMAKE_SOURCE_DIR}/${f} ${out} COPYONLY)
      endif()
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${f})
    endforeach()
  endforeach()
endfunction()
