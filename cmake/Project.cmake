# Shared build settings for every target of the project.

add_library(pricetags_options INTERFACE)
target_compile_options(pricetags_options INTERFACE -Wall -Wextra)
target_include_directories(pricetags_options INTERFACE ${PROJECT_SOURCE_DIR})
if(PRICETAGS_FUZZ)
    # Every library is instrumented for coverage; only the fuzz targets link
    # libFuzzer's own main.
    target_compile_options(pricetags_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    target_link_options(pricetags_options INTERFACE -fsanitize=address,undefined)
endif()
if(PRICETAGS_SANITIZE)
    target_compile_options(pricetags_options INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(pricetags_options INTERFACE -fsanitize=address,undefined)
endif()
# The program's relative relocations (some 26 000: vtables, tables of
# pointers) packed into a few kilobytes, so a start does not read a 650 KB
# table; a linker or C library without packed relocations links as before.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" PRICETAGS_PACKED_RELOCATIONS)
if(PRICETAGS_PACKED_RELOCATIONS)
    target_link_options(pricetags_options INTERFACE -Wl,-z,pack-relative-relocs)
endif()

# The linker's own default script for programs, with the list of those
# functions (cmake/hot-text.ld, written by scripts/hot-text.py) at the head
# of the code after the start-up code; everything else is laid out as the
# linker would. A linker that does not tell its script links as before.
set(PRICETAGS_HOT_TEXT_LIST ${PROJECT_SOURCE_DIR}/cmake/hot-text.ld)
set(PRICETAGS_PROGRAM_SCRIPT ${PROJECT_BINARY_DIR}/program.ld)
set(PROBE ${PROJECT_BINARY_DIR}/CMakeFiles/linker-script-probe)
file(WRITE ${PROBE}.cpp "int main() { return 0; }\n")
execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${PROBE}.cpp -o ${PROBE} -Wl,--verbose
    OUTPUT_VARIABLE LINKER_OUTPUT ERROR_QUIET RESULT_VARIABLE LINKER_FAILED)
set(HOT_TEXT_AT "    *(.text.hot .text.hot.*)")
string(REGEX MATCH "\n=====+\n(.*)\n=====+\n" DEFAULT_SCRIPT "${LINKER_OUTPUT}")
set(DEFAULT_SCRIPT "${CMAKE_MATCH_1}")
string(FIND "${DEFAULT_SCRIPT}" "${HOT_TEXT_AT}" HOT_TEXT_FOUND)
if(NOT LINKER_FAILED AND HOT_TEXT_FOUND GREATER -1)
    string(REPLACE "${HOT_TEXT_AT}" "    INCLUDE \"${PRICETAGS_HOT_TEXT_LIST}\"\n${HOT_TEXT_AT}"
        PROGRAM_SCRIPT "${DEFAULT_SCRIPT}")
    # Rewritten only when it differs: the programs link again when it changes.
    file(WRITE ${PROBE}.ld "${PROGRAM_SCRIPT}\n")
    file(COPY_FILE ${PROBE}.ld ${PRICETAGS_PROGRAM_SCRIPT} ONLY_IF_DIFFERENT)
    check_linker_flag(CXX "-Wl,-T,${PRICETAGS_PROGRAM_SCRIPT}" PRICETAGS_HOT_TEXT)
endif()

# pricetags_hot_text(TARGET): the functions the program runs on its start and
# on a print of price tags go together in TARGET's code. The system maps code
# 64 KB at a time around each piece run, and these roads spread over the
# whole file made most of it resident. The layers' libraries and TARGET's
# own sources put every function in a section of its own, which the script
# can place.
function(pricetags_hot_text TARGET)
    target_compile_options(${TARGET} PRIVATE -ffunction-sections)
    if(PRICETAGS_HOT_TEXT)
        target_link_options(${TARGET} PRIVATE "-Wl,-T,${PRICETAGS_PROGRAM_SCRIPT}")
        set_property(TARGET ${TARGET} APPEND PROPERTY
            LINK_DEPENDS ${PRICETAGS_PROGRAM_SCRIPT} ${PRICETAGS_HOT_TEXT_LIST})
    endif()
endfunction()

# Debug sections compressed, in objects and programs alike: a build with
# debug data takes about a quarter of the disk, and gdb, perf and the
# crash-table packer read them as before.
include(CheckCXXCompilerFlag)
check_cxx_compiler_flag(-gz PRICETAGS_COMPRESSED_DEBUG)
check_linker_flag(CXX -gz PRICETAGS_COMPRESSED_DEBUG_LINK)
if(PRICETAGS_COMPRESSED_DEBUG AND PRICETAGS_COMPRESSED_DEBUG_LINK)
    add_compile_options(-gz)
    add_link_options(-gz)
endif()
# Thin archives: a layer's library lists its objects instead of copying them.
set(CMAKE_CXX_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")

# pricetags_library(NAME DEPS ... PRIVATE_DEPS ...): a static library of every
# .cpp in the current folder.
function(pricetags_library NAME)
    cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
    file(GLOB SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT SOURCES)
        # A layer not written yet: an interface target keeps the graph whole.
        add_library(${NAME} INTERFACE)
        target_link_libraries(${NAME} INTERFACE pricetags_options ${ARG_DEPS})
        return()
    endif()
    add_library(${NAME} STATIC ${SOURCES})
    target_link_libraries(${NAME} PUBLIC pricetags_options ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    # Each function in a section of its own, for pricetags_hot_text.
    target_compile_options(${NAME} PRIVATE -ffunction-sections)
endfunction()

# Every CTest test stops after this many seconds: a hanging test fails on its
# own instead of running until the CI job's limit. The sanitizer build runs
# several times slower, hence the margin.
set(PRICETAGS_TEST_TIMEOUT 120 CACHE STRING "Seconds before CTest stops one test")
# The tests that start the real program as a child, several times over or
# under an X server, or that pack a copy of it with new exception log
# options first (some 15 s of processor time to read and compress its debug
# tables), take 20-45 s each on a loaded two-core machine and several times
# that under the sanitizers.
set(PRICETAGS_PROGRAM_TEST_TIMEOUT 360 CACHE STRING
    "Seconds before CTest stops one test of a program that starts the real program")

# pricetags_test_label(NAME): the label of a test program's tests, the
# program's layer ("forms" for forms_tests), so that `ctest -L gui` runs one
# layer.
function(pricetags_test_label NAME OUT)
    string(REGEX REPLACE "_tests$" "" LABEL ${NAME})
    set(${OUT} ${LABEL} PARENT_SCOPE)
endfunction()

# pricetags_tests(NAME DIR DEPS...): one GoogleTest executable of every
# *Test.cpp in DIR, each test registered with CTest with a timeout and the
# program's layer as its label.
# With OWN_MAIN the folder brings its own main() (the window tests start an
# application object first). TIMEOUT sets the seconds of each test instead
# of PRICETAGS_TEST_TIMEOUT.
function(pricetags_tests NAME DIR)
    cmake_parse_arguments(ARG "OWN_MAIN" "TIMEOUT" "DEPS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT ${PRICETAGS_TEST_TIMEOUT})
    endif()
    file(GLOB SOURCES CONFIGURE_DEPENDS ${DIR}/*.cpp)
    if(NOT SOURCES)
        return()
    endif()
    add_executable(${NAME} ${SOURCES})
    target_link_libraries(${NAME} PRIVATE pricetags_options test_support ${ARG_DEPS}
        GTest::gtest GTest::gmock)
    if(NOT ARG_OWN_MAIN)
        target_link_libraries(${NAME} PRIVATE test_main)
    endif()
    target_compile_definitions(${NAME} PRIVATE
        PRICETAGS_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data")
    pricetags_test_label(${NAME} LABEL)
    gtest_discover_tests(${NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS ${LABEL}
                   TIMEOUT ${ARG_TIMEOUT})
endfunction()

# pricetags_fuzz(NAME SOURCE DEPS ... DATA dir...): a libFuzzer target. In the
# ordinary build it is linked to a replay driver, and CTest replays every
# file under the DATA folders (seeds and broken inputs) through it (label
# "fuzz"). In the fuzz build (PRICETAGS_FUZZ) it joins the pricetags_fuzz
# target, which builds every fuzz target and nothing else, and its seed
# folders are listed in build/fuzz/<NAME>.seeds for scripts/fuzz.sh.
# MAX_LEN (default 4096 bytes) is the longest input the fuzzer makes; the
# files of the DATA folders longer than it (hostile files of megabytes)
# are replayed by the ordinary build but seed no fuzzing, since the longest
# seed would set the length of every input and slow each run to a crawl.
function(pricetags_fuzz NAME SOURCE)
    cmake_parse_arguments(ARG "" "MAX_LEN" "DEPS;DATA" ${ARGN})
    if(NOT ARG_MAX_LEN)
        set(ARG_MAX_LEN 4096)
    endif()
    add_executable(${NAME} ${SOURCE})
    target_link_libraries(${NAME} PRIVATE pricetags_options ${ARG_DEPS})
    set(DIRS)
    foreach(D ${ARG_DATA})
        list(APPEND DIRS ${PROJECT_SOURCE_DIR}/${D})
    endforeach()
    if(PRICETAGS_FUZZ)
        target_compile_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        target_link_options(${NAME} PRIVATE -fsanitize=fuzzer,address,undefined)
        if(NOT TARGET pricetags_fuzz)
            add_custom_target(pricetags_fuzz)
        endif()
        add_dependencies(pricetags_fuzz ${NAME})
        list(JOIN DIRS "\n" SEEDS)
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.seeds "${SEEDS}\n")
        file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.max_len "${ARG_MAX_LEN}\n")
    else()
        target_link_libraries(${NAME} PRIVATE fuzz_replay)
        add_test(NAME ${NAME}.replay COMMAND ${NAME} ${DIRS})
        set_tests_properties(${NAME}.replay PROPERTIES
            LABELS fuzz TIMEOUT ${PRICETAGS_TEST_TIMEOUT})
    endif()
endfunction()

# pricetags_bench(NAME DIR DEPS ...): one Google Benchmark program of every
# *Bench.cpp in DIR, with the peak-memory counters and cold runs of
# bench/support, its main (the program's heap settings) and
# PRICETAGS_BENCH_DATA, the bench/ folder of the sources.
function(pricetags_bench NAME DIR)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB SOURCES CONFIGURE_DEPENDS ${DIR}/*Bench.cpp)
    if(NOT SOURCES)
        return()
    endif()
    add_executable(${NAME} ${SOURCES} ${PROJECT_SOURCE_DIR}/bench/support/PeakMemory.cpp
        ${PROJECT_SOURCE_DIR}/bench/support/HeapCount.cpp
        ${PROJECT_SOURCE_DIR}/bench/support/ColdRun.cpp
        ${PROJECT_SOURCE_DIR}/bench/support/BenchMain.cpp)
    target_link_libraries(${NAME} PRIVATE pricetags_options ${ARG_DEPS} rtl
        benchmark::benchmark)
    target_compile_definitions(${NAME} PRIVATE
        PRICETAGS_BENCH_DATA="${PROJECT_SOURCE_DIR}/bench")
    pricetags_hot_text(${NAME})
endfunction()
