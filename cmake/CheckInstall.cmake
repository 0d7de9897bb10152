# Installs the build into a fresh prefix and checks what lands there: the program with its data
# beside it, the link on the path, the udev rule, the desktop entry with its icon; then runs the
# installed program once on a simulated CT, so that it finds its data where it was put.
#
#   cmake -DBUILD=<build folder> -DSOURCE=<source folder> -DPREFIX=<empty folder> -P CheckInstall.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RunInstalled.cmake)

foreach(var BUILD SOURCE PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckInstall.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}\n${err}")
endif()

set(app "${PREFIX}/lib/ktp8xx-r200")
set(failures "")
function(fail text)
  set(failures "${failures}  ${text}\n" PARENT_SCOPE)
endfunction()
function(expect_file path text)
  if(NOT EXISTS "${path}")
    set(failures "${failures}  ${text}\n" PARENT_SCOPE)
  endif()
endfunction()

# The program and every data file beside it; the rule goes to udev, not beside the program.
expect_file("${app}/ktp8xx-r200" "the program in lib/ktp8xx-r200")
file(GLOB_RECURSE data RELATIVE "${SOURCE}/data" "${SOURCE}/data/*")
foreach(file IN LISTS data)
  if(file MATCHES "\\.rules$")
    if(EXISTS "${app}/${file}")
      fail("no ${file} beside the program")
    endif()
  else()
    expect_file("${app}/${file}" "data file ${file} beside the program")
  endif()
endforeach()
expect_file("${app}/Memory Map/memorymapFinal.csv" "the memory map beside the program")

# The program on the path: a link to the one beside its data.
set(link "${PREFIX}/bin/ktp8xx-r200")
if(NOT IS_SYMLINK "${link}")
  fail("bin/ktp8xx-r200 is a link")
else()
  file(REAL_PATH "${link}" linked)
  file(REAL_PATH "${app}/ktp8xx-r200" program)
  if(NOT linked STREQUAL program)
    fail("bin/ktp8xx-r200 leads to lib/ktp8xx-r200/ktp8xx-r200, not ${linked}")
  endif()
endif()

# The udev rule as shipped.
set(rule "${PREFIX}/lib/udev/rules.d/70-ktp-ct.rules")
expect_file("${rule}" "the udev rule in lib/udev/rules.d")
if(EXISTS "${rule}")
  file(READ "${rule}" installed_rule)
  file(READ "${SOURCE}/data/70-ktp-ct.rules" shipped_rule)
  if(NOT installed_rule STREQUAL shipped_rule)
    fail("the installed rule is the shipped one")
  endif()
endif()

# The desktop entry starts the program on the path and names the installed icon.
set(entry "${PREFIX}/share/applications/ktp8xx-r200.desktop")
expect_file("${entry}" "the desktop entry in share/applications")
expect_file("${PREFIX}/share/icons/hicolor/96x96/apps/ktp8xx-r200.png" "the icon in share/icons/hicolor/96x96/apps")
if(EXISTS "${entry}")
  file(STRINGS "${entry}" lines)
  foreach(needed "[Desktop Entry]" "Type=Application" "Exec=ktp8xx-r200" "Icon=ktp8xx-r200")
    if(NOT needed IN_LIST lines)
      fail("the desktop entry has ${needed}")
    endif()
  endforeach()
  find_program(validate desktop-file-validate)
  if(validate)
    execute_process(COMMAND "${validate}" "${entry}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
      fail("desktop-file-validate accepts the entry: ${out}${err}")
    endif()
  endif()
endif()

# The installed program runs a headless session on a simulated CT: it found its data.
if(EXISTS "${link}")
  ktp_run_installed("${link}" "${PREFIX}/home" rc out)
  if(NOT rc STREQUAL "0")
    fail("the installed program runs a simulated session (exit ${rc}):\n${out}")
  endif()
endif()

if(failures)
  message(FATAL_ERROR "The installation in ${PREFIX} lacks:\n${failures}")
endif()
message(STATUS "Installed and checked in ${PREFIX}")
