# ktp_run_installed(<program> <home> <exit code variable> <output variable>): runs an installed or
# unpacked program once, a headless session of five frames on a simulated CT, with its home, data,
# configuration and registry files in the folder <home> so that the user's own are left alone.
# The exit code is "0" when it found its data and ran.
function(ktp_run_installed program home code_var output_var)
  file(MAKE_DIRECTORY "${home}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env "HOME=${home}" "XDG_CONFIG_HOME=${home}/config" "XDG_DATA_HOME=${home}/data"
            "KTP_REGISTRY_USER=${home}/registry.ini" "KTP_REGISTRY_SYSTEM=${home}/no-registry.ini" --unset=DISPLAY
            "${program}" --headless --simulate --frames 5
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
  set(${code_var} "${rc}" PARENT_SCOPE)
  set(${output_var} "${out}${err}" PARENT_SCOPE)
endfunction()
