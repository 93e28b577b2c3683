# A module directory holds x.h/x.cc pairs and at most one main.cc.
# corvane_library(NAME DIR LIBS...) makes a static library of every *.cc in DIR
# except main.cc (an INTERFACE library while the directory has none yet).
function(corvane_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cc)
  list(FILTER srcs EXCLUDE REGEX "/main\\.cc$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# corvane_program(NAME DIR [WHOLE_STATIC] LIBS...) makes the executable NAME from DIR/main.cc,
# if present. With the static run-time, WHOLE_STATIC links the C library in as well.
function(corvane_program name dir)
  cmake_parse_arguments(P "WHOLE_STATIC" "" "" ${ARGN})
  if(EXISTS ${dir}/main.cc)
    add_executable(${name} ${dir}/main.cc)
    target_link_libraries(${name} PRIVATE ${P_UNPARSED_ARGUMENTS})
    # Programs only: the tests share libstdc++ with GoogleTest's shared libraries.
    if(CORVANE_STATIC_RUNTIME AND P_WHOLE_STATIC)
      # -static-libstdc++ would bring the dynamic C library back.
      set_target_properties(${name} PROPERTIES CORVANE_WHOLE_STATIC ON)
      target_link_options(${name} PRIVATE -static-pie)
      # Its start relocates the C library too: packed, the relocations are a
      # page instead of a hundred kilobytes read at every start.
      include(CheckLinkerFlag)
      check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" CORVANE_LINKER_PACKS_RELOCS)
      if(CORVANE_LINKER_PACKS_RELOCS)
        target_link_options(${name} PRIVATE -Wl,-z,pack-relative-relocs)
      endif()
    elseif(CORVANE_STATIC_RUNTIME)
      target_link_options(${name} PRIVATE -static-libstdc++ -static-libgcc)
    endif()
  endif()
endfunction()

# corvane_test(NAME SOURCES src... LIBS lib... [LABELS label...]) adds one GoogleTest
# executable to CTest. Labels pick tiers: unit (the default: in-process, seconds), e2e (runs
# the built programs), tmux (drives a terminal), archivers (runs the real archivers), peer
# (runs crashmail). `ctest -L unit` is the quick tier.
function(corvane_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${name} PRIVATE
    CORVANE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # NO_PRETTY_VALUES: test names come from the name generators, never from parameter bytes.
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 NO_PRETTY_VALUES PROPERTIES TIMEOUT 300)
  # Labels are set by a script of our own run after the discovered list is loaded: passed
  # through PROPERTIES, a list of labels loses all but its first.
  set(labels_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE ${labels_script}
       "foreach(test IN LISTS ${name}_TESTS)\n"
       "  set_tests_properties(\"\${test}\" PROPERTIES LABELS \"${T_LABELS}\")\n"
       "endforeach()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${labels_script})
endfunction()
