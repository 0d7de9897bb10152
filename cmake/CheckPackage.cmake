# Makes the Debian package from a built tree and checks it: its name, its control fields with the
# Depends found from the program's libraries, the files it holds and where, the man page with
# every option and exit code of --help; then unpacks it into an empty root and runs the unpacked
# program on a simulated CT, so that it finds its data where the package put it.
#
#   cmake -DBUILD=<build folder> -DWORK=<empty folder> -P CheckPackage.cmake

cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/RunInstalled.cmake)

foreach(var BUILD WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckPackage.cmake needs -D${var}=...")
  endif()
endforeach()

set(failures "")
function(fail text)
  set(failures "${failures}  ${text}\n" PARENT_SCOPE)
endfunction()
function(run_or_die)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "${command} failed (${rc}):\n${out}\n${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
run_or_die(cpack -G DEB --config "${BUILD}/CPackConfig.cmake" -B "${WORK}")

# ktp8xx-r200_<version>_<arch>.deb, the version the build's.
file(STRINGS "${BUILD}/CMakeCache.txt" version REGEX "^CMAKE_PROJECT_VERSION:")
string(REGEX REPLACE "^[^=]*=" "" version "${version}")
run_or_die(dpkg --print-architecture)
string(STRIP "${out}" arch)
set(deb "${WORK}/ktp8xx-r200_${version}_${arch}.deb")
if(NOT EXISTS "${deb}")
  file(GLOB made "${WORK}/*.deb")
  message(FATAL_ERROR "No ${deb}; cpack made: ${made}")
endif()

# The control fields.
foreach(field Package Version Architecture Maintainer Description Section)
  run_or_die(dpkg-deb --field "${deb}" ${field})
  string(STRIP "${out}" value)
  if(value STREQUAL "")
    fail("the control field ${field}")
  endif()
endforeach()
run_or_die(dpkg-deb --field "${deb}" Depends)
string(STRIP "${out}" depends)
message(STATUS "Depends: ${depends}")
foreach(library libqt6widgets6 libqt6charts6 libqt6opengl6 libhidapi-hidraw0 libudev1 libarchive13 libc6 libstdc\\+\\+6)
  if(NOT depends MATCHES "(^|, )${library} \\(>= [^)]+\\)")
    fail("Depends names ${library} with its version (found by dpkg-shlibdeps): ${depends}")
  endif()
endforeach()
# The plugins the program loads: the results database's SQLite driver is needed, the PostgreSQL
# driver recommended.
if(NOT depends MATCHES "(^|, )libqt6sql6-sqlite(,|$| )")
  fail("Depends names libqt6sql6-sqlite (the results database's driver): ${depends}")
endif()
run_or_die(dpkg-deb --field "${deb}" Recommends)
string(STRIP "${out}" recommends)
if(NOT recommends MATCHES "(^|, )libqt6sql6-psql(,|$| )")
  fail("Recommends names libqt6sql6-psql (the results server's driver): ${recommends}")
endif()

# Every file where Debian expects it, owned by root.
run_or_die(dpkg-deb --contents "${deb}")
set(contents "${out}")
string(REPLACE "\n" ";" lines "${contents}")
set(paths "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([-dlrwx]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ \\./(.*)$")
    set(mode "${CMAKE_MATCH_1}")
    set(owner "${CMAKE_MATCH_2}")
    set(path "${CMAKE_MATCH_3}")
    string(REGEX REPLACE " -> .*$" "" path "${path}")
    string(REGEX REPLACE "/$" "" path "${path}")
    list(APPEND paths "${path}")
    if(NOT owner STREQUAL "root/root")
      fail("${path} is owned by root/root, not ${owner}")
    endif()
    if(path MATCHES "^usr/share/" AND mode MATCHES "^-" AND NOT mode STREQUAL "-rw-r--r--")
      fail("${path} has mode -rw-r--r--, not ${mode}")
    endif()
  endif()
endforeach()
if(NOT depends MATCHES "(^|, )python3 \\(>= [^)]+\\)" OR NOT depends MATCHES "(^|, )python3-numpy(,|$)")
  fail("Depends names python3 (the version the module was built for) and python3-numpy: ${depends}")
endif()
file(GLOB_RECURSE module_so RELATIVE "${BUILD}/python" "${BUILD}/python/ktp8xx/_ktp8xx*.so")

foreach(expected
    usr/lib/python3/dist-packages/ktp8xx/__init__.py
    usr/lib/python3/dist-packages/ktp8xx/__init__.pyi
    usr/lib/python3/dist-packages/${module_so}
    usr/lib/ktp8xx-r200/ktp8xx-r200
    "usr/lib/ktp8xx-r200/Memory Map/memorymapFinal.csv"
    usr/bin/ktp8xx-r200
    usr/lib/udev/rules.d/70-ktp-ct.rules
    usr/share/applications/ktp8xx-r200.desktop
    usr/share/icons/hicolor/96x96/apps/ktp8xx-r200.png
    usr/share/metainfo/example.virelo.ktp8xx_r200.metainfo.xml
    usr/share/man/man1/ktp8xx-r200.1.gz
    usr/share/bash-completion/completions/ktp8xx-r200
    usr/share/doc/ktp8xx-r200/copyright
    usr/share/doc/ktp8xx-r200/changelog.gz)
  if(NOT expected IN_LIST paths)
    fail("the package holds ${expected}")
  endif()
endforeach()
foreach(path IN LISTS paths)
  if(NOT path MATCHES "^usr(/|$)")
    fail("${path} lies under usr/")
  endif()
endforeach()
if(NOT contents MATCHES "usr/bin/ktp8xx-r200 -> \\.\\./lib/ktp8xx-r200/ktp8xx-r200")
  fail("usr/bin/ktp8xx-r200 is a relative link to ../lib/ktp8xx-r200/ktp8xx-r200")
endif()

# Unpacked into an empty root.
set(root "${WORK}/root")
run_or_die(dpkg-deb --extract "${deb}" "${root}")
set(program "${root}/usr/bin/ktp8xx-r200")

# The program is stripped.
run_or_die(file -L "${program}")
if(NOT out MATCHES "ELF" OR NOT out MATCHES ", stripped")
  fail("the program is a stripped ELF file: ${out}")
endif()

# The man page has an entry for each option at the start of a line of --help and for each exit code.
run_or_die("${program}" --help)
set(help "${out}")
run_or_die(gzip -dc "${root}/usr/share/man/man1/ktp8xx-r200.1.gz")
set(man "${out}")
if(NOT man MATCHES "\\.TH KTP8XX-R200 \"1\"")
  fail("the man page is ktp8xx-r200(1)")
endif()
string(REGEX MATCHALL "\n  --[a-z][a-z-]*" options "${help}")
list(REMOVE_DUPLICATES options)
if(NOT options)
  fail("--help lists options")
endif()
foreach(option IN LISTS options)
  string(STRIP "${option}" option)
  string(REPLACE "-" "\\\\-" roff "${option}")
  if(NOT man MATCHES "\\.TP\n\\\\fB${roff}\\\\fR")
    fail("the man page has an entry for ${option}")
  endif()
endforeach()
string(REGEX MATCH "\nExit codes:\n.*" codes "${help}")
string(REGEX MATCHALL "\n  [0-9]+ " codes "${codes}")
list(LENGTH codes count)
if(count LESS 2)
  fail("--help lists exit codes")
endif()
foreach(code IN LISTS codes)
  string(STRIP "${code}" code)
  if(NOT man MATCHES "\\.TP\n${code}\n")
    fail("the man page has an entry for exit code ${code}")
  endif()
endforeach()

# The unpacked program runs a headless session on a simulated CT: it found its data.
ktp_run_installed("${program}" "${WORK}/home" rc out)
if(NOT rc STREQUAL "0")
  fail("the unpacked program runs a simulated session (exit ${rc}):\n${out}")
endif()

# The unpacked Python module imports with the system's Python and streams from the simulated CT:
# it found the program's data where the package put it.
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=KTP8XX_DATA "PYTHONPATH=${root}/usr/lib/python3/dist-packages"
    /usr/bin/python3 -c "import ktp8xx\nwith ktp8xx.open('sim') as ct:\n    assert len(ct.frames(20, timeout=60)) == 20\nprint(ktp8xx.__file__)"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT rc STREQUAL "0" OR NOT out MATCHES "^${root}/usr/lib/python3/dist-packages/ktp8xx/")
  fail("the unpacked Python module streams from the simulated CT (exit ${rc}):\n${out}${err}")
endif()

file(SIZE "${deb}" size)
if(failures)
  message(FATAL_ERROR "The package ${deb} lacks:\n${failures}")
endif()
message(STATUS "Made and checked ${deb} (${size} bytes)")
