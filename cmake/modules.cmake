# Module libraries are globbed so each unit is just a .h/.cpp pair in its folder.
# A folder with no sources yet becomes an interface library, so dependants link anyway.
function(sl_glob_library name dir)
  cmake_parse_arguments(ARG "QT;SHARED" "" "LIBS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${ex}$")
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
  endif()
endfunction()

# One GoogleTest executable per call; each is one ctest entry run offscreen, with a configuration
# folder of its own (tests/config_home.cpp).
function(sl_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} testconfighome GTest::gmock GTest::gtest_main
    Threads::Threads)
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    TIMEOUT 300)
endfunction()

# A default settings file of the program folder, laid beside the programs by the build and by
# `cmake --install`, in both cases only where there is none yet.
function(sl_program_file target source)
  get_filename_component(name ${source} NAME)
  set(dest ${CMAKE_BINARY_DIR}/bin/${name})
  add_custom_target(${target} ALL
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DTARGET=${dest}
      -P ${CMAKE_SOURCE_DIR}/cmake/copy_if_missing.cmake
    DEPENDS ${source}
    COMMENT "Default ${name} in the program folder")
  install(CODE "execute_process(COMMAND \${CMAKE_COMMAND} -DSOURCE=${source}
    \"-DTARGET=\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${name}\"
    -P ${CMAKE_SOURCE_DIR}/cmake/copy_if_missing.cmake)")
endfunction()
