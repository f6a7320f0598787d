# One static library per subsystem folder, made of every .cpp in it and
# linked only to what the call names: the subsystem libraries below it and
# outside libraries.  A folder without sources yet is an interface library
# that passes its links on.  The program's entry (frontend/main.cpp) is left
# out of the library.
function(dv_subsystem name)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${name}/*.cpp ${CMAKE_SOURCE_DIR}/${name}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/frontend/main\\.cpp$")
  if(srcs)
    add_library(dv_${name} STATIC ${srcs})
    target_link_libraries(dv_${name} PUBLIC ${ARGN})
  else()
    add_library(dv_${name} INTERFACE)
    target_link_libraries(dv_${name} INTERFACE ${ARGN})
  endif()
endfunction()
