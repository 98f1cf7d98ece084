# The web engine refuses to start as root unless its sandbox is switched off. ./run switches it
# off only then; suites that start the engine (WEB_ENGINE) get the same in their environment
# when the tree is configured as root, so that plain ctest runs them too.
set(CONFERENCE_WEB_ENGINE_TEST_ENV "")
if(CMAKE_HOST_UNIX)
    execute_process(COMMAND id -u OUTPUT_VARIABLE conference_uid OUTPUT_STRIP_TRAILING_WHITESPACE
        ERROR_QUIET)
    if(conference_uid STREQUAL "0")
        set(CONFERENCE_WEB_ENGINE_TEST_ENV "QTWEBENGINE_DISABLE_SANDBOX=1")
    endif()
endif()

# conference_add_qtest(NAME <target> SOURCES <files...> LIBS <targets...> LABELS <labels...> [TIMEOUT s]
#                      [WEB_ENGINE])
# Builds one QtTest executable and registers it with CTest under the given labels.
function(conference_add_qtest)
    cmake_parse_arguments(T "WEB_ENGINE" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
    target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common ${CMAKE_BINARY_DIR}/generated)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 300)
    endif()
    set(env "QT_QPA_PLATFORM=offscreen" "CONFERENCE_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "CONFERENCE_BINARY_DIR=${CMAKE_BINARY_DIR}" ${T_ENVIRONMENT})
    if(T_WEB_ENGINE AND CONFERENCE_WEB_ENGINE_TEST_ENV)
        list(APPEND env ${CONFERENCE_WEB_ENGINE_TEST_ENV})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
endfunction()

# Adds every tests/<kind>/<dir> (and tests/<kind>) that holds a CMakeLists.txt.
function(conference_add_test_dirs kind)
    file(GLOB children LIST_DIRECTORIES true ${CMAKE_CURRENT_SOURCE_DIR}/${kind}/*)
    foreach(child ${children})
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
            add_subdirectory(${child})
        endif()
    endforeach()
endfunction()

# An integration suite whose participants are conference-headless processes in meetings of
# meeting-service (tests/integration/common/HeadlessMeeting.h).
function(conference_add_headless_suite)
    cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    conference_add_qtest(NAME ${T_NAME} SOURCES ${T_SOURCES} LIBS headless-meeting ${T_LIBS}
        LABELS integration TIMEOUT ${T_TIMEOUT})
    foreach(dependency meeting-service conference-headless)
        if(TARGET ${dependency})
            add_dependencies(${T_NAME} ${dependency})
        endif()
    endforeach()
endfunction()

# System files the build or the tests take by their path, and programs they run by name: the
# test install_deps_lists_packages checks that scripts/install-deps.sh lists the package of each.
function(conference_system_files)
    set_property(GLOBAL APPEND PROPERTY CONFERENCE_SYSTEM_FILES ${ARGN})
endfunction()
function(conference_system_programs)
    set_property(GLOBAL APPEND PROPERTY CONFERENCE_SYSTEM_PROGRAMS ${ARGN})
endfunction()
