# The build's layer check on a small project of its own, built with the real helpers: each case
# puts one include into a file and builds orlith_layers, which must pass or fail naming the file,
# the header and the library missing from the dependencies.
#   cmake -DSOURCE_DIR=<checkout> -DWORK_DIR=<scratch folder> -DGENERATOR=<generator> -P <this>
cmake_minimum_required(VERSION 3.25)
foreach(required SOURCE_DIR WORK_DIR GENERATOR)
  if(NOT ${required})
    message(FATAL_ERROR "LayerCheckTest.cmake needs -D${required}=…")
  endif()
endforeach()

set(fixture "${WORK_DIR}/project")
set(build "${WORK_DIR}/build")
file(REMOVE_RECURSE "${WORK_DIR}")

# low <- mid <- top, with side beside mid and inner in a folder inside mid's; priv links low
# privately, so over (on priv) does not reach low; gen exports a generated header from outside
# src/; loose/ belongs to no library.
file(WRITE "${fixture}/CMakeLists.txt" [=[
cmake_minimum_required(VERSION 3.25)
project(LayerFixture LANGUAGES CXX)
include("${TOOLS}/OrlithTargets.cmake")
include("${TOOLS}/OrlithLayers.cmake")
file(WRITE "${CMAKE_BINARY_DIR}/generated/Generated.h" "#pragma once\n")
add_library(fx_gen INTERFACE)
target_include_directories(fx_gen INTERFACE "${CMAKE_BINARY_DIR}/generated")
orlith_library(fx_low src/low)
orlith_library(fx_mid src/mid DEPS fx_low)
orlith_library(fx_inner src/mid/inner)
orlith_library(fx_side src/side DEPS fx_low fx_gen)
orlith_library(fx_top src/top DEPS fx_mid)
orlith_library(fx_priv src/priv)
target_link_libraries(fx_priv PRIVATE fx_low)
orlith_library(fx_over src/over DEPS fx_priv)
add_executable(fx_program src/top/main.cpp)
target_link_libraries(fx_program PRIVATE fx_top)
if(FX_SECOND_OWNER)
  add_library(fx_second STATIC src/mid/Mid.cpp)
endif()
orlith_check_layers()
]=])
foreach(folder low mid side top priv over)
  file(WRITE "${fixture}/src/${folder}/${folder}.h" "#pragma once\n")
  file(WRITE "${fixture}/src/${folder}/${folder}.cpp" "#include \"${folder}/${folder}.h\"\n")
  file(WRITE "${fixture}/src/${folder}/Probe.h" "#pragma once\n")
endforeach()
file(WRITE "${fixture}/src/mid/inner/inner.h" "#pragma once\n")
file(WRITE "${fixture}/src/top/main.cpp" "int main() { return 0; }\n")
file(WRITE "${fixture}/src/loose/loose.h" "#pragma once\n")

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${fixture}" -B "${build}" -G "${GENERATOR}"
                        "-DTOOLS=${SOURCE_DIR}/tools/cmake"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the fixture project did not configure:\n${output}")
endif()

# The file system stamps times in ticks of a few milliseconds, and a file written in the tick the
# last check passed in looks no newer than its stamp: the case's file is touched until it is.
function(write_after_stamp path content)
  file(WRITE "${path}" "${content}")
  set(stamp "${build}/layers/checked.stamp")
  if(NOT EXISTS "${stamp}")
    return()
  endif()
  file(TIMESTAMP "${stamp}" stamped "%s%f" UTC)
  file(TIMESTAMP "${path}" written "%s%f" UTC)
  while(NOT written GREATER stamped)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 0.005)
    file(TOUCH "${path}")
    file(TIMESTAMP "${path}" written "%s%f" UTC)
  endwhile()
endfunction()

set(failures)
# check(<name> <file under src/> <content> PASS | FAIL <expected message>)
function(check name file content outcome)
  write_after_stamp("${fixture}/src/${file}" "${content}")
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" --target orlith_layers
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
  if(outcome STREQUAL "PASS" AND NOT result EQUAL 0)
    list(APPEND failures "${name}: refused, expected to pass:\n${output}")
  elseif(outcome STREQUAL "FAIL" AND result EQUAL 0)
    list(APPEND failures "${name}: passed, expected to fail with \"${ARGV4}\"")
  elseif(outcome STREQUAL "FAIL")
    string(FIND "${flat}" "${ARGV4}" at)
    if(at EQUAL -1)
      list(APPEND failures "${name}: failed without \"${ARGV4}\":\n${output}")
    endif()
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

check("a library's own header" mid/Probe.h "#include \"mid/mid.h\"\n" PASS)
check("a declared dependency" mid/Probe.h "#include \"low/low.h\"\n" PASS)
check("a dependency's public dependency" top/Probe.h "#include \"low/low.h\"\n" PASS)
check("a declared generated header" side/Probe.h "#include \"Generated.h\"\n" PASS)
check("a system header in quotes" low/Probe.h "#include \"stdio.h\"\n" PASS)
check("a header beside it" low/Probe.h "#include \"low.h\"\n" PASS)
# The passing cases' files keep their includes: the failing ones below each add the only fault.
check("an include upward" low/Probe.h "#include \"top/top.h\"\n"
      FAIL "src/low/Probe.h includes top/top.h of fx_top, which fx_low does not declare")
file(WRITE "${fixture}/src/low/Probe.h" "#pragma once\n")
check("an include of a sibling" mid/Extra.cpp "  #  include \"side/side.h\" // beside\n"
      FAIL "src/mid/Extra.cpp includes side/side.h of fx_side, which fx_mid does not declare")
file(REMOVE "${fixture}/src/mid/Extra.cpp")
check("a source file's include" mid/mid.cpp "#include \"side/side.h\"\n"
      FAIL "src/mid/mid.cpp includes side/side.h of fx_side, which fx_mid does not declare")
file(WRITE "${fixture}/src/mid/mid.cpp" "#include \"mid/mid.h\"\n")
check("through a private link" over/Probe.h "#include \"low/low.h\"\n"
      FAIL "src/over/Probe.h includes low/low.h of fx_low, which fx_over does not declare")
file(WRITE "${fixture}/src/over/Probe.h" "#pragma once\n")
# The compiler finds a quoted include beside the including file before it looks in src/.
check("a path up and across" low/Probe.h "#include \"../top/top.h\"\n"
      FAIL "src/low/Probe.h includes ../top/top.h of fx_top, which fx_low does not declare")
check("the other include form" low/Probe.h "#include <vector>\n#include <top/top.h>\n"
      FAIL "src/low/Probe.h includes top/top.h of fx_top, which fx_low does not declare")
check("a folder below the including one" mid/Probe.h "#include \"inner/inner.h\"\n"
      FAIL "src/mid/Probe.h includes inner/inner.h of fx_inner, which fx_mid does not declare")
file(WRITE "${fixture}/src/mid/Probe.h" "#pragma once\n")
file(WRITE "${fixture}/src/low/Probe.h" "#pragma once\n")
check("an undeclared generated header" low/Probe.h "#include \"Generated.h\"\n"
      FAIL "src/low/Probe.h includes Generated.h of fx_gen, which fx_low does not declare")
file(WRITE "${fixture}/src/low/Probe.h" "#pragma once\n")
check("a folder no library owns" top/Probe.h "#include \"loose/loose.h\"\n"
      FAIL "src/top/Probe.h includes loose/loose.h, but no library owns src/loose/")
file(WRITE "${fixture}/src/top/Probe.h" "#pragma once\n")
check("a program's own file" top/main.cpp "#include \"side/side.h\"\nint main() { return 0; }\n"
      FAIL "src/top/main.cpp includes side/side.h of fx_side, which fx_program does not declare")
file(WRITE "${fixture}/src/top/main.cpp" "int main() { return 0; }\n")
# A header that comes after the build was configured is read as well.
check("a header added later" low/Added.h "#include \"mid/mid.h\"\n"
      FAIL "src/low/Added.h includes mid/mid.h of fx_mid, which fx_low does not declare")
file(REMOVE "${fixture}/src/low/Added.h")
check("the tree mended" low/Probe.h "#pragma once\n" PASS)

execute_process(COMMAND "${CMAKE_COMMAND}" -S "${fixture}" -B "${build}" -DFX_SECOND_OWNER=ON
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \t\r\n]+" " " flat "${output}")
string(FIND "${flat}" "src/mid belongs to two libraries, fx_mid and fx_second" at)
if(result EQUAL 0 OR at EQUAL -1)
  list(APPEND failures "a folder of two libraries: configured, or without naming both:\n${output}")
endif()

if(failures)
  list(JOIN failures "\n" listed)
  message(FATAL_ERROR "${listed}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
